/*
 * Drives the card window's commands against a temporary archive and a fake desktop, then checks
 * the boxes, the slot label, the messages and the stored bytes. The slot label lblPosizione links
 * the commands: empty means the card is not stored and Save appends it, a number means Save
 * overwrites that slot. The fake desktop takes its replies before a command runs and records
 * messages, questions and opened addresses, so most tests queue the reply first, clear old records
 * between rounds and then click. Expected archives are built as records and compared byte for
 * byte.
 */
#include "CardWindowFixture.h"

#include "BuildConfig.h"

#include "ExpectedTexts.h"
#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"
#include "archive/Record.h"
#include "card/TfrmGiacenza.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <set>
#include <string>

using archive::Field;
using archive::recordtype;

namespace {

// The card window's messages, typed out as the user reads them.
const QString kDuplicated = QStringLiteral(
    "E' ora possibile apportare le proprie modifiche alla scheda corrente.\n\r\n\rAl termine "
    "premere Salva per inserire la scheda in archivio.");
const QString kNoDuplicate =
    QStringLiteral("Attenzione: la duplicazione di una scheda può avvenire soltanto dopo che "
                   "questa è stata inserita in archivio.");
const QString kSaved =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");
const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");
const QString kNoCode =
    QStringLiteral("Attenzione: per salvare la scheda è necessario indicare il codice articolo.");
const QString kDeleteAsked =
    QStringLiteral("Attenzione: i dati cancellati non potranno essere recuperati.\r\n\r\nSi "
                   "vuole proprio eliminare la scheda corrente?");
const QString kDeleted = QStringLiteral(
    "La cancellazione dei dati è stata completata con successo.\r\n\r\nSarà possibile in "
    "qualsiasi momento utilizzare questa scheda vuota per inserire nuovi dati.");
const QString kNoDelete =
    QStringLiteral("Attenzione: la cancellazione può essere applicata soltanto ad una scheda già "
                   "registrata in archivio.");
const QString kBadPrice =
    QStringLiteral("Attenzione: valori non validi.\r\n\r\nInserire correttamente il prezzo e "
                   "l'aliquota IVA prima di premere il pulsante Calcola.");
const QString kNoBrand =
    QStringLiteral("Attenzione: per poter effettuare una ricerca sul Web è necessario compilare "
                   "il campo relativo alla marca dell'articolo.");

// The record a card holding only a code (and a brand) becomes when saved: the numeric
// boxes left empty by loading get their zero texts and the two calculations.
recordtype Saved(const QString& code, const QString& marca = {}) {
    recordtype r;
    r.set(Field::varCodice, code);
    r.set(Field::varMarca, marca);
    // Quantities and the VAT rate have a plain 0 as their zero text, while the money fields below
    // carry two decimals. The comparison is of bytes, so 0 in place of 0,00 would already make a
    // test fail.
    for (Field f : {Field::varGiacenza, Field::varSottoscorta, Field::varPercIva})
        r.set(f, QStringLiteral("0"));
    for (Field f : {Field::varCosto, Field::varValore, Field::varPrezzo, Field::varPrezzo_con_Iva})
        r.set(f, QStringLiteral("0,00"));
    return r;
}

// Lays the records end to end in slot order with nothing before or between them, so slot n starts
// at (n - 1) * kRecordSize. Comparing this with the whole archive also shows a write that landed
// in a neighbouring card or left extra bytes at the end.
QByteArray Bytes(const std::vector<recordtype>& cards) {
    QByteArray b;
    for (const recordtype& c : cards)
        b.append(reinterpret_cast<const char*>(c.data()), archive::kRecordSize);
    return b;
}

// These are situations rather than handlers: Save and SaveWithoutCode click the same command with
// a different code in the box, and DeleteYes and DeleteNo the same command with a different reply
// queued.
enum class Cmd { New, Duplicate, Save, SaveWithoutCode, DeleteYes, DeleteNo };

// One row of the command table. A null message means that the command must show none at all;
// otherwise it is a key that MessageText turns into the full text.
struct StateRow {
    const char* name;
    Cmd command;
    bool stored;       // the card shown is slot 3 (else not stored)
    const char* after; // lblPosizione afterwards
    const char* message;
    // What the archive holds afterwards: slot 3 replaced, a fifth card, or unchanged.
    enum { Untouched, Slot3Saved, Appended, Slot3Blank } archive;
};

// The name becomes part of the test's name, so it has to be unique and made only of letters,
// digits and underscores, as GoogleTest requires.
const StateRow kStates[] = {
    {"new_stored", Cmd::New, true, "", nullptr, StateRow::Untouched},
    {"duplicate_stored", Cmd::Duplicate, true, "", "duplicated", StateRow::Untouched},
    {"duplicate_unstored", Cmd::Duplicate, false, "", "noduplicate", StateRow::Untouched},
    {"save_stored", Cmd::Save, true, "3", "saved", StateRow::Slot3Saved},
    {"save_unstored", Cmd::Save, false, "5", "inserted", StateRow::Appended},
    {"save_without_code", Cmd::SaveWithoutCode, true, "3", "nocode", StateRow::Untouched},
    {"delete_yes", Cmd::DeleteYes, true, "3", "deleted", StateRow::Slot3Blank},
    {"delete_no", Cmd::DeleteNo, true, "3", nullptr, StateRow::Untouched},
    {"delete_unstored", Cmd::DeleteYes, false, "", "nodelete", StateRow::Untouched},
};

// An unknown key gives an empty text, which equals none of the messages above, so a misspelt key
// in the table fails its row instead of passing unnoticed.
QString MessageText(const char* key) {
    const std::pair<const char*, QString> texts[] = {
        {"duplicated", kDuplicated}, {"noduplicate", kNoDuplicate}, {"saved", kSaved},
        {"inserted", kInserted},     {"nocode", kNoCode},           {"deleted", kDeleted},
        {"nodelete", kNoDelete},
    };
    for (const auto& [k, t] : texts)
        if (QLatin1String(key) == QLatin1String(k)) return t;
    return {};
}

class CardStates : public CardWindowTest, public ::testing::WithParamInterface<StateRow> {};

// Each row starts from cards A to D, with either slot 3 loaded or an unstored card given the code
// C. Both ways the code shown is C, so one expected record, Saved("C", "NUOVA"), serves the
// overwritten slot 3 and the appended slot 5 alike.
TEST_P(CardStates, SlotNumberArchiveAndMessageFollowTheTable) {
    const StateRow& row = GetParam();
    const std::vector<recordtype> cards{CardWithCode("A"), CardWithCode("B"), CardWithCode("C"),
                                        CardWithCode("D")};
    folder.writeCards(cards);
    if (row.stored)
        ASSERT_EQ(card.showSlot(3), TfrmMagazzino::SlotResult::Loaded);
    else
        card.txtCodice.setText("C");
    // The edit is made before every command, so the rows marked Untouched prove that typed text
    // did not slip into the archive. The blanks around it must be gone from the stored record,
    // although the box still shows them after a save.
    card.txtMarca.setText("  NUOVA  ");
    if (row.command == Cmd::SaveWithoutCode) card.txtCodice.setText("   ");
    // Here answers feeds the yes/no question of the delete command. The question about unsaved
    // changes has three outcomes and takes its reply from desktop.replies instead.
    desktop.answers = {row.command != Cmd::DeleteNo};

    switch (row.command) {
    case Cmd::New:
        card.cmdNuovoClick();
        break;
    case Cmd::Duplicate:
        card.cmdDuplicaClick();
        break;
    case Cmd::Save:
    case Cmd::SaveWithoutCode:
        card.cmdSalvaClick();
        break;
    case Cmd::DeleteYes:
    case Cmd::DeleteNo:
        card.cmdEliminaClick();
        break;
    }

    EXPECT_EQ(card.lblPosizione.text(), QString::fromLatin1(row.after));
    if (row.message) {
        ASSERT_FALSE(desktop.messages.empty());
        EXPECT_EQ(desktop.messages.back(), MessageText(row.message));
    } else {
        EXPECT_TRUE(desktop.messages.empty());
    }
    std::vector<recordtype> expected = cards;
    switch (row.archive) {
    case StateRow::Untouched:
        break;
    case StateRow::Slot3Saved:
        // Slots count from 1 and the vector from 0, so index 2 is slot 3.
        expected[2] = Saved("C", "NUOVA");
        break;
    case StateRow::Appended:
        expected.push_back(Saved("C", "NUOVA"));
        break;
    case StateRow::Slot3Blank:
        expected[2] = recordtype::blankCard();
        break;
    }
    EXPECT_EQ(folder.readArchive(), Bytes(expected));
    // The window is not reloaded after a save: the box keeps what was typed.
    if (row.command == Cmd::Save) {
        EXPECT_EQ(card.txtMarca.text(), "  NUOVA  ");
    }
}

INSTANTIATE_TEST_SUITE_P(Card, CardStates, ::testing::ValuesIn(kStates),
                         [](const auto& test) { return std::string(test.param.name); });

// The first save has to put the new slot number, 5, into the label, because the second save
// decides from it between overwriting and appending. If the label stayed empty, the second save
// would append again and the archive would hold six records.
TEST_F(CardWindowTest, SavingANewCardTwiceAppendsOnceThenOverwrites) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B"), CardWithCode("C"), CardWithCode("D")});
    card.txtCodice.setText("E");
    card.cmdSalvaClick();
    EXPECT_EQ(card.lblPosizione.text(), "5");
    card.txtNote.setText("seconda volta");
    card.cmdSalvaClick();
    EXPECT_EQ(card.lblPosizione.text(), "5");
    ASSERT_EQ(desktop.messages.size(), 2u);
    EXPECT_EQ(desktop.messages[0], kInserted);
    EXPECT_EQ(desktop.messages[1], kSaved);
    EXPECT_EQ(folder.readArchive().size(), 5 * archive::kRecordSize);
}

