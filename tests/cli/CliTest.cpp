// Runs stockaro-cli as a separate process on archives built byte by byte here, from a
// layout table written out in this file, so that the program's own record code is checked
// against an independently made file.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------
// Independent record layout: control name, field width, offset of the length byte.

struct FieldLayout {
    // Also the key under which `scheda` prints the field in its JSON.
    const char* control;
    // The most text bytes the field can hold, not counting the length byte before them.
    int width;
    // Counted from the start of the record; the text begins one byte later.
    int offset;
};

// The 28 widths plus one length byte for each field. The last field shows it: 4699 + 1 + 250 =
// 4950.
constexpr int kRecordBytes = 4950;

// Each field takes its width plus one byte, so txtCodice at 0 with width 30 puts txtTipologia at
// 31. The order matters too: the key order test expects the JSON keys in this sequence.
constexpr std::array<FieldLayout, 28> kLayout{{
    {"txtCodice", 30, 0},           {"txtTipologia", 250, 31},
    {"txtMarca", 250, 282},         {"txtModello", 250, 533},
    {"txtAccessori", 250, 784},     {"txtDescrizione", 250, 1035},
    {"txtFornitore", 250, 1286},    {"txtRecapiti", 250, 1537},
    {"txtData", 50, 1788},          {"txtCosto", 15, 1839},
    {"txtValore", 15, 1855},        {"txtDocumento", 250, 1871},
    {"txtOrdine", 250, 2122},       {"txtPrezzo", 15, 2373},
    {"txtPercIva", 2, 2389},        {"txtPrezzo_con_Iva", 15, 2392},
    {"txtCollocazione", 250, 2408}, {"txtGiacenza", 15, 2659},
    {"txtSottoscorta", 15, 2675},   {"txtNote", 250, 2691},
    {"lblFile01", 250, 2942},       {"lblFile02", 250, 3193},
    {"lblFile03", 250, 3444},       {"lblDesc01", 250, 3695},
    {"lblDesc02", 250, 3946},       {"lblDesc03", 250, 4197},
    {"lblCartella", 250, 4448},     {"lblCartellaDesc", 250, 4699},
}};

// Guards the table itself against a typing slip: fields follow one another without gaps
// and the last one ends where the record does.
constexpr bool LayoutIsContiguous() {
    // Where the next field has to start. It moves on by 1 + width at each step, 0, 31, 282 and so
    // on, and must end exactly at the record size.
    int next = 0;
    for (const FieldLayout& f : kLayout) {
        if (f.offset != next) return false;
        next = f.offset + 1 + f.width;
    }
    return next == kRecordBytes;
}
// Checked while compiling, so a slip in the table stops the build instead of making the tests fail
// in puzzling ways.
static_assert(LayoutIsContiguous(), "the literal record layout has a gap or an overlap");

// Finds a field by its control name. A misspelt name throws, which fails the test at once instead
// of writing into some other field.
int FieldIndex(const char* control) {
    for (int i = 0; i < int(kLayout.size()); ++i)
        if (qstrcmp(kLayout[i].control, control) == 0) return i;
    throw std::logic_error("unknown control name in the test");
}

// One record as raw bytes. Every byte starts as a filler that is not text; each field's
// length byte is then set, so the filler stays after each text, where readers must not look.
class RawRecord {
public:
    RawRecord() : bytes_(kRecordBytes, '%') {
        // A length of zero makes the field empty, whatever filler follows. Fields a test does not
        // set must therefore read as empty text.
        for (const FieldLayout& f : kLayout)
            bytes_[f.offset] = '\0';
    }

    // Stores the bytes with their true length.
    RawRecord& put(const char* control, const QByteArray& text) {
        // The true length can never exceed the width here, as the check in putWithLength refuses a
        // longer text.
        return putWithLength(control, int(text.size()), text);
    }

