// The card print through the card window's own print command, on a recording printer
// whose text heights the tests choose.

#include "FakeDesktop.h"
#include "PrintChecks.h"
#include "TempFolder.h"
#include "card/TfrmMagazzino.h"
#include "print/Printing.h"
#include "root/Application.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <vector>

namespace {

class CardPrint : public ::testing::Test {
protected:
    CardPrint() : app(desktop, folder.path()), card(app.frmMagazzino()) { card.show(); }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmMagazzino& card;
};

struct CardField {
    const char* label; // UTF-8
    ui::Edit TfrmMagazzino::*box;
    const char* typed;   // UTF-8, as left in the box
    const char* printed; // UTF-8
};

const QString kLongNote = QStringLiteral("nota lunga ").repeated(23).left(250);

// Every box with its own text, most with blanks around it; one box is empty.
const std::vector<CardField>& Fields() {
    static const std::vector<CardField> fields{
        {"Codice articolo:", &TfrmMagazzino::txtCodice, "  ART-001 ", "ART-001"},
        {"Tipologia:", &TfrmMagazzino::txtTipologia, "Utensili", "Utensili"},
        {"Marca:", &TfrmMagazzino::txtMarca, " Bosch", "Bosch"},
        {"Modello:", &TfrmMagazzino::txtModello, "PSB 500 ", "PSB 500"},
        {"Descrizione:", &TfrmMagazzino::txtDescrizione, "Trapano a percussione",
         "Trapano a percussione"},
        {"Accessori:", &TfrmMagazzino::txtAccessori, "Valigetta", "Valigetta"},
        {"Fornitore:", &TfrmMagazzino::txtFornitore, "Rossi S.p.A.", "Rossi S.p.A."},
        {"Recapiti:", &TfrmMagazzino::txtRecapiti, "", ""},
        {"Data acquisto:", &TfrmMagazzino::txtData, "12/03/2021", "12/03/2021"},
        {"Documento acquisto:", &TfrmMagazzino::txtDocumento, "Fattura 45", "Fattura 45"},
        {"Modalità ordine merce:", &TfrmMagazzino::txtOrdine, "Telefono", "Telefono"},
        {"Giacenza:", &TfrmMagazzino::txtGiacenza, " 10 ", "10"},
        {"Costo:", &TfrmMagazzino::txtCosto, "12,50", "12,50"},
        {"Valore (costo x giacenza):", &TfrmMagazzino::txtValore, "125,00", "125,00"},
        {"Prezzo senza IVA:", &TfrmMagazzino::txtPrezzo, "20,00", "20,00"},
        {"Perc. IVA:", &TfrmMagazzino::txtPercIva, "22", "22"},
        {"Prezzo con IVA:", &TfrmMagazzino::txtPrezzo_con_Iva, "24,40", "24,40"},
        {"Collocazione in magazzino:", &TfrmMagazzino::txtCollocazione, "Scaffale B3",
         "Scaffale B3"},
        {"Note:", &TfrmMagazzino::txtNote, nullptr, nullptr}, // the long note, below
    };
    return fields;
}

QString Typed(const CardField& f) {
    return f.typed ? QString::fromUtf8(f.typed) : QStringLiteral(" \t") + kLongNote + ' ';
}
QString Printed(const CardField& f) {
    return f.printed ? QString::fromUtf8(f.printed) : kLongNote;
}

// The margin is measured from "X" and the line height from "Y", both in the 14-point title
// font; any other measurement gives a height no layout could mistake for them. Both have a
// half: 100.5 goes down to 100 and 121.5 up to 122 (halves to the even number).
double CardHeights(int size, const QString& text) {
    if (size == 14 && text == QLatin1String("X")) return 100.5;
    if (size == 14 && text == QLatin1String("Y")) return 121.5;
    return 777;
}

TEST_F(CardPrint, PlacesTitleNineteenFieldsAndDateLineOnOnePage) {
    desktop.canvas.heightOf = CardHeights;
    for (const CardField& f : Fields())
        (card.*f.box).setText(Typed(f));
    // Neither the threshold nor the attachments reach the paper.
    card.txtSottoscorta.setText(QStringLiteral("SOGLIA-7"));
    card.lblFile01.setText(QStringLiteral("/allegati/manuale.pdf"));
    card.lblDesc01.setText(QStringLiteral("Manuale d'uso"));
    card.lblCartella.setText(QStringLiteral("/allegati"));
    card.lblCartellaDesc.setText(QStringLiteral("Cartella schede"));

    card.cmdStampa.click();

    EXPECT_EQ(desktop.questions, std::vector<QString>{"Si vuole stampare la presente scheda?"});
    EXPECT_TRUE(desktop.canvas.black);
    ASSERT_EQ(desktop.canvas.ops.size(), 1u + 1 + 38 + 1 + 1) << "begin, 40 texts, end";
    EXPECT_EQ(desktop.canvas.ops.front().kind, Op::Begin);
    EXPECT_EQ(desktop.canvas.ops.back().kind, Op::End);
    EXPECT_EQ(desktop.canvas.count(Op::NewPage), 0);

    const double margin = 100, line = 122;
    const double right = 9583 - margin, bottom = 13699 - 200;
    const std::vector<Op> t = desktop.canvas.texts();
    EXPECT_TRUE(DrawnAs(t[0], {{margin, line, right, bottom},
                               QStringLiteral("SCHEDA ARTICOLO"),
                               14,
                               kBoldUnderline,
                               true}));
    for (size_t i = 0; i < Fields().size(); ++i) {
        const CardField& f = Fields()[i];
        const double top = (2.0 * double(i + 1) + 1) * line;
        EXPECT_TRUE(
            DrawnAs(t[1 + 2 * i],
                    {{margin, top, right, bottom}, QString::fromUtf8(f.label), 12, ui::Regular}))
            << "label of field " << i + 1;
        EXPECT_TRUE(
            DrawnAs(t[2 + 2 * i], {{15 * margin, top, right, bottom}, Printed(f), 12, ui::Bold}))
            << "value of field " << i + 1;
    }
    EXPECT_TRUE(DrawnAs(t[39], {{margin, 41 * line, right, bottom}, {}, 12, kBoldUnderline}));
    EXPECT_TRUE(IsDateLine(t[39].text));

    for (const Op& op : t)
        for (const char* hidden : {"SOGLIA", "allegati", "Manuale", "Cartella schede"})
            EXPECT_FALSE(op.text.contains(QLatin1String(hidden))) << op.text.toStdString();
}

// ---------------------------------------------------------------------------------------
// The question, the copies prompt and the print dialog decide how many jobs are printed.

struct CopiesCase {
    const char* name;
    bool yes;                     // the answer to the question
    std::optional<QString> typed; // the copies prompt's answer; nothing = Cancel
    std::optional<int> dialog;    // the print dialog's answer; nothing = Cancel
    bool dialogKeepsPreset;       // the dialog returns its preset instead of `dialog`
    bool prompted;
    std::optional<int> preset; // the copies preset in the dialog, when it is shown
    int jobs;
};

void PrintTo(const CopiesCase& c, std::ostream* os) {
    *os << c.name;
}

class CardCopies : public CardPrint, public ::testing::WithParamInterface<CopiesCase> {};

TEST_P(CardCopies, PrintsOneJobPerCopyAndNothingWhenStopped) {
    const CopiesCase& c = GetParam();
    desktop.answers.push_back(c.yes);
    desktop.promptAnswers.push_back(c.typed);
    if (!c.dialogKeepsPreset) desktop.printAnswers.push_back(c.dialog);
    card.txtCodice.setText(QStringLiteral("K1"));

    card.cmdStampa.click();

    EXPECT_EQ(desktop.questions, std::vector<QString>{"Si vuole stampare la presente scheda?"});
    EXPECT_EQ(desktop.prompts, c.prompted
                                   ? std::vector<QString>{"Numero copie da stampare|Copie:|1"}
                                   : std::vector<QString>{});
    EXPECT_EQ(desktop.printPresets, c.preset ? std::vector<int>{*c.preset} : std::vector<int>{});
    EXPECT_TRUE(desktop.messages.empty());

    const std::vector<std::vector<Op>> jobs = Jobs(desktop.canvas);
    ASSERT_EQ(jobs.size(), size_t(c.jobs));
    for (size_t j = 0; j < jobs.size(); ++j) {
        const std::vector<Op> texts = TextsOf(jobs[j]);
        ASSERT_EQ(texts.size(), 40u) << "job " << j;
        EXPECT_EQ(texts.front().text, QStringLiteral("SCHEDA ARTICOLO")) << "job " << j;
        EXPECT_EQ(texts[2].text, QStringLiteral("K1")) << "job " << j;
        EXPECT_TRUE(IsDateLine(texts.back().text)) << "job " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , CardCopies,
    ::testing::Values(
        // A blank is not a digit: the whole text counts as not a number.
        CopiesCase{"BlankBeforeDigit", true, " 2", {}, true, true, 1, 1},
        CopiesCase{"Two", true, "2", {}, true, true, 2, 2},
        CopiesCase{"EmptyText", true, "", {}, true, true, 1, 1},
        CopiesCase{"OnlyBlanks", true, "   ", {}, true, true, 1, 1},
        CopiesCase{"Letters", true, "2a", {}, true, true, 1, 1},
        // The dialog cannot show zero copies: it is skipped, and nothing is printed.
        CopiesCase{"ZeroSkipsTheDialogAndPrintsNothing", true, "0", {}, true, true, {}, 0},
        CopiesCase{"TooLargeToCount", true, "99999999999", {}, true, true, 1, 1},
        CopiesCase{"PromptCancelled", true, std::nullopt, {}, true, true, std::nullopt, 0},
        CopiesCase{"AnsweredNo", false, "2", {}, true, false, std::nullopt, 0},
        CopiesCase{"DialogCancelled", true, "2", std::nullopt, false, true, 2, 0},
        CopiesCase{"DialogRaisesToThree", true, "2", 3, false, true, 2, 3}),
    [](const auto& test) { return std::string(test.param.name); });

// A print to a PDF file writes each copy to a file of its own beside the chosen one.
TEST(PdfCopyPath, FirstCopyTakesTheChosenFileTheOthersANumberedName) {
    const struct {
        const char* chosen;
        int copy;
        const char* path;
    } cases[] = {
        {"/casa/mario/Stampa.pdf", 1, "/casa/mario/Stampa.pdf"},
        {"/casa/mario/Stampa.pdf", 2, "/casa/mario/Stampa-2.pdf"},
        {"/casa/mario/Stampa.pdf", 12, "/casa/mario/Stampa-12.pdf"},
        {"/casa/mario/Stampa", 1, "/casa/mario/Stampa"},
        {"/casa/mario/Stampa", 3, "/casa/mario/Stampa-3.pdf"},
        {"/casa/mario/elenco.marzo.PDF", 2, "/casa/mario/elenco.marzo-2.PDF"},
        {"/casa/mario.rossi/scheda", 2, "/casa/mario.rossi/scheda-2.pdf"},
        {"/casa/mario/con spazi.pdf", 2, "/casa/mario/con spazi-2.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(print::PdfCopyPath(QString::fromUtf8(c.chosen), c.copy),
                  QString::fromUtf8(c.path))
            << c.chosen << " copy " << c.copy;
}

} // namespace