// The quantities are normalised before the calculations use them: 0012 becomes 12 and 12 x 2,50
// gives 30,00, while 10,00 plus 22 per cent gives 12,20. The same texts must then stand both in
// the boxes and in the stored record.
TEST_F(CardWindowTest, SaveNormalisesQuantitiesAndComputesValueAndPrice) {
    card.txtCodice.setText("VT-1");
    card.txtGiacenza.setText("0012");   // pasted, never left
    card.txtSottoscorta.setText("2,5"); // a half goes up
    card.txtCosto.setText("2,50");
    card.txtPrezzo.setText("10,00");
    card.txtPercIva.setText("22");
    card.txtValore.setText("");
    card.cmdSalvaClick();
    EXPECT_EQ(card.txtGiacenza.text(), "12");
    EXPECT_EQ(card.txtSottoscorta.text(), "3");
    EXPECT_EQ(card.txtValore.text(), "30,00");
    EXPECT_EQ(card.txtPrezzo_con_Iva.text(), "12,20");

    // The archive did not exist before this save, so the first record read is the card just
    // written.
    archive::ArchiveFile file(folder.archivePath());
    file.open();
    recordtype r;
    file.read(r);
    EXPECT_EQ(r.get(Field::varGiacenza), "12");
    EXPECT_EQ(r.get(Field::varSottoscorta), "3");
    EXPECT_EQ(r.get(Field::varValore), "30,00");
    EXPECT_EQ(r.get(Field::varPrezzo_con_Iva), "12,20");
}

