// The attachments dialog, opened from the card window and played through the fake
// desktop's modal callback: what it shows, how "Apri" follows the path, the file dialog's
// three outcomes, opening, and what "Applica e chiudi" and "Annulla" do to the card.

#include "CardWindowFixture.h"

#include "card/EntryRules.h"
#include "card/TfrmAllegaCartella.h"

#include <array>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class Attachments : public CardWindowTest {
protected:
    // Opens the dialog with the card's command and plays it while it is shown.
    void withDialog(const std::function<void(TfrmAllegaCartella&)>& play) {
        bool shown = false;
        desktop.onModal = [&](ui::Form& f) {
            auto* dlg = dynamic_cast<TfrmAllegaCartella*>(&f);
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(dlg->visible());
            shown = true;
            play(*dlg);
        };
        card.cmdFileClick();
        desktop.onModal = nullptr;
        ASSERT_TRUE(shown) << "the dialog was not shown";
    }

    std::array<ui::Label*, 3> cardFiles() {
        return {&card.lblFile01, &card.lblFile02, &card.lblFile03};
    }
    std::array<ui::Label*, 3> cardDescs() {
        return {&card.lblDesc01, &card.lblDesc02, &card.lblDesc03};
    }
    // The card's eight attachment texts, to compare before and after.
    QStringList cardTexts() {
        QStringList t;
        for (ui::Label* l :
             {&card.lblFile01, &card.lblFile02, &card.lblFile03, &card.lblDesc01, &card.lblDesc02,
              &card.lblDesc03, &card.lblCartella, &card.lblCartellaDesc})
            t << l->text();
        return t;
    }
    void fillCard() {
        card.lblFile01.setText(QStringLiteral("/schede/uno.pdf"));
        card.lblDesc01.setText(QStringLiteral("Scheda tecnica"));
        card.lblDesc02.setText(QStringLiteral("Descrizione senza file"));
        card.lblFile03.setText(QStringLiteral("/schede/tre.jpg"));
        card.lblCartella.setText(QStringLiteral("/vecchia cartella"));
        card.lblCartellaDesc.setText(QStringLiteral("Cartella di una volta"));
    }
};

TEST_F(Attachments, ABlankCardOpensThreeFreeSlots) {
    withDialog([&](TfrmAllegaCartella& d) {
        EXPECT_EQ(d.caption(), QStringLiteral(" Allega file"));
        EXPECT_EQ(d.lblMemory.text(), QStringLiteral("magazzino"));
        for (int i = 0; i < TfrmAllegaCartella::kSlots; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(d.path(i).text(), QString());
            EXPECT_EQ(d.description(i).text(), QString());
            EXPECT_TRUE(d.path(i).readOnly());
            EXPECT_FALSE(d.description(i).readOnly());
            EXPECT_FALSE(d.slot(i).btnApri.enabled());
            EXPECT_TRUE(d.slot(i).btnSfoglia.enabled());
        }
    });
    EXPECT_EQ(desktop.modalCaptions, std::vector<QString>{QStringLiteral(" Allega file")});
}

// The texts a card carries arrive in their slots, and "Apri" is enabled exactly where a
// path arrived: the change handler follows the program's own setting of the box.
TEST_F(Attachments, ACardsAttachmentsArriveInTheirSlots) {
    fillCard();
    card.lblFile02.setText(QStringLiteral("   ")); // blanks only: a free slot
    withDialog([&](TfrmAllegaCartella& d) {
        const struct {
            const char* path;
            const char* desc;
            bool apri;
        } expected[] = {
            {"/schede/uno.pdf", "Scheda tecnica", true},
            {"", "Descrizione senza file", false},
            {"/schede/tre.jpg", "", true},
        };
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(d.path(i).text(), QString::fromUtf8(expected[i].path));
            EXPECT_EQ(d.description(i).text(), QString::fromUtf8(expected[i].desc));
            EXPECT_EQ(d.slot(i).btnApri.enabled(), expected[i].apri);
        }
    });
}

