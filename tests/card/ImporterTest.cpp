// Importing a spreadsheet's CSV: how the file is split into rows, which headings are
// accepted, and what the card window makes of each row when it is typed in and saved.

#include "card/Importer.h"
#include "ExpectedTexts.h"
#include "TempFolder.h"
#include "app/Application.h"
#include "archive/Record.h"
#include "card/TfrmMagazzino.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>
#include <map>
#include <ostream>
#include <set>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace card {
// Lets gtest show rows when a comparison fails.
static void PrintTo(const CsvRow& r, std::ostream* os) {
    *os << "line " << r.line << ": [" << r.fields.join(QStringLiteral("|")).toStdString() << "]";
}
} // namespace card

namespace {

using archive::Field;
using card::CsvRow;

// ---------------------------------------------------------------------------------------
// Reading the file

struct CsvCase {
    const char* name;
    QByteArray bytes;
    char separator;
    std::vector<CsvRow> rows; // the heading row first
};

void PrintTo(const CsvCase& c, std::ostream* os) {
    *os << c.name;
}

CsvRow Row(int line, QStringList fields) {
    return CsvRow{line, std::move(fields)};
}

const CsvCase kCsvCases[] = {
    {"SemicolonCrlfWithFinalBreak",
     "Codice articolo;Marca\r\nA;B\r\nC;D\r\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    {"CommaLfWithoutFinalBreak",
     "Codice articolo,Marca\nA,B\nC,D",
     ',',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    {"QuotedSeparatorsSemicolon",
     "Codice articolo;Note\n\"A;1\";\"x,y\"\n",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A;1", "x,y"})}},
    {"QuotedSeparatorsComma",
     "Codice articolo,Note\n\"A,1\",\"x;y\"\n",
     ',',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A,1", "x;y"})}},
    {"DoubledQuotes",
     "Codice articolo;Modello\nA;\"Vite 1/4\"\" M6\"\n\"\"\"\";\"\"\n",
     ';',
     {Row(1, {"Codice articolo", "Modello"}), Row(2, {"A", "Vite 1/4\" M6"}), Row(3, {"\"", ""})}},
    // The break stays inside the text as written; the next row is numbered by its line.
    {"QuotedCrlfBreak",
     "Codice articolo;Note\r\nA;\"uno\r\ndue\"\r\nB;x\r\n",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A", "uno\r\ndue"}), Row(4, {"B", "x"})}},
    // An empty line inside quotes is text, not a line to skip.
    {"QuotedLfBreaksAndEmptyLine",
     "Codice articolo;Note\nA;\"uno\ndue\n\ntre\"\nB;x",
     ';',
     {Row(1, {"Codice articolo", "Note"}), Row(2, {"A", "uno\ndue\n\ntre"}), Row(6, {"B", "x"})}},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "Codice articolo;Marca\nA;B\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"})}},
    {"EmptyLinesSkippedButCounted",
     "Codice articolo;Marca\n\nA;1\r\n\r\n\nB;2\n\n",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(3, {"A", "1"}), Row(6, {"B", "2"})}},
    {"LoneCarriageReturns",
     "Codice articolo;Marca\rA;B\rC;D",
     ';',
     {Row(1, {"Codice articolo", "Marca"}), Row(2, {"A", "B"}), Row(3, {"C", "D"})}},
    {"EmptyCellsAndTrailingSeparator",
     "Codice articolo;Marca;Note\nA;;\n;;\n",
     ';',
     {Row(1, {"Codice articolo", "Marca", "Note"}), Row(2, {"A", "", ""}), Row(3, {"", "", ""})}},
    // Blanks around a cell belong to it; what follows a closing quote is kept, and a quote
    // inside an unquoted cell is an ordinary character.
    {"LooseQuotesAndBlanks",
     "Codice articolo;Modello\n \"a\" ;\"ab\"c\nx\"y;\"\"\"q\"\"\"\n",
     ';',
     {Row(1, {"Codice articolo", "Modello"}), Row(2, {" \"a\" ", "abc"}),
      Row(3, {"x\"y", "\"q\""})}},
    {"UnicodeText",
     "Codice articolo;Modalità ordine merce\nCaffè;€ 5\n",
     ';',
     {Row(1, {"Codice articolo", QString::fromUtf8("Modalità ordine merce")}),
      Row(2, {QString::fromUtf8("Caffè"), QString::fromUtf8("€ 5")})}},
    // Separator choice: a single heading splits the same either way and has no
    // semicolon, so the comma rules the data rows.
    {"SingleHeadingMeansComma",
     "Codice articolo\nA;B\nC,D\n",
     ',',
     {Row(1, {"Codice articolo"}), Row(2, {"A;B"}), Row(3, {"C", "D"})}},
    // Neither separator gives known headings: the semicolon wins when it splits the row.
    {"UnknownHeadingsSemicolonPresent",
     "Codice articolo,Marca;Modello\n",
     ';',
     {Row(1, {"Codice articolo,Marca", "Modello"})}},
    // A semicolon inside quotes does not count.
    {"SemicolonOnlyInsideQuotes",
     "\"Codice;articolo\",Marca\n",
     ',',
     {Row(1, {"Codice;articolo", "Marca"})}},
};