// A number Save cannot read is not replaced by zero and stored: Save names the box, puts
// the focus in it and writes nothing, and every box keeps what was typed.
TEST_F(CardWindowTest, SaveRefusesANumberItCannotRead) {
    // The rows refer to the window's own boxes, so the loop can compare addresses to tell which
    // box holds the bad text and which ones must have been left alone.
    const struct {
        ui::Edit& box;
        const char* typed;
        const char* message;
    } rows[] = {
        {card.txtCosto, "0,,12", "Il valore del campo Costo non è un numero valido."},
        {card.txtGiacenza, "1,2,3", "Il valore del campo Giacenza non è un numero valido."},
        {card.txtPrezzo, "12,,5", "Il valore del campo Prezzo senza IVA non è un numero valido."},
        {card.txtPercIva, "ab", "Il valore del campo Perc. IVA non è un numero valido."},
        {card.txtPrezzo_con_Iva, "1,,0",
         "Il valore del campo Prezzo con IVA non è un numero valido."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        // Starts each row from a new card, since a bad number left over from the previous row
        // could be the one Save complains about. The messages are cleared afterwards, so that only
        // those of the save are counted.
        card.cmdNuovoClick();
        desktop.messages.clear();
        card.txtCodice.setText("VT-1");
        // The 40 and the empty price are markers. A save that filled in zero texts before checking
        // all the numbers would turn the empty price into 0,00 even though it then refused the
        // card.
        card.txtGiacenza.setText("40");
        card.txtPrezzo.setText("");
        r.box.setText(QString::fromUtf8(r.typed));
        // Puts the focus in a box that no row tests, so finding it in the bad box afterwards
        // proves that Save moved it there.
        card.setFocus(card.txtNote);
        card.cmdSalvaClick();
        EXPECT_EQ(desktop.messages, std::vector<QString>{QString::fromUtf8(r.message)});
        EXPECT_TRUE(card.hasFocus(r.box));
        EXPECT_EQ(r.box.text(), QString::fromUtf8(r.typed));
        if (&r.box != &card.txtGiacenza) {
            EXPECT_EQ(card.txtGiacenza.text(), "40");
        }
        EXPECT_EQ(card.txtPrezzo.text(), &r.box == &card.txtPrezzo ? "12,,5" : "");
        EXPECT_EQ(card.lblPosizione.text(), "");
        // No archive has been written in this test, so a refused save must not even create an
        // empty one.
        EXPECT_FALSE(folder.archiveExists());
    }
    // The value box is only worked out, never read: what stands there is replaced.
    card.cmdNuovoClick();
    desktop.messages.clear();
    card.txtCodice.setText("VT-2");
    card.txtValore.setText("1,,2");
    card.cmdSalvaClick();
    EXPECT_EQ(desktop.messages, std::vector<QString>{kInserted});
    EXPECT_EQ(card.txtValore.text(), "0,00");
}

// Leaving a card whose boxes were changed asks first: Yes saves as Save does (its message
// too) and goes on, No drops the edits and goes on, Cancel stays on the card as it is.
TEST_F(CardWindowTest, LeavingAModifiedCardAsksWhetherToSaveIt) {
    // One way of leaving the card, with the check that tells whether it was really left. The
    // archive holds two cards and the round starts on slot 1, so Avanti and Ultimo both arrive at
    // slot 2.
    struct Leave {
        const char* name;
        std::function<void()> run;
        std::function<bool()> left;
    };
    const Leave leaves[] = {
        {"Avanti", [&] { card.cmdAvantiClick(); }, [&] { return card.lblPosizione.text() == "2"; }},
        {"Ultimo", [&] { card.cmdUltimoClick(); }, [&] { return card.lblPosizione.text() == "2"; }},
        {"Nuovo", [&] { card.cmdNuovoClick(); },
         [&] { return card.lblPosizione.text().isEmpty(); }},
        {"Esci", [&] { card.cmdEsciClick(); }, [&] { return !card.visible(); }},
    };
    const struct {
        ui::Answer answer;
        const char* stored; // the brand of slot 1 afterwards
        bool left;
    } answers[] = {
        {ui::Answer::Yes, "Bosch", true},
        {ui::Answer::No, "", true},
        {ui::Answer::Cancel, "", false},
    };
    for (const Leave& l : leaves)
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(l.name) + " " + std::to_string(int(a.answer)));
            // Written anew for each round, because a Yes stores the brand in slot 1 and the next
            // round expects to find it empty there. The window is shown again as well, since Esci
            // may have closed it.
            folder.writeCards({CardWithCode("A"), CardWithCode("B")});
            card.show();
            card.cmdPrimoClick();
            ASSERT_EQ(card.lblPosizione.text(), "1");
            card.txtMarca.setText("Bosch");
            desktop.messages.clear();
            // Cleared only at this point: a round that ended with Cancel leaves the card modified,
            // so going back to slot 1 for the next round may itself have asked. The reply is
            // queued after that for the same reason, so that the command under test is the one to
            // use it.
            desktop.asked.clear();
            desktop.replies = {a.answer};
            l.run();
            EXPECT_EQ(desktop.asked, std::vector<QString>{QStringLiteral(
                                         "La scheda corrente è stata modificata. Salvare le "
                                         "modifiche?")});
            EXPECT_EQ(l.left(), a.left);
            EXPECT_EQ(desktop.messages, a.answer == ui::Answer::Yes ? std::vector<QString>{kSaved}
                                                                    : std::vector<QString>{});
            archive::ArchiveFile file(folder.archivePath());
            file.open();
            recordtype r;
            file.read(r);
            EXPECT_EQ(archive::Trim(r.get(Field::varMarca)), a.stored);
            if (!a.left) {
                EXPECT_EQ(card.txtMarca.text(), "Bosch");
            }
        }
}