TEST_F(Attachments, ApriFollowsThePathAndClearingKeepsTheDescription) {
    desktop.files = {QStringLiteral("/home/utente/manuale.pdf")};
    withDialog([&](TfrmAllegaCartella& d) {
        d.description(1).setText(QStringLiteral("Manuale d'uso"));
        d.btnSfoglia02Click();
        EXPECT_EQ(d.path(1).text(), QStringLiteral("/home/utente/manuale.pdf"));
        EXPECT_TRUE(d.btnApri02.enabled());
        // Only the chosen slot changes.
        EXPECT_FALSE(d.btnApri01.enabled());
        EXPECT_FALSE(d.btnApri03.enabled());

        d.imgCancella02Click();
        EXPECT_EQ(d.path(1).text(), QString());
        EXPECT_FALSE(d.btnApri02.enabled());
        EXPECT_EQ(d.description(1).text(), QStringLiteral("Manuale d'uso"));

        // Any change counts, including a path of blanks, which is no path.
        d.txtFile02.setText(QStringLiteral("x"));
        EXPECT_TRUE(d.btnApri02.enabled());
        d.txtFile02.setText(QStringLiteral("  "));
        EXPECT_FALSE(d.btnApri02.enabled());
    });
}

// The controls reach their own slot's handlers: clicking the models, not the methods.
TEST_F(Attachments, EachSlotsControlsActOnThatSlot) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QString chosen = QStringLiteral("/tmp/file %1.txt").arg(i + 1);
        desktop.files = {chosen};
        desktop.opened.clear();
        withDialog([&](TfrmAllegaCartella& d) {
            const auto& s = d.slot(i);
            s.btnSfoglia.click();
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(d.path(j).text(), j == i ? chosen : QString()) << j;
            s.btnApri.click();
            EXPECT_EQ(desktop.opened, std::vector<QString>{chosen});
            s.imgCancella.click();
            EXPECT_EQ(d.path(i).text(), QString());
            EXPECT_FALSE(s.btnApri.enabled());
        });
    }
}

