// The grid model the preview is built on: its shape changes keep the texts that stay,
// and a single cell's edit is told apart from a change of the whole grid.

#include "ui/Controls.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

// Counts the two kinds of notification.
struct Watcher {
    explicit Watcher(ui::StringGrid& g) {
        g.changed.connect([this] { ++changed; });
        g.cellChanged.connect([this] { ++cells; });
    }
    int changed = 0;
    int cells = 0;
};

QStringList Texts(const ui::StringGrid& g) {
    QStringList out;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = 0; c < g.colCount(); ++c)
            out << g.cell(r, c);
    return out;
}

TEST(StringGrid, ResizingKeepsTheTextsThatStayAndEmptiesNewCells) {
    ui::StringGrid g("grid");
    g.setColCount(3);
    g.setRowCount(2);
    g.setRows(2, {"a", "b", "c", "d", "e", "f"});
    g.setEditableCol(2);

    g.setColCount(2); // drops column 2, and with it the editable column
    EXPECT_EQ(Texts(g), (QStringList{"a", "b", "d", "e"}));
    EXPECT_EQ(g.editableCol(), -1);

    g.setColCount(4);
    EXPECT_EQ(Texts(g), (QStringList{"a", "b", "", "", "d", "e", "", ""}));

    g.setRowCount(1);
    g.setRowCount(3);
    EXPECT_EQ(Texts(g), (QStringList{"a", "b", "", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(g.heading(3), "");
    EXPECT_GT(g.colWidth(3), 0);
}

TEST(StringGrid, OneCellEditFiresOnlyTheCellSignalWithItsPlace) {
    ui::StringGrid g("grid");
    g.setColCount(3);
    g.setRowCount(4);
    Watcher w(g);

    g.setCell(2, 1, "x");
    EXPECT_EQ(g.cell(2, 1), "x");
    EXPECT_EQ(g.changedRow(), 2);
    EXPECT_EQ(g.changedCol(), 1);
    EXPECT_EQ(w.cells, 1);
    EXPECT_EQ(w.changed, 0);

    g.setCell(2, 1, "x"); // the same text: nothing to redraw
    EXPECT_EQ(w.cells, 1);

    g.setRows(1, {"p", "q", "r"});
    g.setHeading(0, "N.");
    g.setColWidth(0, 60);
    EXPECT_EQ(w.changed, 3);
    EXPECT_EQ(w.cells, 1);
    EXPECT_EQ(g.heading(0), "N.");
    EXPECT_EQ(g.colWidth(0), 60);
}

// A grid shown from a source asks it for every cell nobody set, keeps only the cells set
// afterwards, and forgets them when it is given rows of its own again.
TEST(StringGrid, ASourceGivesTheTextsAndOnlyTheCellsSetSinceAreKept) {
    ui::StringGrid g("grid");
    g.setColCount(3);
    g.setRowCount(2);
    g.setCell(1, 1, "held");
    Watcher w(g);
    int asked = 0;

    g.setSource(1000000, [&asked](int row, int col) {
        ++asked;
        return QStringLiteral("%1/%2").arg(row).arg(col);
    });
    EXPECT_EQ(w.changed, 1);
    EXPECT_EQ(g.rowCount(), 1000000);
    EXPECT_EQ(asked, 0);            // nothing is read until a cell is asked for
    EXPECT_EQ(g.cell(1, 1), "1/1"); // the held texts went with the source
    EXPECT_EQ(g.cell(999999, 2), "999999/2");

    g.setCell(500000, 2, "edited");
    g.setCell(7, 2, "7/2"); // the source's own text: not a change, nothing kept
    g.setCell(3, 0, "");
    EXPECT_EQ(w.cells, 2);
    EXPECT_EQ(g.cell(500000, 2), "edited");
    EXPECT_EQ(g.cell(3, 0), "");
    EXPECT_EQ(g.cell(3, 1), "3/1");
    EXPECT_EQ(g.setCellsOf(2), (std::map<int, QString>{{500000, "edited"}}));
    EXPECT_EQ(g.setCellsOf(0), (std::map<int, QString>{{3, ""}}));
    EXPECT_TRUE(g.setCellsOf(1).empty());
    EXPECT_THROW(g.setCell(1000000, 0, "x"), std::out_of_range);

    // A new source starts clean; rows of its own empty the grid's memory of both.
    g.setSource(10, [](int, int) { return QStringLiteral("s"); });
    EXPECT_EQ(g.cell(3, 0), "s");
    EXPECT_TRUE(g.setCellsOf(0).empty());
    g.setRowCount(2);
    EXPECT_EQ(Texts(g), (QStringList{"", "", "", "", "", ""}));
    EXPECT_EQ(g.setCellsOf(2), (std::map<int, QString>{{0, ""}, {1, ""}}));
}

TEST(StringGrid, RejectsCellsOutsideTheGridAndRowsOfTheWrongSize) {
    ui::StringGrid g("grid");
    g.setColCount(2);
    g.setRowCount(2);

    EXPECT_THROW(g.setCell(2, 0, "x"), std::out_of_range);
    EXPECT_THROW(g.setCell(0, -1, "x"), std::out_of_range);
    EXPECT_THROW(g.setRows(2, {"only", "three", "texts"}), std::invalid_argument);
    EXPECT_EQ(Texts(g), (QStringList{"", "", "", ""}));
}

} // namespace
