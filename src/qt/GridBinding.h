#pragma once

#include "ui/Controls.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>

#include <functional>

namespace qtview {

// The cells of a grid model as Qt's model/view reads them, straight from the model's own
// vector: a grid of 100,000 rows costs no widget and no copy per cell. Headings and
// column widths come from the model too; only the model's editable column takes edits,
// and an edit goes to the model's setCell.
class GridCells : public QAbstractTableModel {
public:
    GridCells(ui::StringGrid& grid, QObject* parent);
    ~GridCells() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // A column drawn on a background of its own, like the fixed column of row numbers.
    void setShadedColumn(int col, const QColor& background) {
        shadedColumn_ = col;
        shade_ = background;
    }

private:
    ui::StringGrid& grid_;
    int shadedColumn_ = -1;
    QColor shade_;
    int changed_ = 0;
    int cellChanged_ = 0;
};

// A grid bound to its model: fixed row height, alternating row colours, the model's
// column widths, and its pointer movement reaching a handler (the status line's
// emptying surfaces).
class ModelGridView : public QTableView {
public:
    ModelGridView(ui::StringGrid& model, ui::Form& form, int rowHeight, QWidget* parent,
                  std::function<void()> onMove = {});
    ~ModelGridView() override;
    ui::StringGrid& model() const { return model_; }
    GridCells* cells() const { return cells_; }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void sync();

    ui::StringGrid& model_;
    ui::Form& form_;
    GridCells* cells_;
    std::function<void()> onMove_;
    int connection_ = 0;
};

} // namespace qtview