// Nothing is asked when nothing changed: a card just loaded, blanked, saved or deleted,
// numbers only rewritten in their own form, or blanks around a text. A Yes whose save is
// refused keeps the card.
TEST_F(CardWindowTest, LeavingAnUnchangedCardAsksNothing) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    card.cmdNuovoClick();
    card.txtCosto.setText("0"); // a blank card's 0,00 typed as 0
    card.txtGiacenza.setText("");
    card.cmdAvantiClick();
    // Adding a zero changes the text but not the number: 0,00 becomes 0,000 and an empty box
    // becomes 0, both still zero. The comparison must therefore be made on values and trimmed
    // texts, not on the characters typed.
    card.txtCosto.setText(" " + card.txtCosto.text() + "0 ");
    card.txtMarca.setText(card.txtMarca.text() + "  ");
    card.cmdAvantiClick();
    EXPECT_EQ(card.lblPosizione.text(), "2");
    // This is a real change, but the save that follows makes it the stored state, so Indietro must
    // not ask. The deletion after it does the same for the blanked card that Ultimo leaves.
    card.txtNote.setText("nuova nota");
    card.cmdSalvaClick();
    card.cmdIndietroClick();
    desktop.answers = {true};
    card.cmdEliminaClick();
    card.cmdUltimoClick();
    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_TRUE(desktop.asked.empty());

    // The attachments are part of the card; Yes on a card without a code stays on it.
    card.cmdNuovoClick();
    // The label is set directly, without the attachments dialog, and no box is touched. The
    // question must still come, which shows that the comparison covers the attachment labels too.
    card.lblFile01.setText("/tmp/foto.jpg");
    desktop.messages.clear();
    desktop.replies = {ui::Answer::Yes};
    card.cmdPrimoClick();
    EXPECT_EQ(desktop.asked.size(), 1u);
    EXPECT_EQ(desktop.messages, std::vector<QString>{kNoCode});
    EXPECT_EQ(card.lblPosizione.text(), "");
    EXPECT_EQ(card.lblFile01.text(), "/tmp/foto.jpg");
}

