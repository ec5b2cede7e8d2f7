// The passes over the whole archive as the user follows them: the wait figure as the cards
// are read, and what is left on the screen when the user calls a pass off.

#include "ListsFixture.h"

#include "archive/Companion.h"

#include "lists/ListCore.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"

#include <functional>
#include <ostream>
#include <vector>

using archive::Field;
using Kind = lists::ListResult::Kind;

namespace {

// Three blocks of the pass: two whole ones and a short last one. A pass hears how far it
// has got before the first block and after each: at 0, 1024, 2048 and 2100 cards.
constexpr int kCards = 2100;
constexpr int kSteps = 4;

std::vector<archive::recordtype> LowStockCards() {
    std::vector<archive::recordtype> cards;
    cards.reserve(kCards);
    for (int i = 0; i < kCards; ++i)
        cards.push_back(Card({{Field::varCodice, QStringLiteral("C%1").arg(i).toUtf8().constData()},
                              {Field::varTipologia, "cavo"},
                              {Field::varGiacenza, "1"},
                              {Field::varSottoscorta, "2"},
                              {Field::varValore, "1,00"}}));
    return cards;
}

class LongPass : public ListsTest {
public:
    // The cases below drive the windows from outside the fixture.
    using ListsTest::app;
    using ListsTest::card;
    using ListsTest::desktop;

    void SetUp() override { folder.writeCards(LowStockCards()); }

    // The user calls the pass off at its `at`-th step (1 = before any card is read).
    void cancelAtStep(int at) {
        desktop.onPassStep = [this, at](ui::Form&) { return desktop.passSteps < at; };
    }

    // Runs `prepare` (a list built, say) with no pass called off, then counts the steps of
    // the next pass from the start again, so the one under test is called off where asked.
    void beforeThePass(const std::function<void()>& prepare) {
        const std::function<bool(ui::Form&)> script = desktop.onPassStep;
        desktop.onPassStep = nullptr;
        prepare();
        desktop.passSteps = 0;
        desktop.onPassStep = script;
    }