    // Stores the bytes with an arbitrary length byte (a damaged record when above width).
    RawRecord& putWithLength(const char* control, int lengthByte, const QByteArray& text) {
        const FieldLayout& f = kLayout[FieldIndex(control)];
        // Text wider than its field would run over the next field's length byte, so it is refused.
        // The length byte may lie, though: 200 on the 30 bytes of txtCodice is allowed, up to the
        // 255 a single byte can hold.
        if (text.size() > f.width || lengthByte < 0 || lengthByte > 255)
            throw std::logic_error("test field does not fit");
        bytes_[f.offset] = char(static_cast<unsigned char>(lengthByte));
        // Overwrites as many bytes as it puts in, so the record keeps its 4950 bytes and the
        // filler after the text stays.
        bytes_.replace(f.offset + 1, text.size(), text);
        // Returning the record lets a test chain several fields in one expression.
        return *this;
    }

    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Records lie back to back with no header, so slot n starts at byte (n - 1) * 4950. The tail
// stands for a last record that was cut short.
QByteArray Archive(const std::vector<RawRecord>& records, const QByteArray& tail = {}) {
    QByteArray out;
    for (const RawRecord& r : records)
        out += r.bytes();
    return out + tail;
}

// ---------------------------------------------------------------------------------------
// Running the program.

QStringList In(const TempFolder& folder, const QStringList& command) {
    // Puts the folder option before the command, so that a test names only the command and the
    // program works on the temporary folder.
    return QStringList{QStringLiteral("--cartella"), folder.path()} + command;
}

// Shared by the test that expects an access failure and by the one for missing slots, which must
// not show it.
const QByteArray kAccessLine = "Attenzione: il sistema non permette di accedere all'archivio.";

// ---------------------------------------------------------------------------------------
// conta

TEST(CliConta, MissingArchiveCountsZeroAndIsCreatedEmpty) {
    TempFolder folder;
    // Makes sure the archive found afterwards was created by the program and not by the fixture.
    ASSERT_FALSE(folder.archiveExists());

    const CliRun r = RunCli(In(folder, {"conta"}));

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.trimmed(), "0") << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;
    ASSERT_TRUE(folder.archiveExists());
    EXPECT_EQ(QFileInfo(folder.archivePath()).size(), 0);
}

// An archive described by its whole records and the stray bytes after them, with the count that
// `conta` should print.
struct CountCase {
    const char* name;
    int records;
    int tailBytes;
    const char* expected;
};

// Found by GoogleTest through the argument's type; it makes failure messages show the name of the
// case instead of its raw bytes.
void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class CliContaSizes : public ::testing::TestWithParam<CountCase> {};

// The count is the file size divided by 4950 and rounded down. The fragment must be neither
// counted, nor cut off, nor filled up.
TEST_P(CliContaSizes, CountsWholeRecordsOnlyAndLeavesTheFileAlone) {
    const CountCase& c = GetParam();
    TempFolder folder;
    std::vector<RawRecord> records;
    for (int i = 0; i < c.records; ++i)
        records.push_back(RawRecord().put("txtCodice", "C" + QByteArray::number(i)));
    const QByteArray bytes = Archive(records, QByteArray(c.tailBytes, 'x'));
    folder.writeArchive(bytes);

    const CliRun r = RunCli(In(folder, {"conta"}));

    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out.trimmed(), QByteArray(c.expected)) << r;
    EXPECT_EQ(folder.readArchive(), bytes) << "counting must not change the archive";
}

