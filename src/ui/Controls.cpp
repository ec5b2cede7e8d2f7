/*
 * Stores what a window's logic sets on its controls and fires a signal once the new state is in
 * place, so a listener reads the finished state back from the model. Plain setters first compare
 * and return on an equal value, which also stops a handler that writes the same value back from
 * looping. Replacing a list's items drops its selection and raises its generation. A grid works in
 * one of two ways, holding every text itself or asking a source and keeping only the cells set
 * since; several of its methods switch between them.
 */
#include "ui/Controls.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

void Control::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    notify();
}

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    notify();
}

void TextControl::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    notify();
    // Runs after notify(), so an edit box's change hook comes second and already reads the new
    // text.
    textChanged();
}

void Edit::setReadOnly(bool r) {
    if (readOnly_ == r) return;
    readOnly_ = r;
    notify();
}

void Edit::setPassword(bool p) {
    if (password_ == p) return;
    password_ = p;
    notify();
}

void Label::setColor(unsigned rgb) {
    if (color_ == rgb) return;
    color_ = rgb;
    notify();
}

void Button::setCaption(const QString& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    notify();
}

std::vector<QString> ListBox::items() const {
    std::vector<QString> out;
    out.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i)
        out.push_back(item(i));
    return out;
}

void ListBox::setItems(std::vector<QString> items) {
    ItemList list;
    for (const QString& text : items)
        list.add(text);
    setItems(std::move(list));
}

void ListBox::setItems(ItemList items) {
    // An archive kept in code order gives its items already in order: one look along them
    // costs far less than the sort.
    if (!items.inListOrder()) items.reorder(items.listOrder());
    items_ = std::move(items);
    ++generation_;
    // The old index would point at some other text among the new items.
    selected_ = -1;
    notify();
}

void ListBox::clear() {
    if (items_.empty() && selected_ == -1) return;
    items_.clear();
    ++generation_;
    selected_ = -1;
    notify();
}

void ListBox::setSelected(int index) {
    // An index outside the list means no selection: with three items, 3 and -2 both become -1.
    if (index < -1 || index >= count()) index = -1;
    if (selected_ == index) return;
    selected_ = index;
    notify();
}

void ListBox::setItemWidth(int width, bool scrollBars) {
    itemWidth_ = width;
    scrollBars_ = scrollBars;
    notify();
}

void Image::setToolTip(const QString& text) {
    if (toolTip_ == text) return;
    toolTip_ = text;
    notify();
}

// The show event runs on each call, even for a window already visible, while `changed` fires only
// when the window was hidden.
void Form::show() {
    const bool was = visible_;
    visible_ = true;
    if (!was) changed.fire();
    if (onShow) onShow();
}

void Form::hide() {
    if (!visible_) return;
    visible_ = false;
    changed.fire();
}

void Form::close() {
    if (onCloseQuery && !onCloseQuery()) return;
    // The close event may hand over to another window and hide this one itself, or end
    // the program; what is left visible afterwards is hidden here.
    if (onClose) onClose();
    // Does nothing if the close event has already hidden the window, so `changed` does not fire a
    // second time.
    hide();
}

void Form::setFocus(Control& control) {
    // Counted before either path fires `changed`, and also when the control has the focus already:
    // the higher count is what marks a new request.
    ++focusRequests_;
    if (focused_ == &control) {
        changed.fire();
        return;
    }
    focusFromView(control);
}

void Form::focusFromView(Control& control) {
    if (focused_ == &control) return;
    Control* old = focused_;
    // Stored before exit() runs, so an exit handler that sends the focus back to the old control
    // makes a real move instead of meeting the early return.
    focused_ = &control;
    if (old) old->exit();
    changed.fire();
}

void Form::setCaption(const QString& caption) {
    if (caption_ == caption) return;
    caption_ = caption;
    changed.fire();
}

Control* Form::find(const QString& name) const {
    for (Control* c : controls_)
        if (c->name() == name) return c;
    return nullptr;
}

} // namespace ui