// Save returns what it came to and the slot it wrote, so an import or a stock command
// never reads them back from the window's labels or messages.
TEST_F(CardWindowTest, SaveReturnsItsOutcomeAndTheSlotWritten) {
    using Kind = TfrmMagazzino::SaveOutcome::Kind;
    // Refused means that the card itself was not acceptable, ArchiveFailed that the slot could not
    // be written; both report slot 0. The steps run in order on one window, and the second depends
    // on the slot number 5 that the first left in the label.
    folder.writeCards({CardWithCode("A"), CardWithCode("B"), CardWithCode("C"), CardWithCode("D")});
    struct Step {
        const char* name;
        const char* code;
        const char* slotShown; // nullptr: as the previous step left it
        const char* stock;
        Kind kind;
        qint64 slot;
    };
    const Step steps[] = {
        {"new card appended", "E", "", "", Kind::Inserted, 5},
        {"the same card saved again", "E", nullptr, "", Kind::Saved, 5},
        {"no code", "  ", "2", "3", Kind::Refused, 0},
        {"stock not a number", "B2", "2", "tre", Kind::Refused, 0},
        {"slot past the end", "Z", "9", "1", Kind::ArchiveFailed, 0},
        {"damaged slot number", "Z", "x2", "1", Kind::ArchiveFailed, 0},
    };
    for (const Step& s : steps) {
        card.txtCodice.setText(QString::fromUtf8(s.code));
        // The save takes its target from this label, so the rows steer it by writing there: empty
        // appends, 5 overwrites, and 9 fails because the archive holds five cards by then.
        if (s.slotShown) card.lblPosizione.setText(QString::fromUtf8(s.slotShown));
        card.txtGiacenza.setText(QString::fromUtf8(s.stock));
        const TfrmMagazzino::SaveOutcome outcome = card.save();
        EXPECT_EQ(outcome.kind, s.kind) << s.name;
        EXPECT_EQ(outcome.slot, s.slot) << s.name;
    }
    // Four cards plus the one appended by the first step: neither saving it again nor any of the
    // four failing steps may add a record.
    EXPECT_EQ(folder.readArchive().size(), 5 * archive::kRecordSize);
}

TEST_F(CardWindowTest, FailedSavesWriteNothingAndSayWhy) {
    folder.writeCards({CardWithCode("A"), CardWithCode("B")});
    const QByteArray before = folder.readArchive();
    struct Row {
        const char* slot;
        const char* stock;
    };
    // A damaged slot number, a slot past the end. (A stock that is not a number is refused
    // before the archive is opened, with its own message.)
    for (const Row& r : {Row{"x2", "1"}, Row{"9", "1"}, Row{"0", "1"}}) {
        desktop.messages.clear();
        card.txtCodice.setText("Z");
        card.lblPosizione.setText(QString::fromLatin1(r.slot));
        card.txtGiacenza.setText(QString::fromLatin1(r.stock));
        card.cmdSalvaClick();
        ASSERT_EQ(desktop.messages.size(), 1u) << r.slot;
        EXPECT_EQ(desktop.messages[0], kExpectedAccessMessage);
        EXPECT_EQ(folder.readArchive(), before) << r.slot;
    }
}

TEST_F(CardWindowTest, DeleteBlanksTheSlotAndTheBlankCardCanBeSavedAgain) {
    // The card gets a brand, an attachment and a reserved folder text, so the checks can show that
    // deleting clears the labels as well as the boxes.
    recordtype full = Saved("B", "Marca");
    full.set(Field::varFile01, "/home/anna/foto.jpg");
    full.set(Field::varCartella, "riservato");
    folder.writeCards({CardWithCode("A"), full, CardWithCode("C")});
    card.showSlot(2);
    card.cmdEliminaClick();
    ASSERT_EQ(desktop.questions.size(), 1u);
    EXPECT_EQ(desktop.questions[0], kDeleteAsked);
    EXPECT_EQ(card.lblPosizione.text(), "2");
    EXPECT_EQ(card.txtCodice.text(), "SCHEDA VUOTA");
    EXPECT_EQ(card.txtNote.text(), "Scheda disponibile per registrare nuovi dati.");
    EXPECT_EQ(card.txtCosto.text(), "0,00");
    EXPECT_EQ(card.txtPercIva.text(), "0");
    EXPECT_EQ(card.txtMarca.text(), "");
    EXPECT_EQ(card.lblFile01.text(), "");
    EXPECT_EQ(card.lblCartella.text(), "");
    EXPECT_TRUE(card.hasFocus(card.txtCodice));

    // Deleting blanks the record in place and does not close the gap, so C keeps slot 3 and is
    // still the next card after slot 2. Saving the blank card as shown must give back the same
    // bytes, so what the window displays has to agree with blankCard() field by field.
    const QByteArray blanked = folder.readArchive();
    EXPECT_EQ(blanked, Bytes({CardWithCode("A"), recordtype::blankCard(), CardWithCode("C")}));
    card.cmdSalvaClick(); // the blank card shown, unchanged
    EXPECT_EQ(folder.readArchive(), blanked);
    card.cmdAvantiClick();
    EXPECT_EQ(card.txtCodice.text(), "C");
}