// The file dialog's three outcomes: a chosen file replaces the path, Cancel keeps it,
// a failure empties it.
TEST_F(Attachments, TheFileDialogsOutcomeDecidesThePath) {
    enum class Answer { Chosen, Cancel, Fail };
    const struct {
        const char* name;
        const char* before;
        Answer answer;
        const char* after;
    } cases[] = {
        {"chosen_replaces", "/vecchio.txt", Answer::Chosen, "/nuovo file.ods"},
        {"chosen_into_free_slot", "", Answer::Chosen, "/nuovo file.ods"},
        {"cancel_keeps", "/vecchio.txt", Answer::Cancel, "/vecchio.txt"},
        {"cancel_on_free_slot", "", Answer::Cancel, ""},
        {"failure_empties", "/vecchio.txt", Answer::Fail, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.lblFile03.setText(QString::fromUtf8(c.before));
        card.lblDesc03.setText(QStringLiteral("Foto"));
        desktop.files.clear();
        desktop.fileDialogs.clear();
        if (c.answer == Answer::Chosen) desktop.files = {QStringLiteral("/nuovo file.ods")};
        if (c.answer == Answer::Cancel) desktop.files = {std::nullopt};
        withDialog([&](TfrmAllegaCartella& d) {
            d.btnSfoglia03Click();
            EXPECT_EQ(d.txtFile03.text(), QString::fromUtf8(c.after));
            EXPECT_EQ(d.btnApri03.enabled(), *c.after != '\0');
            EXPECT_EQ(d.txtDesc03.text(), QStringLiteral("Foto"));
            EXPECT_TRUE(d.visible());
        });
        ASSERT_EQ(desktop.fileDialogs.size(), 1u);
        EXPECT_EQ(desktop.fileDialogs[0].first, QStringLiteral("Selezionare il file da allegare:"));
        EXPECT_EQ(desktop.fileDialogs[0].second, QStringLiteral("Tutti i file (*.*)"));
        EXPECT_TRUE(desktop.messages.empty());
    }
}

// "Apri" hands over the trimmed path as one target, blanks inside and all, whether or not
// the file exists, and reports nothing.
TEST_F(Attachments, ApriOpensThePathAsOneTarget) {
    card.lblFile01.setText(QStringLiteral("/home/utente/Le mie schede/foto prodotto 1.jpg"));
    withDialog([&](TfrmAllegaCartella& d) {
        d.btnApri01Click();
        // Blanks around a path the program set itself do not reach the desktop either.
        d.txtFile02.setText(QStringLiteral("  /non esiste/più.pdf "));
        d.btnApri02Click();
    });
    EXPECT_EQ(desktop.opened, (std::vector<QString>{
                                  QStringLiteral("/home/utente/Le mie schede/foto prodotto 1.jpg"),
                                  QStringLiteral("/non esiste/più.pdf")}));
    EXPECT_TRUE(desktop.messages.empty());
}

TEST_F(Attachments, ApplyWritesTheTrimmedTextsBackAndCloses) {
    fillCard();
    desktop.files = {QStringLiteral("  /dati/listino 2024.xls  ")};
    withDialog([&](TfrmAllegaCartella& d) {
        d.btnSfoglia02Click();
        d.txtDesc02.setText(QStringLiteral("  Listino prezzi\t"));
        d.imgCancella03Click();
        d.txtDesc03.setText(QStringLiteral("   "));
        d.btnApplica.click();
        EXPECT_FALSE(d.visible());
    });
    EXPECT_EQ(cardTexts(), (QStringList{QStringLiteral("/schede/uno.pdf"),
                                        QStringLiteral("/dati/listino 2024.xls"), QString(),
                                        QStringLiteral("Scheda tecnica"),
                                        QStringLiteral("Listino prezzi"), QString(),
                                        // the reserved folder texts stay as they were
                                        QStringLiteral("/vecchia cartella"),
                                        QStringLiteral("Cartella di una volta")}));
}

// A text that is neither a path nor a web page is not handed to the desktop, and the
// dialog keeps it, with the focus on it, instead of writing it into the card.
TEST_F(Attachments, AnotherSchemeIsNeitherOpenedNorApplied) {
    fillCard();
    const QStringList before = cardTexts();
    const QString refused = QString::fromUtf8(
        "L'allegato \"smb://server/x.desktop\" non è un file di questo computer né un "
        "indirizzo web che inizia con http:// o https://: il programma non lo allega e non lo "
        "apre.");
    withDialog([&](TfrmAllegaCartella& d) {
        d.txtFile02.setText(QStringLiteral("smb://server/x.desktop"));
        d.btnApri02Click();
        d.btnApplica.click();
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.focused(), &d.txtFile02);
    });
    EXPECT_TRUE(desktop.opened.empty());
    EXPECT_EQ(desktop.messages, (std::vector<QString>{refused, refused}));
    EXPECT_EQ(cardTexts(), before);
}