class CsvReading : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvReading, SplitsRowsAndNumbersThemByTheirFirstLine) {
    const CsvCase& c = GetParam();
    const card::CsvTable table = card::ReadCsv(c.bytes);
    EXPECT_EQ(table.separator, QLatin1Char(c.separator));
    std::vector<CsvRow> rows{table.heading};
    rows.insert(rows.end(), table.rows.begin(), table.rows.end());
    EXPECT_EQ(rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(, CsvReading, ::testing::ValuesIn(kCsvCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Headings

TEST(ImportHeadings, AnyOrderAnySubsetTrimmedMapsToTheBoxes) {
    const QStringList headings = {" Note ",
                                  "\tCodice articolo",
                                  "Avviso sottoscorta",
                                  QString::fromUtf8("Modalità ordine merce"),
                                  "Perc. IVA",
                                  "Estremi documento di acquisto",
                                  "Prezzo con IVA",
                                  "Data acquisto"};
    const std::vector<int> expected = {19, 0, 12, 10, 16, 9, 17, 8};
    const std::vector<int> boxes = card::MapHeadings(Row(1, headings));
    ASSERT_EQ(boxes, expected);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(card::HeadingBox(headings[int(i)]), std::optional<int>(boxes[i]));

    // Every accepted heading fills a box, and every box can be filled from a column.
    std::set<int> filled;
    for (const QString& h : card::KnownHeadings()) {
        const std::optional<int> box = card::HeadingBox(h);
        ASSERT_TRUE(box) << h.toStdString();
        filled.insert(*box);
    }
    EXPECT_EQ(filled.size(), size_t(card::kBoxCount));
}

struct RefusalCase {
    const char* name;
    QByteArray bytes;
    std::vector<const char*> mentions; // parts the message must contain
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const RefusalCase kRefusals[] = {
    {"EmptyFile", "", {"vuoto"}},
    {"OnlyAByteOrderMark", "\xEF\xBB\xBF", {"vuoto"}},
    {"FirstLineEmpty", "\nCodice articolo\nA\n", {"intestazioni", "vuota"}},
    {"HeadingsAllBlank", " ; \nA;B\n", {"intestazioni", "vuota"}},
    {"UnknownHeading", "Codice articolo;Codice\nA;B\n", {"\"Codice\"", "colonna 2"}},
    {"CaseMatters", "codice articolo\nA\n", {"\"codice articolo\""}},
    {"ExportNumberColumn", "N.;Codice articolo\n1;A\n", {"\"N.\"", "colonna 1"}},
    {"SameHeadingTwice",
     "Marca;Codice articolo; Marca\nA;B;C\n",
     {"\"Marca\"", "più di una volta", "1", "3"}},
    {"TwoWordingsOfOneColumn",
     "Estremi documento acquisto;Estremi documento di acquisto\n",
     {"\"Estremi documento acquisto\"", "\"Estremi documento di acquisto\"", "stesso campo"}},
    {"EmptyHeadingBetweenOthers", "Codice articolo;;Marca\n", {"colonna 2"}},
    {"UnclosedQuote", "Codice articolo;Note\nA;\"aperta\nB;x\n", {"virgolette", "riga 2"}},
    {"NotUtf8", "Codice articolo\nCaff\xE8\n", {"UTF-8"}},
};

class ImportRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ImportRefusal, RefusesTheWholeFileSayingWhy) {
    const RefusalCase& c = GetParam();
    try {
        card::PrepareImport(c.bytes);
        FAIL() << "the file was accepted";
    } catch (const card::ImportError& e) {
        for (const char* part : c.mentions)
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(part)))
                << "missing \"" << part << "\" in: " << e.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, ImportRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Importing into an archive

class Import : public ::testing::Test {
protected:
    Import() : app(desktop, folder.path()), window(app.frmMagazzino()) { window.show(); }

    std::vector<card::RowOutcome> import(const QByteArray& csv) {
        return card::ImportRows(window, desktop, card::PrepareImport(csv));
    }

    // The archive's cards, read from its bytes without opening it through the program.
    std::vector<archive::recordtype> cards() const {
        const QByteArray bytes = folder.readArchive();
        EXPECT_EQ(bytes.size() % archive::kRecordSize, 0);
        std::vector<archive::recordtype> out(size_t(bytes.size() / archive::kRecordSize));
        for (size_t i = 0; i < out.size(); ++i)
            std::memcpy(out[i].data(), bytes.constData() + i * archive::kRecordSize,
                        archive::kRecordSize);
        return out;
    }

    TempFolder folder;
    card::RecordingDesktop desktop;
    Application app;
    TfrmMagazzino& window;
};

// Every field of a card: the texts given, empty text fields and the blank card's zero
// texts elsewhere.
void ExpectCard(const archive::recordtype& card, const std::map<Field, QString>& texts,
                const char* which) {
    for (const archive::FieldInfo& f : archive::Fields()) {
        QString expected;
        if (auto it = texts.find(f.field); it != texts.end()) {
            expected = it->second;
        } else {
            switch (f.field) {
            case Field::varGiacenza:
            case Field::varSottoscorta:
            case Field::varPercIva:
                expected = QStringLiteral("0");
                break;
            case Field::varCosto:
            case Field::varValore:
            case Field::varPrezzo:
            case Field::varPrezzo_con_Iva:
                expected = QStringLiteral("0,00");
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(card.get(f.field), expected) << which << ", " << f.name;
    }
}

TEST_F(Import, EachRowGoesThroughTheCardsEntryRulesAndCalculations) {
    const QByteArray csv =
        "Note;Costo;Giacenza;Codice articolo;Perc. IVA;Prezzo senza IVA;Avviso sottoscorta;"
        "Estremi documento di acquisto;Valore;Prezzo con IVA\r\n"
        "nota uno;5,5;3;A1;22;10;007;Fattura 1;999;1\r\n"
        // Letters and a second comma in number columns, blanks round the code.
        ";1,2,3;abc; A2 ;2a;;;;;\r\n";

    const auto outcomes = import(csv);

    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].line, 2);
    EXPECT_EQ(outcomes[1].line, 3);
    for (const auto& o : outcomes) {
        EXPECT_TRUE(o.inserted) << "line " << o.line;
        // The entry rules replace a bad number without a word.
        EXPECT_TRUE(o.messages.empty())
            << "line " << o.line << ": " << o.messages.front().toStdString();
    }
    EXPECT_EQ(outcomes[0].slot, 1);
    EXPECT_EQ(outcomes[1].slot, 2);

    const auto stored = cards();
    ASSERT_EQ(stored.size(), 2u);
    // Value and price with VAT are worked out by the save, whatever the columns said.
    ExpectCard(stored[0],
               {{Field::varCodice, "A1"},
                {Field::varNote, "nota uno"},
                {Field::varCosto, "5,50"},
                {Field::varGiacenza, "3"},
                {Field::varValore, "16,50"},
                {Field::varPrezzo, "10,00"},
                {Field::varPercIva, "22"},
                {Field::varPrezzo_con_Iva, "12,20"},
                {Field::varSottoscorta, "7"},
                {Field::varDocumento, "Fattura 1"}},
               "card 1");
    ExpectCard(stored[1], {{Field::varCodice, "A2"}}, "card 2");
}

TEST_F(Import, RefusedRowsAreReportedAndLeaveNoCardBehind) {
    folder.writeCards({CardWithCode(QStringLiteral("ESISTENTE"))});
    const QByteArray csv = "Codice articolo;Marca;Note\n"
                           "A;m;n\n"
                           "   ;senza;codice\n" // line 3: blank code
                           "B;m;n;in piu\n"     // line 4: one field too many
                           "C\n";               // line 5: fewer fields than headings

    const auto outcomes = import(csv);

    ASSERT_EQ(outcomes.size(), 4u);
    struct Expected {
        int line;
        bool inserted;
        qint64 slot;
        std::vector<QString> messages;
    };
    const Expected expected[] = {
        {2, true, 2, {}},
        {3,
         false,
         0,
         {QStringLiteral(
             "Attenzione: per salvare la scheda è necessario indicare il codice articolo.")}},
        {4, false, 0, {card::TooManyFieldsMessage(4, 3)}},
        {5, true, 3, {}},
    };
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i].line, expected[i].line);
        EXPECT_EQ(outcomes[i].inserted, expected[i].inserted) << "line " << expected[i].line;
        EXPECT_EQ(outcomes[i].slot, expected[i].slot) << "line " << expected[i].line;
        EXPECT_EQ(outcomes[i].messages, expected[i].messages) << "line " << expected[i].line;
    }

    const auto stored = cards();
    ASSERT_EQ(stored.size(), 3u);
    ExpectCard(stored[0],
               {{Field::varCodice, "ESISTENTE"},
                {Field::varGiacenza, ""},
                {Field::varSottoscorta, ""},
                {Field::varPercIva, ""},
                {Field::varCosto, ""},
                {Field::varValore, ""},
                {Field::varPrezzo, ""},
                {Field::varPrezzo_con_Iva, ""}},
               "existing card");
    ExpectCard(stored[1], {{Field::varCodice, "A"}, {Field::varMarca, "m"}, {Field::varNote, "n"}},
               "card A");
    // The previous row's texts do not carry over: New blanked the card.
    ExpectCard(stored[2], {{Field::varCodice, "C"}}, "card C");
}

TEST_F(Import, AnAmountSaveCannotReadRefusesTheRow) {
    // "1e20" is a number, but the money rule writes it back as "1E20,00", which is not:
    // the save refuses the card rather than zeroing its prices.
    const QByteArray csv = "Codice articolo,Prezzo senza IVA,Perc. IVA,Costo,Giacenza\n"
                           "IVA,1e20,22,\"5,5\",4\n";

    const auto outcomes = import(csv);

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_FALSE(outcomes[0].inserted);
    EXPECT_EQ(outcomes[0].messages,
              std::vector<QString>{QStringLiteral(
                  "Il valore del campo Prezzo senza IVA non è un numero valido.")});
    EXPECT_TRUE(cards().empty());
}

TEST_F(Import, AnArchiveThatCannotBeWrittenStopsTheImportAtItsFirstRow) {
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));

    const auto outcomes = import("Codice articolo\nA\nB\nC\n");

    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].line, 2);
    EXPECT_FALSE(outcomes[0].inserted);
    EXPECT_TRUE(outcomes[0].archiveFailed);
    EXPECT_EQ(outcomes[0].systemError, EISDIR);
    // The stop is reported once, by the caller, not as the row's own access message.
    EXPECT_TRUE(outcomes[0].messages.empty());
    EXPECT_EQ(card::ImportStoppedMessage(outcomes[0], 0),
              "Importazione interrotta alla riga 2: l'archivio non è accessibile; prima di "
              "questa riga non è stata inserita nessuna scheda.\n"
              "Motivo: al posto del file c'è una cartella.");
    EXPECT_TRUE(QFileInfo(folder.archivePath()).isDir());
}

