// The list binding driven through a real list view, offscreen: items and selection kept in
// step both ways, double-clicks and focus reaching the model, and the search window
// switching from its criteria to its results.

#include "card/TfrmMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "qt/Binder.h"
#include "root/Application.h"
#include "support/FakeDesktop.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A window with one list and one edit box, enough to drive the binding alone.
class ListForm : public ui::Form {
public:
    ListForm() : ui::Form(QStringLiteral("frmProva"), QStringLiteral("Prova")) {
        add(txtTrova);
        add(lstRecords);
    }
    ui::Edit txtTrova{QStringLiteral("txtTrova")};
    ui::ListBox lstRecords{QStringLiteral("lstRecords"), QStringLiteral("Courier New"), 11};
};

// A double-click as the window system delivers it (press, release, press with the double
// click, release), so the view sees the press that picks the item first.
void DoubleClick(QWidget* widget, QPoint pos) {
    QWidget* top = widget->window();
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, pos));
}

std::vector<QString> Numbered(int n) {
    std::vector<QString> items;
    for (int i = 0; i < n; ++i)
        items.push_back(QStringLiteral("VOCE %1").arg(i, 4, 10, QChar('0')));
    return items;
}

class ListBinding : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program does at start: the lists' font resolves to its metric twin.
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        window.resize(500, 300);
        edit = binder.edit(form.txtTrova, &window);
        edit->setGeometry(0, 0, 500, 30);
        view = binder.list(form.lstRecords, &window);
        view->setGeometry(0, 40, 500, 260);
        form.show();
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QStringList shown() const {
        QStringList rows;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            rows << view->model()->index(r, 0).data().toString();
        return rows;
    }
    QPoint rowCentre(int row) const {
        return view->visualRect(view->model()->index(row, 0)).center();
    }

    ListForm form;
    QWidget window;
    qtview::Binder binder{form, &window};
    QLineEdit* edit = nullptr;
    qtview::ModelListView* view = nullptr;
};

// Items put in the model show in list order; a new list of the same length replaces the
// old one on screen (the view is told its rows changed, so it repaints them), and an
// emptied list shows nothing.
TEST_F(ListBinding, ItemsOfTheModelShowInListOrder) {
    form.lstRecords.setItems({QStringLiteral("b2"), QStringLiteral("A1"), QStringLiteral("c3")});
    EXPECT_EQ(shown(), (QStringList{"A1", "b2", "c3"}));

    QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
    form.lstRecords.setItems({QStringLiteral("z"), QStringLiteral("Y"), QStringLiteral("x")});
    EXPECT_EQ(shown(), (QStringList{"x", "Y", "z"}));
    EXPECT_EQ(resets.count(), 1);

    form.lstRecords.clear();
    EXPECT_EQ(view->model()->rowCount(), 0);
}

// The items are drawn in the list's fixed-width font at its size, black on white; once the
// list is built each item is as wide as the model says and the horizontal bar shows.
TEST_F(ListBinding, ItemsUseTheListFontAndTheBuiltWidth) {
    form.lstRecords.setItems(Numbered(3));
    const QModelIndex first = view->model()->index(0, 0);
    const QFont font = first.data(Qt::FontRole).value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
    EXPECT_EQ(font.pixelSize(), 15); // 11 points at 96 dpi
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Mono"));
    EXPECT_EQ(first.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    form.lstRecords.setItemWidth(1400, true);
    EXPECT_EQ(view->visualRect(view->model()->index(2, 0)).width(), 1400);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
}

// The model's selection moves the view's current item and scrolls it into sight; a click
// or an arrow key in the view selects in the model.
TEST_F(ListBinding, SelectionFollowsBothWays) {
    form.lstRecords.setItems(Numbered(500));
    form.lstRecords.setSelected(357);
    EXPECT_EQ(view->currentIndex().row(), 357);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
    EXPECT_TRUE(view->viewport()->rect().contains(rowCentre(357)));

    form.lstRecords.setSelected(-1);
    EXPECT_FALSE(view->selectionModel()->hasSelection());

    form.lstRecords.setSelected(0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    EXPECT_EQ(form.lstRecords.selected(), 2);
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(form.lstRecords.selected(), 3);
    EXPECT_EQ(view->currentIndex().row(), 3);

    // Selecting keeps the list where the user scrolled it: sideways to the last column,
    // down to later items.
    form.lstRecords.setItemWidth(1400, true);
    view->horizontalScrollBar()->setValue(300);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 5);
    const int down = view->verticalScrollBar()->value();
    const int row = view->indexAt(QPoint(5, 5)).row() + 2;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(row));
    EXPECT_EQ(form.lstRecords.selected(), row);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 300);
    EXPECT_EQ(view->verticalScrollBar()->value(), down);
    form.lstRecords.setSelected(3);

    // A Ctrl-click on the selected item leaves it selected, as the model has it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(3));
    EXPECT_EQ(form.lstRecords.selected(), 3);
    EXPECT_TRUE(view->selectionModel()->isSelected(view->model()->index(3, 0)));
}