// Only the card window's tag lets the dialog write back; with any other tag nothing
// happens and the dialog stays open.
TEST_F(Attachments, ApplyWritesBackOnlyForTheCardWindowsTag) {
    const struct {
        const char* tag;
        bool writes;
    } cases[] = {
        {"magazzino", true}, {"  magazzino ", true}, {"Magazzino", false}, {"giacenza", false},
        {"", false},         {"magazzino2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        fillCard();
        const QStringList before = cardTexts();
        withDialog([&](TfrmAllegaCartella& d) {
            d.lblMemory.setText(QString::fromUtf8(c.tag));
            d.txtDesc01.setText(QStringLiteral("Nuova descrizione"));
            d.btnApplicaClick();
            EXPECT_EQ(d.visible(), !c.writes);
        });
        EXPECT_EQ(card.lblDesc01.text(), c.writes ? QStringLiteral("Nuova descrizione")
                                                  : QStringLiteral("Scheda tecnica"));
        if (!c.writes) {
            EXPECT_EQ(cardTexts(), before);
        }
    }
}

// "Annulla" after changes leaves the card as it was, and the next opening starts again
// from the card's texts: the dialog keeps nothing between openings.
TEST_F(Attachments, CancelLeavesTheCardUnchanged) {
    fillCard();
    const QStringList before = cardTexts();
    desktop.files = {QStringLiteral("/nuovo.pdf")};
    withDialog([&](TfrmAllegaCartella& d) {
        d.btnSfoglia02Click();
        d.imgCancella01Click();
        d.txtDesc03.setText(QStringLiteral("cambiata"));
        d.btnAnnulla.click();
        EXPECT_FALSE(d.visible());
    });
    EXPECT_EQ(cardTexts(), before);

    withDialog([&](TfrmAllegaCartella& d) {
        EXPECT_EQ(d.path(0).text(), QStringLiteral("/schede/uno.pdf"));
        EXPECT_EQ(d.path(1).text(), QString());
        EXPECT_EQ(d.description(2).text(), QString());
    });
}

TEST_F(Attachments, TabOrderRunsSlotBySlot) {
    TfrmAllegaCartella d(app);
    QStringList order;
    for (const ui::Control* c : d.controls())
        if (c->focusable()) order << c->name();
    EXPECT_EQ(order,
              (QStringList{"txtFile01", "btnSfoglia01", "btnApri01", "txtDesc01", "txtFile02",
                           "btnSfoglia02", "btnApri02", "txtDesc02", "txtFile03", "btnSfoglia03",
                           "btnApri03", "txtDesc03", "btnApplica", "btnAnnulla"}));
}

// The captions the dialog shows come from its models.
TEST_F(Attachments, CaptionsAndInstructions) {
    TfrmAllegaCartella d(app);
    EXPECT_EQ(d.lblPercorso02.text(), QStringLiteral("Percorso 2° file allegato:"));
    EXPECT_EQ(d.lblDescrizione03.text(), QStringLiteral("Descrizione 3° file allegato:"));
    EXPECT_EQ(d.lblIstruzioni02.text(),
              QStringLiteral("Quindi fare clic su Applica e chiudi e poi sul pulsante Salva per "
                             "salvare le modifiche."));
    EXPECT_EQ(d.btnSfoglia01.caption(), QStringLiteral("Sfoglia..."));
    EXPECT_EQ(d.btnApplica.caption(), QStringLiteral("Applica e chiudi"));
    EXPECT_FALSE(d.lblMemory.visible());
}

} // namespace

namespace {

// What an attachment may be: a path of this computer or a web page; any other scheme would
// have the desktop run or fetch something that is no file of the card. Refused, the text is
// neither opened nor written back to the card, and an imported row carrying it is refused.
TEST(AttachmentTargets, LocalPathsAndWebPagesOnly) {
    struct Case {
        const char* text;
        bool allowed;
    };
    const Case cases[] = {
        {"", true},
        {"/home/negozio/fatture/F-12.pdf", true},
        {"fatture/F 12.pdf", true},
        {"C:\\Documenti\\listino.xlsx", true},
        {"file:///home/negozio/listino.pdf", true},
        {"file://localhost/home/negozio/listino.pdf", true},
        {"http://fornitore.example/scheda.html", true},
        {"HTTPS://fornitore.example/scheda.html", true},
        {"javascript:alert(1)", false},
        {"smb://server/condivisa/x.desktop", false},
        {"file://server/condivisa/listino.pdf", false},
        {"ftp://fornitore.example/listino.pdf", false},
        {"mailto:ordini@fornitore.example", false},
    };
    for (const Case& c : cases) {
        const std::optional<QString> refused = card::AttachmentRefusal(QString::fromUtf8(c.text));
        EXPECT_EQ(!refused.has_value(), c.allowed) << c.text;
    }
    EXPECT_EQ(card::AttachmentRefusal("javascript:alert(1)").value_or(QString()),
              QString::fromUtf8("L'allegato \"javascript:alert(1)\" non è un file di questo "
                                "computer né un indirizzo web che inizia con http:// o https://: "
                                "il programma non lo allega e non lo apre."));
}

} // namespace