TEST_F(CardWindowTest, DeleteReportsAnUnreachableArchive) {
    folder.writeCards({CardWithCode("A")});
    card.showSlot(1);
    QFile::remove(folder.archivePath());
    // A folder now stands under the archive's name, so it cannot be opened as a file nor created
    // afresh. The card on screen must survive the failure, slot number included.
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.pro"));
    card.cmdEliminaClick();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0], kExpectedAccessMessage);
    EXPECT_EQ(card.txtCodice.text(), "A");
    EXPECT_EQ(card.lblPosizione.text(), "1");
}

TEST_F(CardWindowTest, DuplicateKeepsEveryTextAndTheNextSaveAppends) {
    // The source record already holds the zero texts that a save fills in. With a card holding
    // only a code, the saved copy would gain them and could not equal its original.
    recordtype r = Saved("C", "Marca");
    r.set(Field::varFile02, "/srv/schede/c.pdf");
    r.set(Field::varCartellaDesc, "riservato");
    folder.writeCards(
        {CardWithCode("A"), CardWithCode("B"), r, CardWithCode("D"), CardWithCode("E")});
    card.showSlot(3);
    card.cmdDuplicaClick();
    EXPECT_EQ(card.lblPosizione.text(), "");
    EXPECT_TRUE(card.hasFocus(card.txtCodice));
    card.cmdSalvaClick();
    EXPECT_EQ(card.lblPosizione.text(), "6");
    const QByteArray bytes = folder.readArchive();
    // The sixth record, at offset 5 * kRecordSize, must equal the third, at 2 * kRecordSize.
    // Without a length, mid() takes everything to the end, so the comparison also fails if
    // something follows the copy.
    EXPECT_EQ(bytes.mid(5 * archive::kRecordSize),
              bytes.mid(2 * archive::kRecordSize, archive::kRecordSize));
}

TEST_F(CardWindowTest, DuplicateWithoutArchiveCreatesItAndStillClearsTheSlot) {
    // The label claims a stored card although there is no archive. The duplication goes by the
    // label, and opening the archive creates the file.
    card.lblPosizione.setText("2");
    card.cmdDuplicaClick();
    EXPECT_TRUE(folder.archiveExists());
    EXPECT_EQ(card.lblPosizione.text(), "");
    EXPECT_EQ(desktop.messages.back(), kDuplicated);
}

TEST_F(CardWindowTest, ValueAndPriceWithVat) {
    struct Row {
        const char* costo;
        const char* giacenza;
        const char* valore;
        const char* prezzo;
        const char* iva;
        const char* conIva;
    };
    // Results are rounded to two decimals with a half going up: 9,99 plus 22 per cent is 12,1878
    // and gives 12,19, and 0,125 x 1 gives 0,13. Empty boxes count as zero without any message, a
    // negative stock gives a negative value, and a price in exponent form keeps it, with the
    // decimals added behind.
    const Row rows[] = {
        {"2,50", "3", "7,50", "10,00", "22", "12,20"},
        {"0,99", "100", "99,00", "9,99", "22", "12,19"},
        {"2,50", "-2", "-5,00", "100", "0", "100,00"},
        {"", "5", "0,00", "", "", "0,00"},
        {"0,125", "1", "0,13", "1E15", "0", "1E15,00"},
    };
    for (const Row& r : rows) {
        card.txtCosto.setText(QString::fromLatin1(r.costo));
        card.txtGiacenza.setText(QString::fromLatin1(r.giacenza));
        card.txtPrezzo.setText(QString::fromLatin1(r.prezzo));
        card.txtPercIva.setText(QString::fromLatin1(r.iva));
        card.btnValore.click();
        card.btnCalcola.click();
        EXPECT_EQ(card.txtValore.text(), QString::fromLatin1(r.valore))
            << r.costo << " x " << r.giacenza;
        EXPECT_EQ(card.txtPrezzo_con_Iva.text(), QString::fromLatin1(r.conIva))
            << r.prezzo << " @ " << r.iva;
    }
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(card.txtCosto.text(), "0,125"); // the inputs are read, not rewritten
}

// The two buttons fail differently. The value button resets cost, stock and value without a word,
// even the readable stock of 7; the price button resets its three boxes, shows a message and moves
// the focus to the price with VAT.
TEST_F(CardWindowTest, CalculationsFailIntoTheirZeroStates) {
    card.txtCosto.setText("1,2,3");
    card.txtGiacenza.setText("7");
    card.txtValore.setText("55,00");
    card.btnValore.click();
    EXPECT_EQ(card.txtCosto.text(), "0,00");
    EXPECT_EQ(card.txtGiacenza.text(), "0");
    EXPECT_EQ(card.txtValore.text(), "0,00");
    EXPECT_TRUE(desktop.messages.empty());

    for (const char* bad : {"prezzo", "iva", "conIva"}) {
        desktop.messages.clear();
        card.setFocus(card.txtCodice);
        card.txtPrezzo.setText(QLatin1String(bad) == QLatin1String("prezzo") ? "abc" : "10");
        card.txtPercIva.setText(QLatin1String(bad) == QLatin1String("iva") ? "x" : "22");
        // The price with VAT is the result of the calculation, yet an unreadable text in it is
        // refused just like a bad price or rate.
        card.txtPrezzo_con_Iva.setText(QLatin1String(bad) == QLatin1String("conIva") ? "?" : "1");
        card.btnCalcola.click();
        ASSERT_EQ(desktop.messages.size(), 1u) << bad;
        EXPECT_EQ(desktop.messages[0], kBadPrice);
        EXPECT_EQ(card.txtPrezzo.text(), "0,00");
        EXPECT_EQ(card.txtPercIva.text(), "0");
        EXPECT_EQ(card.txtPrezzo_con_Iva.text(), "0,00");
        EXPECT_TRUE(card.hasFocus(card.txtPrezzo_con_Iva)) << bad;
    }
}