TEST_F(Import, AnArchiveFailingHalfWayKeepsTheRowsBeforeAndTypesNoMore) {
    const QByteArray csv = "Codice articolo;Note\nA;a\n;senza codice\nB;b\nC;c\nD;d\n";
    int typed = 0;
    const auto outcomes =
        card::ImportRows(window, desktop, card::PrepareImport(csv), [&](const card::RowOutcome&) {
            // After the third row the archive goes away and a folder takes its place.
            if (++typed != 3) return;
            ASSERT_TRUE(QFile::rename(folder.archivePath(), folder.file("altrove.pro")));
            ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));
        });

    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_TRUE(outcomes[0].inserted);
    EXPECT_FALSE(outcomes[1].inserted);
    EXPECT_FALSE(outcomes[1].archiveFailed);
    EXPECT_TRUE(outcomes[2].inserted);
    EXPECT_TRUE(outcomes[3].archiveFailed);
    EXPECT_EQ(outcomes[3].line, 5);
    EXPECT_EQ(card::ImportStoppedMessage(outcomes[3], 2),
              "Importazione interrotta alla riga 5: l'archivio non è accessibile; prima di "
              "questa riga sono state inserite 2 schede.\n"
              "Motivo: al posto del file c'è una cartella.");
    EXPECT_EQ(ReadFile(folder.file("altrove.pro")).size(), 2 * archive::kRecordSize);
}

TEST_F(Import, TextsKeepInnerLineBreaksAndAreCutToTheirField) {
    const QString longCode = QString(40, QLatin1Char('C'));
    const QByteArray csv = "Codice articolo;Note;Data acquisto\n" + longCode.toUtf8() +
                           ";\"prima riga\r\nseconda riga\";" + QByteArray(60, '1') + "\n";

    const auto outcomes = import(csv);

    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].inserted);
    const auto stored = cards();
    ASSERT_EQ(stored.size(), 1u);
    ExpectCard(stored[0],
               {{Field::varCodice, longCode.left(30)},
                {Field::varNote, "prima riga\r\nseconda riga"},
                {Field::varData, QString(50, QLatin1Char('1'))}},
               "card");
}

} // namespace
