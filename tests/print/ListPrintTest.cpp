// The three list prints (search, low stock, inventory) through each window's own print
// button, on a recording printer whose text heights the tests choose.

#include "FakeDesktop.h"
#include "PrintChecks.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "root/Application.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <ostream>
#include <vector>

using archive::Field;

namespace {

enum class Kind { Search, LowStock, Inventory };

class ListPrint : public ::testing::Test {
protected:
    ListPrint() : app(desktop, folder.path()) {}

    // Opens the window as the user does and presses its print button. Returns the items
    // the window showed.
    std::vector<QString> openAndPrint(Kind kind) {
        switch (kind) {
        case Kind::Search: {
            TfrmTrovaMagazzino w(app);
            w.show();
            w.btnCerca.mouseDown();
            w.btnCerca.click();
            EXPECT_TRUE(w.panContainer.visible());
            w.btnStampa.click();
            return w.lstRecords.items();
        }
        case Kind::LowStock: {
            TfrmSottoscorta w(app);
            w.show();
            w.btnStampa.click();
            return w.lstRecords.items();
        }
        case Kind::Inventory: {
            app.frmMenuRiepilogo().txtTipologia.setText(QString());
            TfrmRiepilogo w(app, app.frmMenuRiepilogo().choice());
            w.show();
            w.btnStampa.click();
            return w.lstRecords.items();
        }
        }
        return {};
    }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
};

archive::recordtype LowStockCard(const QString& code) {
    archive::recordtype r;
    r.set(Field::varCodice, code);
    r.set(Field::varMarca, QStringLiteral("Acme"));
    r.set(Field::varGiacenza, QStringLiteral("1"));
    r.set(Field::varSottoscorta, QStringLiteral("5"));
    r.set(Field::varCosto, QStringLiteral("12,5"));
    r.set(Field::varValore, QStringLiteral("12,5"));
    return r;
}

// The line height is the height of "X" in the 14-point title font, 150.5 rounded to the
// even 150; any other measurement gives a height no layout could mistake for it.
double ListHeights(int size, const QString& text) {
    if (size == 14 && text == QLatin1String("X")) return 150.5;
    return 333;
}

struct WindowCase {
    const char* name;
    Kind kind;
    const char* question;
    const char* title;
    std::optional<QString> totalLine;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class EachList : public ListPrint, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EachList, OneItemPrintsTitleItemAndClosingLinesTwoLinesApart) {
    const WindowCase& c = GetParam();
    folder.writeCards({LowStockCard(QStringLiteral("UNO"))});
    desktop.canvas.heightOf = ListHeights;

    const std::vector<QString> items = openAndPrint(c.kind);

    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].startsWith(QLatin1String("UNO"))) << items[0].toStdString();
    EXPECT_EQ(desktop.questions, std::vector<QString>{QString::fromUtf8(c.question)});
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_TRUE(desktop.canvas.black);

    const double L = 150, right = 9583 - 200, bottom = 13699 - 200;
    const std::vector<Op>& ops = desktop.canvas.ops;
    ASSERT_EQ(ops.size(), c.totalLine ? 6u : 5u);
    EXPECT_EQ(ops.front().kind, Op::Begin);
    EXPECT_EQ(ops.back().kind, Op::End);
    EXPECT_TRUE(
        DrawnAs(ops[1], {{200, L, right, bottom}, QString::fromUtf8(c.title), 14, kBoldUnderline}));
    EXPECT_TRUE(DrawnAs(ops[2], {{200, 3 * L, right, bottom}, items[0], 10, ui::Regular}));
    if (c.totalLine) {
        EXPECT_TRUE(DrawnAs(ops[3], {{200, 5 * L, right, bottom}, c.totalLine, 12, ui::Bold}));
        EXPECT_TRUE(DrawnAs(ops[4], {{200, 7 * L, right, bottom}, {}, 12, kBoldUnderline}));
        EXPECT_TRUE(IsDateLine(ops[4].text));
    } else {
        EXPECT_TRUE(DrawnAs(ops[3], {{200, 5 * L, right, bottom}, {}, 12, kBoldUnderline}));
        EXPECT_TRUE(IsDateLine(ops[3].text));
    }
}