namespace ui {

void StringGrid::setRowCount(int rows) {
    rows = std::max(rows, 0);
    // A grid with a source goes on even for an equal count, since it still has to give up the
    // source.
    if (rows == rows_ && !source_) return;
    if (source_) {
        source_ = nullptr;
        set_.clear();
        cells_.clear();
    }
    // Rows lie one after another and the column count stays, so resizing at the end cuts or adds
    // whole rows.
    cells_.resize(static_cast<size_t>(rows) * cols_);
    rows_ = rows;
    notify();
}

void StringGrid::setColCount(int cols) {
    cols = std::max(cols, 0);
    if (cols == cols_) return;
    if (source_) {
        source_ = nullptr;
        set_.clear();
        // Filled at the old width, because the loop below moves texts out of it by old places.
        cells_.assign(static_cast<size_t>(rows_) * cols_, QString());
    }
    // A new width shifts every row after the first: going from 3 columns to 2, row 1 column 0
    // moves from place 3 to place 2.
    std::vector<QString> cells(static_cast<size_t>(rows_) * cols);
    const int kept = std::min(cols, cols_);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < kept; ++c)
            cells[static_cast<size_t>(r) * cols + c] =
                std::move(cells_[static_cast<size_t>(r) * cols_ + c]);
    cells_ = std::move(cells);
    cols_ = cols;
    headings_.resize(static_cast<size_t>(cols));
    widths_.resize(static_cast<size_t>(cols), 64);
    if (editableCol_ >= cols) editableCol_ = -1;
    notify();
}

// Row and column must lie inside the grid; setCell checks them before it calls this.
QString StringGrid::cell(int row, int col) const {
    if (!source_) return cells_[static_cast<size_t>(placeOf(row, col))];
    if (const auto it = set_.find(placeOf(row, col)); it != set_.end()) return it->second;
    return source_(row, col);
}

void StringGrid::setCell(int row, int col, const QString& text) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_)
        throw std::out_of_range("cell outside the grid");
    // Compared through cell(), so a text equal to the source's own is not stored for a cell still
    // untouched.
    if (cell(row, col) == text) return;
    if (source_)
        set_[placeOf(row, col)] = text;
    else
        cells_[static_cast<size_t>(placeOf(row, col))] = text;
    changedRow_ = row;
    changedCol_ = col;
    cellChanged.fire();
}

void StringGrid::setRows(int rows, std::vector<QString> cells) {
    rows = std::max(rows, 0);
    // Checked before anything changes, so a wrong count leaves the grid as it was. Two rows of 3
    // columns need exactly 6 texts.
    if (cells.size() != static_cast<size_t>(rows) * cols_)
        throw std::invalid_argument("cells do not fill the rows");
    source_ = nullptr;
    set_.clear();
    cells_ = std::move(cells);
    rows_ = rows;
    notify();
}

void StringGrid::setSource(int rows, CellSource source) {
    // An empty function is how the other methods recognise a grid that holds its own texts, so it
    // cannot serve as a source.
    if (!source) throw std::invalid_argument("a grid source must give texts");
    source_ = std::move(source);
    set_.clear();
    cells_ = {};
    rows_ = std::max(rows, 0);
    notify();
}

std::map<int, QString> StringGrid::setCellsOf(int col) const {
    std::map<int, QString> out;
    if (col < 0 || col >= cols_) return out;
    if (source_) {
        for (const auto& [place, text] : set_)
            if (place % cols_ == col) out.emplace(int(place / cols_), text);
        return out;
    }
    for (int r = 0; r < rows_; ++r)
        out.emplace(r, cells_[static_cast<size_t>(placeOf(r, col))]);
    return out;
}

void StringGrid::setHeading(int col, const QString& heading) {
    // at() throws for a column outside the grid, a negative one included, as the cast turns it
    // into a huge index.
    QString& h = headings_.at(static_cast<size_t>(col));
    if (h == heading) return;
    h = heading;
    notify();
}

void StringGrid::setColWidth(int col, int width) {
    int& w = widths_.at(static_cast<size_t>(col));
    if (w == width) return;
    w = width;
    notify();
}

void StringGrid::setEditableCol(int col) {
    if (col < -1 || col >= cols_) col = -1;
    if (col == editableCol_) return;
    editableCol_ = col;
    notify();
}

} // namespace ui