// The last case is one byte short of a third record: 2 * 4950 + 4949 = 14849 bytes still count as
// 2. The function at the end turns the case names into test names.
INSTANTIATE_TEST_SUITE_P(, CliContaSizes,
                         ::testing::Values(CountCase{"EmptyFile", 0, 0, "0"},
                                           CountCase{"FragmentOnly", 0, kRecordBytes - 1, "0"},
                                           CountCase{"TwoRecords", 2, 0, "2"},
                                           CountCase{"TwoRecordsAndFragment", 2, 100, "2"},
                                           CountCase{"TwoRecordsAndAlmostAThird", 2,
                                                     kRecordBytes - 1, "2"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CliConta, FolderOptionWorksInEveryForm) {
    TempFolder folder;
    // The records have no field set, yet they count: the number depends on the size of the file,
    // not on what the cards hold.
    folder.writeArchive(Archive({RawRecord(), RawRecord(), RawRecord()}));
    // The value as a separate argument, joined by an equals sign, and after the command.
    const QStringList forms[] = {
        {"--cartella", folder.path(), "conta"},
        {"--cartella=" + folder.path(), "conta"},
        {"conta", "--cartella", folder.path()},
    };
    for (const QStringList& args : forms) {
        const CliRun r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << "\n" << r;
        EXPECT_EQ(r.out.trimmed(), "3") << args.join(' ').toStdString() << "\n" << r;
    }
}

// ---------------------------------------------------------------------------------------
// scheda

// The card with every field set, each to a different text. Raw Windows-1252 bytes go in,
// the expected Unicode text (as the card window would show it) comes out.
struct FieldCase {
    const char* control;
    int lengthByte; // -1: the true length of the bytes
    // As stored in the archive, in Windows-1252.
    QByteArray bytes;
    // The text the JSON must give after decoding and after trimming blanks at both ends; blanks
    // and line breaks inside stay.
    QString shown;
};

// The 21 characters repeated 12 times make 252, cut to the 250 of the field. The cut falls inside
// the last word, so no blank is left at the end for trimming to remove.
const QByteArray kLongDesc = QByteArray("descrizione-cartella ").repeated(12).left(250);

// Serves both sides of the check: FullRecord writes these bytes into the archive and the test
// compares the output with the texts beside them. A case added here is thus written and checked
// together.
std::vector<FieldCase> FullCard() {
    return {
        // A length byte above the width: only the 30 bytes of the field count.
        {"txtCodice", 200, "CODICE-ABCDEFGHIJKLMNOPQRSTUVW",
         QStringLiteral("CODICE-ABCDEFGHIJKLMNOPQRSTUVW")},
        {"txtTipologia", -1, "  \t Utensili elettrici \r ", QStringLiteral("Utensili elettrici")},
        {"txtMarca", -1, "Caff\xE8 \x80 \x93Pro\x94\x99 \xC0",
         QString::fromUtf8("Caffè € “Pro”™ À")},
        {"txtModello", -1, "Vite 1/4\" M\\6", QStringLiteral("Vite 1/4\" M\\6")},
        {"txtAccessori", -1, "Chiave\tbrugola", QStringLiteral("Chiave\tbrugola")},
        {"txtDescrizione", -1, "Trapano a percussione", QStringLiteral("Trapano a percussione")},
        {"txtFornitore", -1, "Rossi S.p.A.", QStringLiteral("Rossi S.p.A.")},
        {"txtRecapiti", -1, "via Roma 1, Milano", QStringLiteral("via Roma 1, Milano")},
        {"txtData", -1, "12/03/2021", QStringLiteral("12/03/2021")},
        {"txtCosto", -1, "12,50", QStringLiteral("12,50")},
        {"txtValore", -1, "125,00", QStringLiteral("125,00")},
        {"txtDocumento", -1, "Fattura n. 45", QStringLiteral("Fattura n. 45")},
        {"txtOrdine", -1, "Telefono", QStringLiteral("Telefono")},
        {"txtPrezzo", -1, "20,00", QStringLiteral("20,00")},
        // Width 2 and a length byte of 255: the next field's bytes must not leak in.
        {"txtPercIva", 255, "22", QStringLiteral("22")},
        {"txtPrezzo_con_Iva", -1, "24,40", QStringLiteral("24,40")},
        {"txtCollocazione", -1, "Scaffale B3", QStringLiteral("Scaffale B3")},
        {"txtGiacenza", -1, "-2", QStringLiteral("-2")},
        {"txtSottoscorta", -1, "5", QStringLiteral("5")},
        {"txtNote", -1, " \r\nprima riga\r\nseconda riga\r\n",
         QStringLiteral("prima riga\r\nseconda riga")},
        {"lblFile01", -1, "C:\\Documenti\\manuale.pdf",
         QStringLiteral("C:\\Documenti\\manuale.pdf")},
        {"lblFile02", -1, "/home/magazzino/foto.jpg", QStringLiteral("/home/magazzino/foto.jpg")},
        {"lblFile03", -1, "D:\\Garanzia.txt", QStringLiteral("D:\\Garanzia.txt")},
        {"lblDesc01", -1, "Manuale d'uso", QStringLiteral("Manuale d'uso")},
        {"lblDesc02", -1, "Foto del prodotto", QStringLiteral("Foto del prodotto")},
        {"lblDesc03", -1, "Certificato di garanzia", QStringLiteral("Certificato di garanzia")},
        {"lblCartella", -1, "Z:\\Schede\\B3", QStringLiteral("Z:\\Schede\\B3")},
        // Fills its field to the last byte of the record.
        {"lblCartellaDesc", -1, kLongDesc, QString::fromLatin1(kLongDesc).trimmed()},
    };
}

// Builds the record from FullCard. A length of -1 is replaced by the true size, while the others,
// 200 and 255, go in as they are to imitate damaged records.
RawRecord FullRecord() {
    RawRecord r;
    for (const FieldCase& f : FullCard())
        r.putWithLength(f.control, f.lengthByte < 0 ? int(f.bytes.size()) : f.lengthByte, f.bytes);
    return r;
}

// Reads the program's output as a JSON object. It uses EXPECT because the fatal ASSERT forms
// cannot be used in a function that returns a value; on bad output it gives back an empty object,
// so the caller's checks fail as well.
QJsonObject ParseCard(const CliRun& r) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << r;
    EXPECT_TRUE(doc.isObject()) << r;
    return doc.object();
}

// Three cards and a fragment of 77 bytes, written anew for each test.
class CliScheda : public ::testing::Test {
protected:
    void SetUp() override {
        // Slot 2 is the full card between two sparse ones, so a wrong slot or a wrong
        // record size shows up as the wrong texts.
        bytes_ =
            Archive({RawRecord().put("txtCodice", "PRIMA").put("txtNote", "nota uno"), FullRecord(),
                     RawRecord().put("txtCodice", "TERZA").put("lblCartellaDesc", "ultima")},
                    QByteArray(77, 'z'));
        folder_.writeArchive(bytes_);
    }

    TempFolder folder_;
    // The archive as written, kept so that a test can check that showing a card left every byte
    // alone.
    QByteArray bytes_;
};

// Covers the whole path of a card: bytes of slot 2, field limits, decoding, trimming, and JSON
// escapes for quotes, backslashes, tabs and line breaks.
TEST_F(CliScheda, ShowsEveryFieldOfTheCardDecodedTrimmedAndEscaped) {
    const CliRun r = RunCli(In(folder_, {"scheda", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.err.isEmpty()) << r;

    const QJsonObject card = ParseCard(r);
    // The 28 fields of the record plus lblPosizione.
    EXPECT_EQ(card.size(), 29) << r;
    for (const FieldCase& f : FullCard()) {
        // Checked apart from the value, because a missing key would otherwise read as an empty
        // text and hide the cause.
        ASSERT_TRUE(card.contains(QLatin1String(f.control))) << f.control << "\n" << r;
        const QJsonValue v = card.value(QLatin1String(f.control));
        ASSERT_TRUE(v.isString()) << f.control;
        EXPECT_EQ(v.toString(), f.shown) << f.control;
    }
    // The position is a JSON string, not a number; toString() on a number would give an empty
    // text.
    EXPECT_EQ(card.value(QLatin1String("lblPosizione")).toString(), QStringLiteral("2"));

    EXPECT_EQ(folder_.readArchive(), bytes_) << "showing a card must not change the archive";
}

// Works on the raw output, because QJsonObject does not keep the order in which the keys were
// written.
TEST_F(CliScheda, KeysComeInRecordOrderThenPosition) {
    const CliRun r = RunCli(In(folder_, {"scheda", "2"}));
    ASSERT_EQ(r.exitCode, 0) << r;

    QStringList expected;
    for (const FieldLayout& f : kLayout)
        expected << QLatin1String(f.control);
    expected << QStringLiteral("lblPosizione");

    qsizetype from = 0;
    for (const QString& key : expected) {
        // Each search starts just past the key found before, so a key printed too early is not
        // found and gives -1. The quotes and the colon keep a name from matching inside a longer
        // one.
        const qsizetype at = r.out.indexOf("\"" + key.toLatin1() + "\":", from);
        ASSERT_GE(at, 0) << "key " << key.toStdString() << " missing or out of order\n" << r;
        from = at + 1;
    }
}

// A slot as typed on the command line, the position to be printed for it, and the two fields set
// in that card.
struct SparseCase {
    const char* slot;
    const char* position;
    const char* code;
    const char* otherControl;
    const char* otherText;
};

void PrintTo(const SparseCase& c, std::ostream* os) {
    *os << "scheda " << c.slot;
}

// Joins the archive of CliScheda with a parameter, so the same three cards serve every case.
class CliSchedaSparse : public CliScheda, public ::testing::WithParamInterface<SparseCase> {};

TEST_P(CliSchedaSparse, ShowsThatSlotWithUnsetFieldsEmpty) {
    const SparseCase& c = GetParam();
    const CliRun r = RunCli(In(folder_, {"scheda", c.slot}));
    ASSERT_EQ(r.exitCode, 0) << r;

    const QJsonObject card = ParseCard(r);
    // Needed beside the loop below: a missing key also reads as an empty text there and would pass
    // for an unset field.
    EXPECT_EQ(card.size(), 29) << r;
    for (const FieldLayout& f : kLayout) {
        const QString name = QLatin1String(f.control);
        // Stays empty for the fields the case does not name. Filler after a zero length byte, or
        // text from a neighbouring slot, would show up here.
        QString expected;
        if (name == QLatin1String("txtCodice")) expected = QLatin1String(c.code);
        if (name == QLatin1String(c.otherControl)) expected = QLatin1String(c.otherText);
        EXPECT_EQ(card.value(name).toString(), expected) << f.control;
    }
    EXPECT_EQ(card.value(QLatin1String("lblPosizione")).toString(), QLatin1String(c.position));
}

// The slot as typed goes into the test name, so 3 and 003 give the distinct names Slot3 and
// Slot003.
INSTANTIATE_TEST_SUITE_P(
    , CliSchedaSparse,
    ::testing::Values(SparseCase{"1", "1", "PRIMA", "txtNote", "nota uno"},
                      SparseCase{"3", "3", "TERZA", "lblCartellaDesc", "ultima"},
                      // Leading zeros still name slot 3.
                      SparseCase{"003", "3", "TERZA", "lblCartellaDesc", "ultima"}),
    [](const auto& test) { return "Slot" + std::string(test.param.slot); });

// The trailing fragment after slot 3 is not a card.
TEST_F(CliScheda, SlotBeyondTheEndIsMissing) {
    // Slot 4 is where the 77 stray bytes lie and 5 is past the end of the file. The last starts
    // more than 600 billion bytes in, beyond what a 32-bit offset can hold.
    for (const char* slot : {"4", "5", "123456789"}) {
        const CliRun r = RunCli(In(folder_, {"scheda", slot}));
        // Exit code 1 for a card that is not there, against 2 for a command that is badly written.
        EXPECT_EQ(r.exitCode, 1) << "slot " << slot << "\n" << r;
        EXPECT_TRUE(r.out.isEmpty()) << "slot " << slot << "\n" << r;
        EXPECT_TRUE(r.err.contains(slot)) << "the message should name the slot\n" << r;
        EXPECT_FALSE(r.err.contains(kAccessLine)) << "a missing slot is not an access failure\n"
                                                  << r;
    }
    // Asking for a slot past the end must not make the file grow up to it.
    EXPECT_EQ(folder_.readArchive(), bytes_);
}

// Like `conta`, `scheda` creates the missing archive, with no record in it. Slot 1 is then simply
// missing and the command fails with a message.
TEST(CliSchedaNoArchive, MissingArchiveIsCreatedAndSlotOneIsMissing) {
    TempFolder folder;
    const CliRun r = RunCli(In(folder, {"scheda", "1"}));
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_FALSE(r.err.isEmpty()) << r;
    ASSERT_TRUE(folder.archiveExists());
    EXPECT_EQ(QFileInfo(folder.archivePath()).size(), 0);
}

// ---------------------------------------------------------------------------------------
// Wrong usage and an archive that cannot be opened.

struct UsageCase {
    const char* name;
    QStringList command; // run inside a valid program folder unless it names its own
    // When true, the command is run as it stands, so that the folder option itself can be what is
    // wrong.
    bool ownFolder;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

// Arguments are checked before the archive is touched. The folder starts without one and a valid
// command would create it, so its absence shows that nothing was opened.
TEST_P(CliUsage, IsRejectedWithExitTwoAndWithoutTouchingTheArchive) {
    const UsageCase& c = GetParam();
    TempFolder folder;
    const QStringList args = c.ownFolder ? c.command : In(folder, c.command);

    const CliRun r = RunCli(args);

    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_FALSE(r.err.isEmpty()) << r;
    EXPECT_FALSE(folder.archiveExists()) << "a rejected command must not open the archive";
}

// The numbers mark the limits of a slot: digits only and at least 1. Zero is refused also as 000,
// while 003 is accepted in the sparse card test. A sign, a decimal comma or a trailing letter
// makes the whole argument wrong.
INSTANTIATE_TEST_SUITE_P(
    , CliUsage,
    ::testing::Values(UsageCase{"NoCommand", {}, false},
                      UsageCase{"UnknownCommand", {"elenca"}, false},
                      UsageCase{"CommandInWrongCase", {"CONTA"}, false},
                      UsageCase{"ContaWithArgument", {"conta", "1"}, false},
                      UsageCase{"SchedaWithoutNumber", {"scheda"}, false},
                      UsageCase{"SchedaZero", {"scheda", "0"}, false},
                      UsageCase{"SchedaAllZeros", {"scheda", "000"}, false},
                      UsageCase{"SchedaNegative", {"scheda", "-1"}, false},
                      UsageCase{"SchedaWord", {"scheda", "abc"}, false},
                      UsageCase{"SchedaDecimal", {"scheda", "1,5"}, false},
                      UsageCase{"SchedaTrailingGarbage", {"scheda", "2x"}, false},
                      UsageCase{"SchedaEmpty", {"scheda", ""}, false},
                      UsageCase{"SchedaTwoNumbers", {"scheda", "1", "2"}, false},
                      UsageCase{"FolderOptionWithoutValue", {"conta", "--cartella"}, true},
                      UsageCase{"FolderOptionEmptyValue", {"--cartella=", "conta"}, true},
                      UsageCase{"FolderOptionMissingFolder",
                                {"--cartella", "/nonexistent/stockaro-cli-test-folder", "conta"},
                                true}),
    [](const auto& test) { return std::string(test.param.name); });

// The path exists, so a check for existence alone would accept it; it must also be a folder.
TEST(CliUsageFolder, FolderOptionNamingAFileIsRejected) {
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("non-una-cartella"));
    {
        // Opening for writing creates the file, and the end of this block closes it before the
        // program runs.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const CliRun r = RunCli({"--cartella", file, "conta"});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.out.isEmpty()) << r;
    EXPECT_FALSE(r.err.isEmpty()) << r;
}

// Help is an accepted command, with exit code 0 and its text on the standard output, but it leaves
// the folder without an archive.
TEST(CliAiuto, PrintsTheCommandsAndOpensNothing) {
    TempFolder folder;
    const CliRun r = RunCli(In(folder, {"aiuto"}));
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains("conta")) << r;
    EXPECT_TRUE(r.out.contains("scheda")) << r;
    EXPECT_FALSE(folder.archiveExists());
}

TEST(CliAccess, ArchiveThatCannotBeOpenedGivesTheAccessMessage) {
    TempFolder folder;
    // A folder in place of the archive can be neither opened nor created as a file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QFileInfo(folder.archivePath()).fileName()));

    // Both commands open the archive, so both must fail in the same way, with exit code 1 and
    // nothing on the standard output.
    for (const QStringList& command : {QStringList{"conta"}, QStringList{"scheda", "1"}}) {
        const CliRun r = RunCli(In(folder, command));
        const std::string what = command.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << r;
        EXPECT_TRUE(r.out.isEmpty()) << what << "\n" << r;
        EXPECT_TRUE(r.err.contains(kAccessLine)) << what << "\n" << r;
        EXPECT_TRUE(r.err.contains("Accertarsi di possedere i privilegi di scrittura"))
            << what << "\n"
            << r;
    }
    // The program must not remove the folder to make room for an archive of its own.
    EXPECT_TRUE(QFileInfo(folder.archivePath()).isDir());
}

} // namespace