TEST_P(EachList, EmptyListIsRefusedBeforeTheQuestion) {
    folder.writeArchive(QByteArray());

    const std::vector<QString> items = openAndPrint(GetParam().kind);

    EXPECT_TRUE(items.empty());
    EXPECT_EQ(desktop.messages,
              std::vector<QString>{QStringLiteral("Operazione di stampa non applicabile: la lista "
                                                  "non contiene nessuna voce.")});
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_TRUE(desktop.prompts.empty());
    EXPECT_TRUE(desktop.printPresets.empty());
    EXPECT_TRUE(desktop.canvas.ops.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , EachList,
    ::testing::Values(WindowCase{"Search", Kind::Search, "Si vuole stampare il presente elenco?",
                                 "Articoli in magazzino", std::nullopt},
                      WindowCase{"LowStock", Kind::LowStock,
                                 "Si vuole stampare il presente elenco?",
                                 "Materiali in esaurimento", std::nullopt},
                      WindowCase{"Inventory", Kind::Inventory,
                                 "Si vuole stampare il presente inventario?",
                                 "Inventario merce - Tipologia: Tutti gli articoli in magazzino.",
                                 QString::fromUtf8("VALORE TOTALE: € 12,50")}),
    [](const auto& test) { return std::string(test.param.name); });

// A short page makes the breaks easy to follow: with a line height of 100 and a page of
// 3000 dots a line goes to a new page when its top would be at 2700 or lower. The first
// page holds the title and the lines at 300 to 2600 (24 lines); the next pages hold the
// lines at 200 to 2600 (25 lines); 60 lines end with 11 lines on the third page.
TEST_F(ListPrint, LongListBreaksPagesAtTwoLinesFromTheTopWithoutRepeatingTheTitle) {
    std::vector<archive::recordtype> cards;
    for (int i = 1; i <= 60; ++i)
        cards.push_back(CardWithCode(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))));
    folder.writeCards(cards);
    desktop.canvas.height = 3000;
    desktop.canvas.heightOf = [](int size, const QString& text) {
        return size == 14 && text == QLatin1String("X") ? 100.0 : 333.0;
    };

    const std::vector<QString> items = openAndPrint(Kind::Search);
    ASSERT_EQ(items.size(), 60u);

    const double right = 9583 - 200, bottom = 3000 - 200;
    const std::vector<Op>& ops = desktop.canvas.ops;
    // Begin, title, 60 lines, two page breaks, the date line, end.
    ASSERT_EQ(ops.size(), 1u + 1 + 60 + 2 + 1 + 1);
    EXPECT_EQ(ops.front().kind, Op::Begin);
    EXPECT_TRUE(DrawnAs(
        ops[1],
        {{200, 100, right, bottom}, QStringLiteral("Articoli in magazzino"), 14, kBoldUnderline}));

    size_t at = 2;
    size_t item = 0;
    const struct {
        int lines;
        double firstTop;
    } pages[] = {{24, 300}, {25, 200}, {11, 200}};
    for (size_t p = 0; p < std::size(pages); ++p) {
        if (p > 0) {
            ASSERT_EQ(ops[at].kind, Op::NewPage) << "before item " << item;
            ++at;
        }
        for (int i = 0; i < pages[p].lines; ++i, ++at, ++item)
            EXPECT_TRUE(DrawnAs(
                ops[at],
                {{200, pages[p].firstTop + 100 * i, right, bottom}, items[item], 10, ui::Regular}))
                << "page " << p + 1 << ", item " << item;
    }
    // The date line follows the last line, on the last page.
    EXPECT_TRUE(DrawnAs(ops[at], {{200, 1400, right, bottom}, {}, 12, kBoldUnderline}));
    EXPECT_TRUE(IsDateLine(ops[at].text));
    EXPECT_EQ(ops[at + 1].kind, Op::End);
}

} // namespace