// Plays the stock dialog: the callback gets it while it is open.
void PlayStock(FakeDesktop& desktop, std::function<void(TfrmGiacenza&)> play) {
    // The callback is copied into the lambda because it runs later, when a stock button opens the
    // dialog. The cast to a reference throws if some other form is shown, so a wrong dialog cannot
    // pass unnoticed. The callback stays set until the next call replaces it.
    desktop.onModal = [play](ui::Form& f) { play(dynamic_cast<TfrmGiacenza&>(f)); };
}

TEST_F(CardWindowTest, StockDialogAddsSubtractsAndCancels) {
    card.txtGiacenza.setText("3");
    PlayStock(desktop, [](TfrmGiacenza& d) {
        EXPECT_EQ(d.lblAggiunta.text(), QStringLiteral("Quantità da sottrarre:"));
        EXPECT_EQ(d.txtGiacenza.text(), "3");
        EXPECT_EQ(d.txtAggiunta.text(), "0");
        d.txtAggiunta.setText("5");
        d.btnAggiorna.click();
    });
    // Subtracting 5 from 3 gives -2: the stock may go below zero and is not held at 0.
    card.btnSottrai.click();
    EXPECT_EQ(card.txtGiacenza.text(), "-2");

    PlayStock(desktop, [](TfrmGiacenza& d) {
        EXPECT_EQ(d.txtGiacenza.text(), "-2"); // a fresh dialog from the card's stock
        EXPECT_EQ(d.txtAggiunta.text(), "0");
        d.txtAggiunta.setText("10");
        // This button only works out the total inside the dialog, here -2 + 10 = 8. Closing with
        // btnChiudi then drops it, so the card stays at -2; it is btnAggiorna that carries a
        // result back.
        d.btnTotale.click();
        EXPECT_EQ(d.txtTotale.text(), "8");
        d.btnChiudi.click();
    });
    card.btnAggiungi.click();
    EXPECT_EQ(card.txtGiacenza.text(), "-2");

    // 007 typed into the dialog's stock becomes 7 when left; adding 0 normalises.
    PlayStock(desktop, [](TfrmGiacenza& d) {
        // The box has to hold the focus first, because the text is rewritten when the focus leaves
        // it.
        d.setFocus(d.txtGiacenza);
        d.txtGiacenza.setText("007");
        d.setFocus(d.txtAggiunta);
        EXPECT_EQ(d.txtGiacenza.text(), "7");
        d.btnAggiorna.click();
    });
    card.btnAggiungi.click();
    EXPECT_EQ(card.txtGiacenza.text(), "7");
    EXPECT_EQ(desktop.modalCaptions, std::vector<QString>(3, " Aggiornamento giacenza"));
}

// Both operands fall back to zero, the blank stock on opening and 1,2,3 on updating, so 0 + 0 is
// written back and replaces the blanks in the card's box.
TEST_F(CardWindowTest, StockDialogTurnsUnreadableQuantitiesIntoZero) {
    card.txtGiacenza.setText("  ");
    PlayStock(desktop, [](TfrmGiacenza& d) {
        EXPECT_EQ(d.txtGiacenza.text(), "0"); // a blank stock starts from 0
        d.txtAggiunta.setText("1,2,3");
        d.btnAggiorna.click();
    });
    card.btnAggiungi.click();
    EXPECT_EQ(card.txtGiacenza.text(), "0");
}

TEST_F(CardWindowTest, StockDialogKeysFollowTheQuantityRules) {
    TfrmGiacenza d(app);
    d.show();
    // The handlers take key and character by reference and refuse a character by emptying it. The
    // same variable serves both Enter presses, so the first handler must leave the key in it for
    // the second to move the focus on.
    ui::Key enter = ui::keys::Enter;
    QChar none;
    d.setFocus(d.txtGiacenza);
    d.txtGiacenzaKeyDown(enter, none);
    EXPECT_TRUE(d.hasFocus(d.txtAggiunta));
    d.txtAggiuntaKeyDown(enter, none);
    EXPECT_TRUE(d.hasFocus(d.btnTotale));

    ui::Key key = 0;
    QChar comma(',');
    d.txtAggiuntaKeyDown(key, comma);
    EXPECT_TRUE(key == 0 && comma.isNull()); // digits only
    // Sixteen digits may stand (no cut on leaving); the next key empties the box first.
    d.txtAggiunta.setText(QString(16, '9'));
    d.txtAggiuntaExit();
    // The replacement covers all sixteen nines, so the expected text is simply 1E16: leaving the
    // box rounds 9999999999999999 up to that power of ten.
    EXPECT_EQ(d.txtAggiunta.text(), QString(16, '9').replace(0, 16, "1E16"));
    d.txtAggiunta.setText(QString(16, '1'));
    ui::Key one = '1';
    QChar c1('1');
    // The handler is called directly, so no keystroke follows to type the 1, and the empty text
    // seen here is the box as the handler left it.
    d.txtAggiuntaKeyDown(one, c1);
    EXPECT_EQ(d.txtAggiunta.text(), "");
}