// A double-click on an item runs the model's double-click once, with that item selected;
// one on the empty space under the items does nothing.
TEST_F(ListBinding, DoubleClickOnAnItemReachesTheModel) {
    form.lstRecords.setItems(Numbered(3));
    std::vector<int> seen;
    form.lstRecords.onDblClick = [&] { seen.push_back(form.lstRecords.selected()); };

    DoubleClick(view->viewport(), rowCentre(1));
    EXPECT_EQ(seen, std::vector<int>{1});

    const QPoint below(10, view->visualRect(view->model()->index(2, 0)).bottom() + 40);
    ASSERT_FALSE(view->indexAt(below).isValid());
    DoubleClick(view->viewport(), below);
    EXPECT_EQ(seen, std::vector<int>{1});
}

// Clicking into the list moves the form's focus there, so the box that had it runs its
// exit rule; the form's focus on the list also brings the keyboard focus to it.
TEST_F(ListBinding, FocusInTheListTellsTheForm) {
    form.lstRecords.setItems(Numbered(3));
    int exits = 0;
    form.txtTrova.onExit = [&] { ++exits; };
    form.setFocus(form.txtTrova);
    ASSERT_TRUE(edit->hasFocus());

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(form.hasFocus(form.lstRecords));
    EXPECT_EQ(exits, 1);

    form.setFocus(form.txtTrova);
    EXPECT_TRUE(edit->hasFocus());
    form.setFocus(form.lstRecords);
    EXPECT_TRUE(view->hasFocus());
}

// ----------------------------------------------------------------------------------------

class ListWindows : public ::testing::Test {
protected:
    FakeDesktop desktop;
    TempFolder folder;
    Application app{desktop, folder.path()};

    template <typename W> W* child(QWidget& window, const char* name) {
        auto* w = window.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

// The search window opens on its criteria; the press on "Cerca" puts up the wait label,
// the click lists the matching cards and switches to the results; a double-click on an
// item loads its card and ends the window.
TEST_F(ListWindows, SearchSwitchesToItsResultsAndOpensTheChosenCard) {
    folder.writeCards({CardWithCode(QStringLiteral("VITE-3")),
                       CardWithCode(QStringLiteral("CAVO-10")),
                       CardWithCode(QStringLiteral("PORTACAVO-2"))});
    TfrmTrovaMagazzino search(app);
    qtview::DialogWindow dialog(search, nullptr);
    search.show();
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QWidget* criteria = child<QWidget>(dialog, "panAvvio");
    QWidget* results = child<QWidget>(dialog, "panContainer");
    auto* wait = child<QLabel>(dialog, "lblAttendere");
    auto* cerca = child<QPushButton>(dialog, "btnCerca");
    auto* list = child<qtview::ModelListView>(dialog, "lstRecords");
    ASSERT_TRUE(criteria && results && wait && cerca && list);
    EXPECT_TRUE(criteria->isVisible());
    EXPECT_FALSE(results->isVisible());
    EXPECT_FALSE(wait->isVisible());
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtCodice")->hasFocus());

    QTest::keyClicks(child<QLineEdit>(dialog, "txtCodice"), QStringLiteral("cavo"));
    QTest::mousePress(cerca, Qt::LeftButton);
    EXPECT_TRUE(wait->isVisible());
    EXPECT_EQ(wait->text(), search.lblAttendere.text());
    QTest::mouseRelease(cerca, Qt::LeftButton);

    EXPECT_FALSE(criteria->isVisible());
    EXPECT_TRUE(results->isVisible());
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_TRUE(list->model()->index(0, 0).data().toString().startsWith(QStringLiteral("CAVO-10")));
    EXPECT_TRUE(
        list->model()->index(1, 0).data().toString().startsWith(QStringLiteral("PORTACAVO-2")));
    EXPECT_EQ(child<QLabel>(dialog, "lblTrovate")->text(),
              QStringLiteral("Il presente elenco contiene 2 schede."));
    EXPECT_TRUE(child<QLineEdit>(dialog, "txtTrova")->hasFocus());

    DoubleClick(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
    EXPECT_EQ(app.frmMagazzino().txtCodice.text(), QStringLiteral("PORTACAVO-2"));
    EXPECT_FALSE(search.visible());
    EXPECT_FALSE(dialog.isVisible());
}

// The two list dialogs keep their designed size; the inventory fills the screen's free
// area and can be resized.
TEST_F(ListWindows, DialogSizes) {
    TfrmTrovaMagazzino search(app);
    TfrmSottoscorta lowStock(app);
    TfrmRiepilogo inventory(app, app.frmMenuRiepilogo().choice());
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    const struct {
        ui::Form& form;
        QSize size;
        bool fixed;
    } cases[] = {
        {search, QSize(862, 560), true},
        {lowStock, QSize(862, 560), true},
        {inventory, free, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form.name().toStdString());
        qtview::DialogWindow dialog(c.form, nullptr);
        // A screen smaller than the content panel leaves the window at the panel's size.
        EXPECT_EQ(dialog.size(), c.size.expandedTo(dialog.minimumSize()));
        EXPECT_EQ(dialog.minimumSize() == dialog.maximumSize(), c.fixed);
    }
}

} // namespace
