/*
 * Shows a ui::StringGrid in a Qt table without copying its cells: GridCells answers Qt's requests
 * straight from the grid, and ModelGridView sets up the table around it. A change of shape becomes
 * a model reset, after which the view applies the column widths again. An edit goes the other way,
 * from Qt's editor through setData to the grid. Both classes listen to the grid's signals until
 * they are destroyed, so the grid must outlive them.
 */
#include "qt/GridBinding.h"

#include "qt/Boundary.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace qtview {

GridCells::GridCells(ui::StringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {
    // A new shape (rows, columns, headings) redraws everything; one edited cell only itself.
    changed_ = grid_.changed.connect([this] {
        // A reset also drops the view's selection and any open editor, so it is too heavy for a
        // single edited cell.
        beginResetModel();
        endResetModel();
    });
    cellChanged_ = grid_.cellChanged.connect([this] {
        // The signal carries no arguments, so the position is read back from the grid while it is
        // being raised.
        const QModelIndex cell = index(grid_.changedRow(), grid_.changedCol());
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    });
}

GridCells::~GridCells() {
    grid_.changed.disconnect(changed_);
    grid_.cellChanged.disconnect(cellChanged_);
}

int GridCells::rowCount(const QModelIndex& parent) const {
    // A valid parent would be a cell, and cells in a flat table have no children.
    return parent.isValid() ? 0 : grid_.rowCount();
}

int GridCells::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : grid_.colCount();
}

QVariant GridCells::data(const QModelIndex& index, int role) const {
    // Checked against the grid's present size: with 10 rows left, an index for row 10 gets an
    // empty value.
    if (!index.isValid() || index.row() >= grid_.rowCount() || index.column() >= grid_.colCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return grid_.cell(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (index.column() == shadedColumn_) return shade_;
        return {};
    default:
        return {};
    }
}

QVariant GridCells::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= grid_.colCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return grid_.heading(section);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags GridCells::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // setData asks flags() again, so this one test decides both what the view offers for editing
    // and what is accepted.
    if (index.isValid() && index.column() == grid_.editableCol() && grid_.enabled())
        f |= Qt::ItemIsEditable;
    return f;
}

bool GridCells::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    // No dataChanged is emitted here; the repaint relies on the grid raising its own signal.
    Run([&] { grid_.setCell(index.row(), index.column(), value.toString()); });
    return true;
}

// ----------------------------------------------------------------------------------------

ModelGridView::ModelGridView(ui::StringGrid& model, ui::Form& form, int rowHeight, QWidget* parent,
                             std::function<void()> onMove)
    : QTableView(parent), model_(model), form_(form), onMove_(std::move(onMove)) {
    setObjectName(model.name());
    cells_ = new GridCells(model, this);
    setModel(cells_);

    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Typing on the editable column starts an edit, as a double-click or F2 does.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    // Every row has the same height, so 100,000 of them need no measuring; the number
    // column takes the place of row headings.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is set as well, since the style's own could be taller than rowHeight.
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setFixedHeight(rowHeight + 2);

    setMouseTracking(true);
    // A table receives mouse events through its viewport; without tracking there, moves with no
    // button pressed would not arrive.
    viewport()->setMouseTracking(true);

    // A reset puts the sections back to their default widths: the model's come after it.
    connect(cells_, &QAbstractItemModel::modelReset, this, [this] { sync(); });
    // Widths are left out because the reset that GridCells makes on the same signal brings them
    // through sync().
    connection_ = model_.changed.connect([this] {
        setEnabled(model_.enabled());
        setVisible(model_.visible());
    });
    sync();
}

ModelGridView::~ModelGridView() {
    model_.changed.disconnect(connection_);
}

// Needs the header's sections to exist, so it runs after setModel. A width dragged by the user
// lasts until the next reset.
void ModelGridView::sync() {
    for (int c = 0; c < model_.colCount(); ++c)
        horizontalHeader()->resizeSection(c, model_.colWidth(c));
    setEnabled(model_.enabled());
    setVisible(model_.visible());
}

void ModelGridView::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    if (onMove_) Run(onMove_);
}

void ModelGridView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    // Tells the form about focus gained by a click or the Tab key.
    Run([&] { form_.focusFromView(model_); });
}

} // namespace qtview