TEST_F(CardWindowTest, WebSearchNeedsABrandAndEncodesTheQueryValue) {
    card.txtMarca.setText("   ");
    card.cmdWebClick();
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0], kNoBrand);
    EXPECT_TRUE(card.hasFocus(card.txtMarca));
    EXPECT_TRUE(desktop.opened.empty());

    struct Row {
        const char* marca;
        const char* modello;
        const char* query;
    };
    // Brand and model are trimmed and joined by one blank, which stays as %20 even when the model
    // is empty. Characters with a meaning in an address are encoded, since a bare & or # would end
    // the query value early. Accented letters go out as their UTF-8 bytes, so ü becomes %C3%BC,
    // while ~._- pass unchanged.
    const Row rows[] = {
        {"Bosch", "", "Bosch%20"},
        {" Bosch ", " GSR 12V ", "Bosch%20GSR%2012V"},
        {"A&B", "x#1+2%", "A%26B%20x%231%2B2%25"},
        {"Würth", "àèìòù", "W%C3%BCrth%20%C3%A0%C3%A8%C3%AC%C3%B2%C3%B9"},
        {"a=b?c/d", "~._-", "a%3Db%3Fc%2Fd%20~._-"},
    };
    for (const Row& r : rows) {
        card.txtMarca.setText(QString::fromUtf8(r.marca));
        card.txtModello.setText(QString::fromUtf8(r.modello));
        card.cmdWebClick();
        ASSERT_FALSE(desktop.opened.empty());
        EXPECT_EQ(desktop.opened.back(),
                  QStringLiteral("https://") + QString::fromUtf8(buildconfig::kSearchHost) +
                      QStringLiteral("/search?q=") + QString::fromLatin1(r.query));
    }
    // The one message is still that of the missing brand: none of the searches showed another.
    EXPECT_EQ(desktop.messages.size(), 1u);
}

TEST_F(CardWindowTest, StatusLineHintsAndTheSurfacesThatEmptyIt) {
    EXPECT_EQ(card.panInfo.text(), "Pronto per archiviare una nuova scheda...");
    const std::pair<ui::PointerEvents*, const char*> hints[] = {
        {&card.cmdNuovo, "Prepara la schermata per la registrazione di una nuova scheda."},
        {&card.cmdSalva, "Salva la scheda corrente in archivio."},
        {&card.cmdImporta, "Importa le schede da un foglio di calcolo (.xlsx, .ods o .csv)."},
        {&card.cmdWeb,
         "Cerca sul Web, tramite Google, informazioni relative all'articolo corrente."},
        {&card.cmdUltimo, "Visualizza l'ultima scheda in archivio."},
        {&card.btnSottrai, "Aggiorna la giacenza sottraendo una certa quantità."},
        {&card.btnMovimenti, "Visualizza i movimenti di magazzino della scheda corrente."},
        {&card.btnCalcola,
         "Calcola il prezzo IVA inclusa dell'articolo corrente in base all'aliquota indicata."},
    };
    for (const auto& [control, text] : hints) {
        control->mouseMove();
        EXPECT_EQ(card.panInfo.text(), QString::fromUtf8(text));
    }
    // Every command of the window has a hint of its own, the labels' included.
    std::set<QString> seen;
    // The set keeps each text once, so two controls sharing a hint would lower the count and fail
    // the check below. A new command with its own hint means raising the number.
    for (ui::Control* c : card.controls())
        if (!card.hint(*c).isEmpty()) seen.insert(card.hint(*c));
    EXPECT_EQ(seen.size(), 23u);
    EXPECT_EQ(card.hint(card.txtCodice), "");

    card.lblPosizione.mouseMove();
    EXPECT_EQ(card.panInfo.text(), "");
    // Fills the line again, because it is already empty here and the next check would otherwise
    // pass without the window's own handler doing anything.
    card.cmdSalva.mouseMove();
    card.onMouseMove(); // the window's surfaces
    EXPECT_EQ(card.panInfo.text(), "");
    // The line keeps its last text when the window is shown again.
    card.cmdEsci.mouseMove();
    card.close();
    card.show();
    EXPECT_EQ(card.panInfo.text(), "Esci da questa schermata di lavoro.");
}

} // namespace