    // The inventory view as "Visualizza" opens it, the wait label pressed first; `inspect`
    // looks at the view once its showing is over.
    void openInventory(const char* day, const std::function<void(TfrmRiepilogo&)>& inspect) {
        TfrmMenuRiepilogo& menu = app.frmMenuRiepilogo();
        menu.show();
        menu.txtData.setText(QString::fromUtf8(day));
        desktop.onModal = [&](ui::Form& form) { inspect(dynamic_cast<TfrmRiepilogo&>(form)); };
        menu.btnVisualizza.mouseDown();
        menu.btnVisualizza.click();
    }
};

// ---------------------------------------------------------------------------------------
// Calling a pass off

// What a window shows after its pass was called off, each in its own terms: `nothing`
// holds when nothing of the pass is on the screen and the window is where it should be.
struct CancelCase {
    const char* name;
    std::function<void(LongPass&, const std::function<void(bool nothing)>& check)> run;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelledPass : public LongPass,
                      public ::testing::WithParamInterface<std::tuple<CancelCase, int>> {};

const CancelCase kCancelCases[] = {
    // The search stays on its criteria, as typed, ready for another try.
    {"search",
     [](LongPass& t, const auto& check) {
         TfrmTrovaMagazzino w(t.app);
         w.show();
         w.txtTipologia.setText("CAVO");
         w.btnCerca.mouseDown();
         const lists::ListResult result = w.search();
         check(result == lists::ListResult{Kind::Cancelled, 0} && w.visible() &&
               w.lstRecords.count() == 0 && w.panAvvio.visible() && !w.panContainer.visible() &&
               !w.lblAttendere.visible() &&
               w.lblAttendere.text() == "Ricerca schede in corso. Attendere..." &&
               w.lblTrovate.text() == "Il presente elenco contiene 0 schede." &&
               w.txtTipologia.text() == "CAVO");
     }},
    // The low-stock list is built as it shows: called off, the window goes.
    {"low_stock",
     [](LongPass& t, const auto& check) {
         TfrmSottoscorta w(t.app);
         bool listShown = true;
         t.desktop.onModal = [&](ui::Form&) { listShown = w.visible(); };
         t.desktop.showModal(w);
         check(!listShown && w.lstRecords.count() == 0 && w.btnChiudi.visible() &&
               !w.btnAnnulla.visible() && !w.lblAttendere.visible());
     }},
    {"low_stock_built_alone",
     [](LongPass& t, const auto& check) {
         TfrmSottoscorta w(t.app);
         const lists::ListResult result = w.fillList();
         check(result == lists::ListResult{Kind::Cancelled, 0} && w.lstRecords.count() == 0 &&
               w.skipped == 0);
     }},
    // A double-click finds the chosen card again before it loads it: called off, the card
    // window keeps what it showed and the list stays open as it was, to choose again.
    {"search_double_click",
     [](LongPass& t, const auto& check) {
         t.card.showSlot(7);
         TfrmTrovaMagazzino w(t.app);
         w.show();
         t.beforeThePass([&] {
             w.search();
             w.lstRecords.setSelected(1000);
         });
         w.lstRecords.dblClick();
         check(t.card.lblPosizione.text() == "7" && t.card.txtCodice.text() == "C6" &&
               w.visible() && w.lstRecords.count() == kCards && w.lstRecords.selected() == 1000 &&
               w.lblTrovate.text() == "Il presente elenco contiene 2100 schede." &&
               w.btnChiudi.visible() && !w.btnAnnullaLettura.visible());
     }},
    {"low_stock_double_click",
     [](LongPass& t, const auto& check) {
         TfrmSottoscorta w(t.app);
         t.beforeThePass([&] {
             w.show();
             w.lstRecords.setSelected(3);
         });
         w.lstRecords.dblClick();
         check(t.card.lblPosizione.text() == "" && t.card.txtCodice.text() == "" && w.visible() &&
               w.lstRecords.count() == kCards && w.lstRecords.selected() == 3 &&
               w.btnChiudi.visible() && !w.btnAnnulla.visible() && !w.lblAttendere.visible());
     }},
    // The labels are read before anything is asked: called off, nothing is asked or printed.
    {"search_labels",
     [](LongPass& t, const auto& check) {
         TfrmTrovaMagazzino w(t.app);
         w.show();
         t.beforeThePass([&] { w.search(); });
         w.btnEtichette.click();
         check(t.desktop.questions.empty() && t.desktop.prompts.empty() &&
               t.desktop.canvas.ops.empty() && w.visible() &&
               w.lblTrovate.text() == "Il presente elenco contiene 2100 schede." &&
               w.btnChiudi.visible() && !w.btnAnnullaLettura.visible());
     }},
    // The inventory view goes, back to the choice of the category with its wait label down.
    {"inventory",
     [](LongPass& t, const auto& check) {
         bool nothing = false;
         t.openInventory("", [&](TfrmRiepilogo& v) {
             nothing = !v.visible() && v.lstRecords.count() == 0 && v.lblTotale.text() == "0,00" &&
                       v.panInfo.text() == "Il presente inventario contiene 0 articoli." &&
                       v.btnEsci.visible() && !v.btnAnnulla.visible();
         });
         check(nothing && t.app.frmMenuRiepilogo().visible() &&
               !t.app.frmMenuRiepilogo().lblAttendere.visible());
     }},
    {"inventory_at_a_past_day",
     [](LongPass& t, const auto& check) {
         bool nothing = false;
         t.openInventory("01/01/2026", [&](TfrmRiepilogo& v) {
             nothing = !v.visible() && v.lstRecords.count() == 0 && v.lblTotale.text() == "0,00";
         });
         check(nothing && !t.app.frmMenuRiepilogo().lblAttendere.visible());
     }},
};

// Before the first card, half-way, and after the last card but before the list shows:
// wherever the user calls it off, the pass shows nothing and says nothing.
TEST_P(CancelledPass, ShowsNothing) {
    const auto& [c, step] = GetParam();
    cancelAtStep(step);
    bool checked = false;
    c.run(*this, [&](bool nothing) {
        checked = true;
        EXPECT_TRUE(nothing);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(desktop.passSteps, step);
    EXPECT_TRUE(desktop.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, CancelledPass,
                         ::testing::Combine(::testing::ValuesIn(kCancelCases),
                                            ::testing::Values(1, 2, kSteps)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_at_step_" +
                                    std::to_string(std::get<1>(test.param));
                         });

// A pass called off once, then run again, lists every card: nothing of the first stays.
TEST_F(LongPass, ASearchCalledOffCanBeRunAgain) {
    TfrmTrovaMagazzino w(app);
    w.show();
    cancelAtStep(2);
    EXPECT_EQ(w.search().kind, Kind::Cancelled);
    desktop.onPassStep = nullptr;
    EXPECT_EQ(w.search(), (lists::ListResult{Kind::Complete, kCards}));
    EXPECT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 2100 schede.");
    EXPECT_TRUE(w.panContainer.visible());
}

// The card window's code search reads the whole archive too: called off, the card shown
// stays, no new card is offered, and the code waits in its box for another try.
TEST_F(LongPass, ACodeSearchCalledOffLeavesTheCardAndKeepsTheCode) {
    const QString status = card.panInfo.text();
    card.txtCercaCodice.setText("C5");
    QStringList lines;
    desktop.onPassStep = [&](ui::Form&) {
        EXPECT_TRUE(card.btnAnnulla.visible());
        lines << card.panInfo.text();
        return desktop.passSteps < 2;
    };
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Cancelled);
    EXPECT_EQ(lines, (QStringList{"Ricerca della scheda in corso. Attendere... 0%",
                                  "Ricerca della scheda in corso. Attendere... 48%"}));
    EXPECT_EQ(card.lblPosizione.text(), "");
    EXPECT_EQ(card.txtCodice.text(), "");
    EXPECT_EQ(card.txtCercaCodice.text(), "C5");
    EXPECT_TRUE(card.hasFocus(card.txtCercaCodice));
    EXPECT_FALSE(card.btnAnnulla.visible());
    EXPECT_EQ(card.panInfo.text(), status);
    EXPECT_TRUE(desktop.questions.empty());
    EXPECT_EQ(desktop.passes, std::vector<QString>{"frmMagazzino|btnAnnulla"});

    desktop.onPassStep = nullptr;
    EXPECT_EQ(card.findCode(), TfrmMagazzino::CodeResult::Loaded);
    EXPECT_EQ(card.lblPosizione.text(), "6");
    EXPECT_EQ(card.txtCodice.text(), "C5");
}

// ---------------------------------------------------------------------------------------
// The wait figure

// What a wait line reads at the four steps of a pass over the cards of these tests.
QStringList expected(const char* wait) {
    QStringList lines;
    for (const char* percent : {"0%", "48%", "97%", "100%"})
        lines << QString::fromUtf8(wait) + ' ' + QString::fromLatin1(percent);
    return lines;
}

// What the wait line reads at each step of a pass, and what the window shows meanwhile.
TEST_F(LongPass, TheWaitLineCountsThePercentRead) {

    {
        SCOPED_TRACE("search");
        TfrmTrovaMagazzino w(app);
        w.show();
        QStringList lines;
        desktop.onPassStep = [&](ui::Form&) {
            EXPECT_TRUE(w.lblAttendere.visible());
            lines << w.lblAttendere.text();
            return true;
        };
        w.search();
        EXPECT_EQ(lines, expected("Ricerca schede in corso. Attendere..."));
        EXPECT_EQ(w.lblAttendere.text(), "Ricerca schede in corso. Attendere...");
    }
    {
        SCOPED_TRACE("low stock");
        // The search made the companion of the lists; without it the archive is read.
        ASSERT_TRUE(QFile::remove(archive::CompanionPathBeside(app.archivePath())));
        TfrmSottoscorta w(app);
        QStringList lines;
        desktop.onPassStep = [&](ui::Form&) {
            EXPECT_TRUE(w.lblAttendere.visible() && w.btnAnnulla.visible());
            EXPECT_FALSE(w.btnChiudi.visible());
            lines << w.lblAttendere.text();
            return true;
        };
        w.show();
        EXPECT_EQ(lines, expected("Ricerca materiali in esaurimento in corso. Attendere..."));
        EXPECT_FALSE(w.lblAttendere.visible() || w.btnAnnulla.visible());
        EXPECT_TRUE(w.btnChiudi.visible());
        EXPECT_EQ(w.lstRecords.count(), kCards);

        // Read from the companion made meanwhile, the cards of these tests come in one block.
        w.close();
        lines.clear();
        w.show();
        EXPECT_EQ(lines, (QStringList{"Ricerca materiali in esaurimento in corso. Attendere... 0%",
                                      "Ricerca materiali in esaurimento in corso. Attendere... 100%"}));
        EXPECT_EQ(w.lstRecords.count(), kCards);
    }
    {
        SCOPED_TRACE("inventory");
        TfrmRiepilogo v(app, app.frmMenuRiepilogo().choice());
        QStringList lines;
        desktop.onPassStep = [&](ui::Form&) {
            EXPECT_TRUE(v.btnAnnulla.visible());
            EXPECT_FALSE(v.btnEsci.visible());
            lines << v.panInfo.text();
            return true;
        };
        v.show();
        EXPECT_EQ(lines, expected("Caricamento inventario in corso. Attendere..."));
        EXPECT_EQ(v.panInfo.text(), "Il presente inventario contiene 2100 articoli.");
        EXPECT_TRUE(v.btnEsci.visible());
        EXPECT_FALSE(v.btnAnnulla.visible());
    }
    // Each pass names its window and the button that calls it off, which the desktop lets
    // through while it keeps every other input away.
    EXPECT_EQ(desktop.passes,
              (std::vector<QString>{"frmTrovaMagazzino|btnAnnulla", "frmSottoscorta|btnAnnulla",
                                    "frmSottoscorta|btnAnnulla", "frmRiepilogo|btnAnnulla"}));
}

// The passes made for a list already on the screen: the chosen card found again, the
// labels read. The wait line is the list's own (the search's count, the low-stock wait
// label) and "Annulla" stands where "Chiudi" is; both are put back afterwards.
TEST_F(LongPass, AListsOwnPassesCountThePercentReadInItsWaitLine) {
    const auto follow = [&](ui::Label& wait, ui::Button& cancel, ui::Button& close,
                            QStringList& lines) {
        desktop.onPassStep = [w = &wait, c = &cancel, x = &close, l = &lines](ui::Form&) {
            EXPECT_TRUE(w->visible() && c->visible());
            EXPECT_FALSE(x->visible());
            *l << w->text();
            return true;
        };
    };
    {
        SCOPED_TRACE("search: labels, then back to a card");
        TfrmTrovaMagazzino w(app);
        w.show();
        w.search();
        desktop.passes.clear();
        QStringList lines;
        follow(w.lblTrovate, w.btnAnnullaLettura, w.btnChiudi, lines);
        desktop.printAnswers = {std::nullopt}; // the print dialog called off
        w.btnEtichette.click();
        EXPECT_EQ(lines, expected("Preparazione delle etichette in corso. Attendere..."));
        EXPECT_EQ(
            desktop.questions,
            std::vector<QString>{"Si vogliono stampare le etichette delle schede in elenco?"});
        lines.clear();
        w.lstRecords.setSelected(1);
        const QString chosen = w.lstRecords.item(1);
        w.lstRecords.dblClick();
        EXPECT_EQ(lines, expected("Ricerca della scheda scelta in corso. Attendere..."));
        EXPECT_EQ(w.lblTrovate.text(), "Il presente elenco contiene 2100 schede.");
        EXPECT_TRUE(w.btnChiudi.visible());
        EXPECT_FALSE(w.btnAnnullaLettura.visible());
        EXPECT_EQ(chosen.left(30).trimmed(), card.txtCodice.text());
        EXPECT_FALSE(w.visible());
        EXPECT_EQ(desktop.passes, (std::vector<QString>{"frmTrovaMagazzino|btnAnnullaLettura",
                                                        "frmTrovaMagazzino|btnAnnullaLettura"}));
    }
    {
        SCOPED_TRACE("low stock: back to a card");
        desktop.onPassStep = nullptr;
        TfrmSottoscorta w(app);
        w.show();
        desktop.passes.clear();
        QStringList lines;
        follow(w.lblAttendere, w.btnAnnulla, w.btnChiudi, lines);
        w.lstRecords.setSelected(2);
        const QString chosen = w.lstRecords.item(2);
        w.lstRecords.dblClick();
        EXPECT_EQ(lines, expected("Ricerca della scheda scelta in corso. Attendere..."));
        EXPECT_EQ(w.lblAttendere.text(), "Ricerca materiali in esaurimento in corso. Attendere...");
        EXPECT_FALSE(w.lblAttendere.visible());
        EXPECT_EQ(chosen.left(30).trimmed(), card.txtCodice.text());
        EXPECT_EQ(desktop.passes, std::vector<QString>{"frmSottoscorta|btnAnnulla"});
    }
}

// A double-click called off leaves the list to choose from: the next one loads the card.
TEST_F(LongPass, ADoubleClickCalledOffCanBeMadeAgain) {
    TfrmTrovaMagazzino w(app);
    w.show();
    w.txtCodice.setText("C2099");
    w.search();
    ASSERT_EQ(w.lstRecords.count(), 1);
    w.lstRecords.setSelected(0);
    cancelAtStep(3);
    w.lstRecords.dblClick();
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(card.lblPosizione.text(), "");
    desktop.onPassStep = nullptr;
    w.lstRecords.dblClick();
    EXPECT_FALSE(w.visible());
    EXPECT_EQ(card.lblPosizione.text(), "2100");
    EXPECT_EQ(card.txtCodice.text(), "C2099");
}

// An empty archive is read at once: the figure goes straight to the end.
TEST_F(ListsTest, AnEmptyArchiveIsReadAtOnce) {
    TfrmTrovaMagazzino w(app);
    w.show();
    QStringList lines;
    desktop.onPassStep = [&](ui::Form&) {
        lines << w.lblAttendere.text();
        return true;
    };
    EXPECT_EQ(w.search(), (lists::ListResult{Kind::NothingFound, 0}));
    EXPECT_EQ(lines, QStringList{"Ricerca schede in corso. Attendere... 100%"});
}

// ---------------------------------------------------------------------------------------
// The pass itself

TEST_F(LongPass, ThePassReportsEachBlockAndStopsWhereItIsCalledOff) {
    struct Case {
        const char* name;
        int stopAt; // the step whose answer is false; 0 for none
        bool read;
        qint64 visited;
        std::vector<qint64> heard;
    };
    const Case cases[] = {
        {"to_the_end", 0, true, kCards, {0, 1024, 2048, kCards}},
        {"before_the_first_card", 1, false, 0, {0}},
        {"after_the_first_block", 2, false, 1024, {0, 1024}},
        {"after_the_last_block", 4, false, kCards, {0, 1024, 2048, kCards}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint64> heard;
        qint64 visited = 0;
        const bool read = lists::ScanArchive(
            folder.archivePath(),
            [&](const archive::recordtype&, qint64) {
                ++visited;
                return true;
            },
            [&](qint64 done, qint64 total) {
                EXPECT_EQ(total, kCards);
                heard.push_back(done);
                return int(heard.size()) != c.stopAt;
            });
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(visited, c.visited);
        EXPECT_EQ(heard, c.heard);
    }
}

} // namespace
