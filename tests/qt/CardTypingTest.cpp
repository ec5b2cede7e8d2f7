// The card window as a shopkeeper types into it, on real widgets offscreen: every box
// reached by Enter, Tab or the program has its text selected, so typing replaces it; the
// keypad's decimal key; and what the window shows in full (slot number, amounts, hints,
// captions, the files of the attachments' file dialog).

#include "CardWindowBinding.h"
#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"
#include "card/TfrmAllegaCartella.h"
#include "qt/QtDesktop.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPushButton>

namespace {

using archive::Field;

const QString kInserted = QStringLiteral("La scheda corrente è stata inserita in archivio.");
const QString kSaved =
    QStringLiteral("Le modifiche apportate alla scheda corrente sono state salvate in archivio.");

QString Stored(const TempFolder& folder, qint64 slot, Field field) {
    archive::ArchiveFile file(folder.archivePath());
    file.open();
    file.seek(slot - 1);
    archive::recordtype r;
    file.read(r);
    return archive::Trim(r.get(field));
}

// A new card typed from box to box with Enter only, as the window invites: each number
// replaces the zero text the box had, and the archive holds exactly what was typed.
TEST_F(CardWindowBinding, EnterFromBoxToBoxTypesWholeNumbersIntoTheArchive) {
    auto* nuovo = win->findChild<qtview::CommandImage*>(QStringLiteral("cmdNuovo"));
    auto* salva = win->findChild<qtview::CommandImage*>(QStringLiteral("cmdSalva"));
    ASSERT_NE(nuovo, nullptr);
    ASSERT_NE(salva, nullptr);
    QTest::mouseClick(nuovo, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtCodice"));

    auto type = [](const QString& text) {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    type(QStringLiteral("VT-100"));
    for (int i = 1; i < 11; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtGiacenza"));
    type(QStringLiteral("10"));
    type(QStringLiteral("2"));
    type(QStringLiteral("12,50"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // past the value
    type(QStringLiteral("20"));
    type(QStringLiteral("22"));
    ASSERT_EQ(QApplication::focusWidget(), edit("txtPrezzo_con_Iva"));
    QTest::mouseClick(salva, Qt::LeftButton);
    ASSERT_EQ(desktop.messages, std::vector<QString>{kInserted});

    const struct {
        Field field;
        const char* stored;
    } expected[] = {
        {Field::varCodice, "VT-100"}, {Field::varGiacenza, "10"},
        {Field::varSottoscorta, "2"}, {Field::varCosto, "12,50"},
        {Field::varValore, "125,00"}, {Field::varPrezzo, "20,00"},
        {Field::varPercIva, "22"},    {Field::varPrezzo_con_Iva, "24,40"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(Stored(folder, 1, e.field), QString::fromLatin1(e.stored))
            << archive::Info(e.field).name;
}

// How the focus arrives decides what typing does: Enter, Tab, Shift+Tab and the program
// select the whole text; a click leaves the caret where it lands, nothing selected.
TEST_F(CardWindowBinding, FocusByKeyOrProgramSelectsTheTextAndAClickDoesNot) {
    card().txtTipologia.setText(QStringLiteral("Viteria"));
    card().txtMarca.setText(QStringLiteral("Bosch"));
    card().txtCosto.setText(QStringLiteral("3,50"));

    QTest::keyClick(edit("txtCodice"), Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtTipologia"));
    EXPECT_EQ(edit("txtTipologia")->selectedText(), QStringLiteral("Viteria"));

    QTest::keyClick(edit("txtTipologia"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtMarca"));
    EXPECT_EQ(edit("txtMarca")->selectedText(), QStringLiteral("Bosch"));

    QTest::keyClick(edit("txtMarca"), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtTipologia"));
    EXPECT_EQ(edit("txtTipologia")->selectedText(), QStringLiteral("Viteria"));

    card().setFocus(card().txtCosto);
    ASSERT_EQ(QApplication::focusWidget(), edit("txtCosto"));
    EXPECT_EQ(edit("txtCosto")->selectedText(), QStringLiteral("3,50"));
    // Sent again to the box it is in, the program selects the text once more.
    edit("txtCosto")->setCursorPosition(1);
    card().setFocus(card().txtCosto);
    EXPECT_EQ(edit("txtCosto")->selectedText(), QStringLiteral("3,50"));

    QLineEdit* marca = edit("txtMarca");
    // Between "Bo" and "sch": the text starts after the frame and the inner margin.
    const QPoint afterTwoLetters(4 + marca->fontMetrics().horizontalAdvance(QStringLiteral("Bo")),
                                 marca->height() / 2);
    QTest::mouseClick(marca, Qt::LeftButton, {}, afterTwoLetters);
    ASSERT_EQ(QApplication::focusWidget(), marca);
    EXPECT_FALSE(marca->hasSelectedText());
    QTest::keyClicks(marca, QStringLiteral("x"));
    EXPECT_EQ(card().txtMarca.text(), QStringLiteral("Boxsch"));
}

// The keypad's decimal key types the comma in an amount, whichever character the layout
// gives it; the main keyboard's point stays refused, and whole numbers take neither.
TEST_F(CardWindowBinding, KeypadDecimalKeyTypesTheCommaInAmounts) {
    const struct {
        const char* box;
        Qt::Key key; // the point or the comma, as the keyboard layout has it
        Qt::KeyboardModifiers modifiers;
        const char* shown;
    } cases[] = {
        {"txtCosto", Qt::Key_Period, Qt::KeypadModifier, "12,5"},
        {"txtPrezzo", Qt::Key_Comma, Qt::KeypadModifier, "12,5"},
        {"txtPrezzo_con_Iva", Qt::Key_Period, Qt::NoModifier, "125"},
        {"txtGiacenza", Qt::Key_Period, Qt::KeypadModifier, "125"},
        {"txtPercIva", Qt::Key_Comma, Qt::KeypadModifier, "12"},
        {"txtCodice", Qt::Key_Period, Qt::KeypadModifier, "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QLineEdit* w = startTyping(c.box);
        QTest::keyClicks(w, QStringLiteral("12"));
        QTest::keyClick(w, c.key == Qt::Key_Comma ? ',' : '.', c.modifiers);
        QTest::keyClicks(w, QStringLiteral("5"));
        EXPECT_EQ(model(c.box).text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(w->text(), QString::fromLatin1(c.shown));
    }
}

} // namespace

namespace {

// What the window shows is shown whole: the slot number up to seven digits, every amount
// the rules can leave in the number boxes, and one caption size for the command column.
TEST_F(CardWindowBinding, SlotNumbersAmountsAndCaptionsShowInFull) {
    auto* pos = win->findChild<QLabel*>(QStringLiteral("lblPosizione"));
    ASSERT_NE(pos, nullptr);
    card().lblPosizione.setText(QStringLiteral("9999999"));
    EXPECT_EQ(pos->text(), QStringLiteral("9999999"));
    EXPECT_TRUE(pos->font().bold());
    EXPECT_EQ(pos->alignment(), Qt::AlignCenter);
    EXPECT_LE(pos->fontMetrics().horizontalAdvance(pos->text()), pos->contentsRect().width());

    for (const char* box : {"txtGiacenza", "txtSottoscorta", "txtCosto", "txtValore", "txtPrezzo",
                            "txtPrezzo_con_Iva"}) {
        QLineEdit* w = edit(box);
        for (const char* amount : {"999999999999999,00", "-9,99999999999999E29"}) {
            // The room for text: the box less its frame and the line edit's inner margins.
            const int room = w->contentsRect().width() - 2 * 2 - 2 * 2;
            EXPECT_LE(w->fontMetrics().horizontalAdvance(QString::fromLatin1(amount)), room)
                << box << " " << amount;
        }
    }

    int pixels = 0;
    for (ui::Image* cmd : card().commandColumn()) {
        auto* w = win->findChild<qtview::CommandImage*>(cmd->name());
        ASSERT_NE(w, nullptr);
        if (pixels == 0) pixels = w->look().captionPixels;
        EXPECT_EQ(w->look().captionPixels, pixels) << cmd->caption().toStdString();
        // At that size the caption fits its bar.
        EXPECT_GE(qtview::CommandImage::FittingCaptionPixels(w->look(), cmd->caption(), w->size()),
                  pixels)
            << cmd->caption().toStdString();
    }
    EXPECT_GE(pixels, 12); // readable, not shrunk to fit the longest caption alone
}

// The pointer over one of the four push buttons shows its hint; the section behind
// empties the line.
TEST_F(CardWindowBinding, PushButtonsShowTheirHints) {
    const struct {
        const char* button;
        const char* hint;
    } cases[] = {
        {"btnAggiungi", "Aggiorna la giacenza aggiungendo una certa quantità."},
        {"btnSottrai", "Aggiorna la giacenza sottraendo una certa quantità."},
        {"btnValore", "Calcola il valore totale della merce in magazzino moltiplicando il costo "
                      "per la giacenza."},
        {"btnCalcola",
         "Calcola il prezzo IVA inclusa dell'articolo corrente in base all'aliquota indicata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* b = win->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        QWidget* section = b->parentWidget();
        QTest::mouseMove(section, QPoint(4, section->height() / 2)); // left of the boxes
        EXPECT_EQ(card().panInfo.text(), QString());
        QTest::mouseMove(b, b->rect().center());
        EXPECT_EQ(card().panInfo.text(), QString::fromUtf8(c.hint));
    }
}

} // namespace

// "Tutti i file (*.*)" keeps its caption and lists every file, those without an extension
// too.
TEST(QtDesktopFileDialog, AllFilesListsFilesWithoutAnExtension) {
    TempFolder folder;
    WriteFile(folder.file(QStringLiteral("LEGGIMI")), "leggimi");
    WriteFile(folder.file(QStringLiteral("foto.jpg")), "jpg");

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    qtview::QtDesktop::setUpFileDialog(dialog, kAllegaFileFilter);
    dialog.setDirectory(folder.path());
    dialog.show();

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0), QStringLiteral("Tutti i file (*.*)"));

    auto* files = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    auto listed = [&] {
        QStringList names;
        const QModelIndex root = files->rootIndex();
        for (int r = 0; r < files->model()->rowCount(root); ++r)
            names << files->model()->index(r, 0, root).data().toString();
        names.sort();
        return names;
    };
    QTRY_COMPARE(listed(), (QStringList{QStringLiteral("LEGGIMI"), QStringLiteral("foto.jpg")}));
}

namespace {

// The keyboard commands, pressed wherever the focus is in the window: the page keys
// browse, Ctrl+S saves, Ctrl+N starts a new card; each command image names its key.
TEST_F(CardWindowBinding, KeyboardCommandsRunTheCardCommands) {
    folder.writeCards({CardWithCode(QStringLiteral("A")), CardWithCode(QStringLiteral("B")),
                       CardWithCode(QStringLiteral("C"))});
    QLineEdit* marca = edit("txtMarca");
    marca->setFocus(Qt::MouseFocusReason);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* slot;
    } moves[] = {
        {Qt::Key_PageDown, Qt::NoModifier, "1"},      {Qt::Key_PageDown, Qt::NoModifier, "2"},
        {Qt::Key_PageDown, Qt::ControlModifier, "3"}, {Qt::Key_PageUp, Qt::NoModifier, "2"},
        {Qt::Key_PageUp, Qt::ControlModifier, "1"},
    };
    for (const auto& m : moves) {
        QTest::keyClick(QApplication::focusWidget(), m.key, m.modifiers);
        EXPECT_EQ(card().lblPosizione.text(), QString::fromLatin1(m.slot));
    }
    QTest::keyClicks(marca, QStringLiteral("Bosch"));
    QTest::keyClick(marca, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSaved});
    EXPECT_EQ(Stored(folder, 1, Field::varMarca), QStringLiteral("Bosch"));
    QTest::keyClick(marca, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(card().lblPosizione.text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), edit("txtCodice"));
    EXPECT_TRUE(desktop.asked.empty());

    const struct {
        const char* command;
        const char* tip;
    } tips[] = {
        {"cmdNuovo", "Nuovo (Ctrl+N)"},
        {"cmdDuplica", "Duplica (Ctrl+D)"},
        {"cmdSalva", "Salva (Ctrl+S)"},
        {"cmdTrova", "Trova (Ctrl+F)"},
        {"cmdGuida", "Guida (F1)"},
        {"cmdIndietro", "Visualizza la scheda precedente in archivio. (Pag↑)"},
        {"cmdAvanti", "Visualizza la scheda successiva in archivio. (Pag↓)"},
        {"cmdPrimo", "Visualizza la prima scheda in archivio. (Ctrl+Pag↑)"},
        {"cmdUltimo", "Visualizza l'ultima scheda in archivio. (Ctrl+Pag↓)"},
        {"cmdElimina", ""},
    };
    for (const auto& t : tips) {
        auto* w = win->findChild<qtview::CommandImage*>(QString::fromLatin1(t.command));
        ASSERT_NE(w, nullptr) << t.command;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(t.tip));
    }
}

// Leaving a typed card by a key asks first; Yes stores what was typed, exactly as Save.
TEST_F(CardWindowBinding, LeavingATypedCardByKeyAsksAndSaves) {
    folder.writeCards({CardWithCode(QStringLiteral("A")), CardWithCode(QStringLiteral("B"))});
    QTest::keyClick(edit("txtCodice"), Qt::Key_PageDown);
    ASSERT_EQ(card().lblPosizione.text(), QStringLiteral("1"));
    QTest::keyClick(edit("txtCodice"), Qt::Key_Return);
    QTest::keyClicks(edit("txtTipologia"), QStringLiteral("Viteria"));

    desktop.replies = {ui::Answer::Cancel};
    QTest::keyClick(edit("txtTipologia"), Qt::Key_PageDown);
    EXPECT_EQ(card().lblPosizione.text(), QStringLiteral("1"));
    EXPECT_EQ(edit("txtTipologia")->text(), QStringLiteral("Viteria"));

    desktop.replies = {ui::Answer::Yes};
    QTest::keyClick(edit("txtTipologia"), Qt::Key_PageDown);
    EXPECT_EQ(card().lblPosizione.text(), QStringLiteral("2"));
    EXPECT_EQ(desktop.asked.size(), 2u);
    EXPECT_EQ(desktop.messages, std::vector<QString>{kSaved});
    EXPECT_EQ(Stored(folder, 1, Field::varTipologia), QStringLiteral("Viteria"));

    // Closing the window with an edit asks too; No drops it.
    QTest::keyClicks(edit("txtCodice"), QStringLiteral("X"));
    desktop.replies = {ui::Answer::No};
    win->close();
    EXPECT_EQ(desktop.asked.size(), 3u);
    EXPECT_FALSE(card().visible());
    EXPECT_EQ(Stored(folder, 2, Field::varCodice), QStringLiteral("B"));
}

} // namespace
