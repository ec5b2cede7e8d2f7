// The export straight from the archive's bytes against the export window's own, which
// decodes every card into its preview and writes from there: on archives with awkward cards
// the two must write the same file in each of the three forms.

#include "ExpectedFile.h"
#include "FailingWriters.h"
#include "FakeDesktop.h"
#include "ReferenceExport.h"
#include "TempFolder.h"

#include "archive/ArchiveFile.h"
#include "archive/Record.h"
#include "export/ArchiveExport.h"
#include "export/SheetForms.h"
#include "export/TfrmExpMagazzino.h"
#include "root/Application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

using archive::Field;
using archive::recordtype;
using exporting::ExportFormat;

namespace {

// Stores bytes in a field as they are, length byte and all, with no trimming or encoding:
// what an older copy of the program or a damaged file may have left there.
void SetRaw(recordtype& record, Field field, const QByteArray& bytes) {
    const archive::FieldInfo& info = archive::Info(field);
    const int length = int(std::min<qsizetype>(bytes.size(), info.width));
    record.data()[info.offset] = std::uint8_t(length);
    std::memcpy(record.data() + info.offset + 1, bytes.constData(), size_t(length));
}

const Field kNumberFields[] = {Field::varGiacenza,   Field::varCosto,   Field::varValore,
                               Field::varPrezzo,     Field::varPercIva, Field::varPrezzo_con_Iva,
                               Field::varSottoscorta};

// Texts of number fields that are numbers, almost numbers, or no numbers at all.
const char* const kNumberTexts[] = {
    "0",
    "12",
    "12,50",
    "-3",
    "+7",
    "-0",
    "-0,00",
    ",5",
    "5,",
    "0012",
    "1E5",
    "1e-3",
    "2,5E+3",
    " 12 ",
    "\t4\r\n",
    "12 34",
    "1.5",
    "1,2,3",
    ",",
    "-",
    "+,",
    "abc",
    "12a",
    "\x80"
    "5",
    "9999999999999999999",
    "18446744073709551615",
    "99999999999999999999",
    "0,1234567890123456789",
    "1234567890,123456789",
    "0,30000000000000004",
    "1E400",
    "123456789012345678,9",
    "\xB2",
    "-,5",
    // Where the shortest form of a number turns to its exponent form and back.
    "100",
    "100000",
    "123456",
    "120000000",
    "1000000000000000",
    "999999999999999",
    "0,001",
    "0,0001",
    "0,000123",
    "0,00012",
    "-0,00001",
    "00000,000010",
    "10,50",
    "1005",
    // Read in extended precision, these land a step away from the double nearest to them:
    // the cell holds that value and its own shortest form, not the digits as typed.
    "1155,9619454292",
    "33,16289693477",
};

// Every card that has given trouble somewhere: blank ones, every escaped character,
// every byte of the code page, numbers and non-numbers, stored bytes longer than their field.
std::vector<recordtype> AwkwardCards() {
    std::vector<recordtype> cards;
    cards.push_back(recordtype());
    cards.push_back(recordtype::blankCard());

    recordtype markup;
    markup.set(Field::varCodice, QStringLiteral("A&B<C>D"));
    markup.set(Field::varDescrizione, QStringLiteral("\"virgolette\"; punto e virgola"));
    markup.set(Field::varNote, QStringLiteral("<td>&amp;</td>"));
    cards.push_back(markup);

    recordtype controls;
    QByteArray everyControl = "x";
    for (int b = 0; b < 32; ++b)
        everyControl += char(b);
    everyControl += 'y';
    SetRaw(controls, Field::varCodice, everyControl);
    SetRaw(controls, Field::varNote, QByteArray("\r\n riga uno\r\nriga due\t \x01", 24));
    SetRaw(controls, Field::varAccessori, QByteArray("\0\0tra due nul\0", 14));
    SetRaw(controls, Field::varFile01, "C:\\Dati\\\"foto\";1.jpg");
    cards.push_back(controls);

    // Each byte from 0x7F up, in text fields and in a number field.
    recordtype high;
    QByteArray upper;
    for (int b = 0x7F; b < 0x100; ++b)
        upper += char(b);
    SetRaw(high, Field::varDescrizione, upper);
    SetRaw(high, Field::varCartellaDesc, upper.right(64));
    SetRaw(high, Field::varCosto, "\x80 12,50");
    cards.push_back(high);

    for (const char* text : kNumberTexts) {
        recordtype r;
        r.set(Field::varCodice, QStringLiteral("N"));
        for (Field f : kNumberFields)
            SetRaw(r, f, QByteArray(text));
        cards.push_back(r);
    }

    // Random digits, commas and signs in the number fields, random bytes elsewhere, and
    // length bytes past their field's width: over a thousand cards, so both writers go
    // through several blocks of the archive and several slices of the file.
    std::mt19937 random(20261215);
    const auto digits = [&](int n) {
        QByteArray d;
        for (int i = 0; i < n; ++i)
            d += char('0' + random() % 10);
        return d;
    };
    for (int i = 0; i < 1500; ++i) {
        recordtype r;
        if (i % 100 == 7) {
            for (std::uint8_t& b : std::span(r.data(), archive::kRecordSize))
                b = std::uint8_t(random());
            cards.push_back(r);
            continue;
        }
        r.set(Field::varCodice, QStringLiteral("R-%1").arg(i));
        for (Field f : kNumberFields) {
            QByteArray text = random() % 5 == 0 ? "-" : "";
            if (i % 2) {
                text += digits(int(random() % 21));
                if (random() % 2) text += ',' + digits(int(random() % 21));
            } else {
                // A few digits among zeros, as amounts and quantities mostly are: the
                // shortest forms, plain and with exponents, of numbers of every size.
                const QByteArray zeros(int(random() % 10), '0');
                text += zeros.left(int(random() % 3)) + digits(1 + int(random() % 6)) + zeros;
                if (random() % 2) text.insert(qsizetype(random() % text.size()), ',');
            }
            SetRaw(r, f, text);
        }
        for (const Field f : {Field::varNote, Field::varDescrizione, Field::varAccessori}) {
            QByteArray text;
            for (int n = int(random() % 255); n > 0; --n)
                text += char(random());
            SetRaw(r, f, text);
        }
        cards.push_back(r);
    }
    return cards;
}

// Every member of a workbook by name, but its creation time, which tells the two apart.
std::map<std::string, QByteArray> WorkbookMembers(const QString& path) {
    std::map<std::string, QByteArray> members;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip) {
        ADD_FAILURE() << "not a zip file: " << path.toStdString();
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        QByteArray bytes(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), zip_int64_t(stat.size));
        zip_fclose(file);
        members[stat.name] = bytes;
    }
    zip_discard(zip);
    return members;
}

struct Three {
    QString window;
    QString stream;
    QString text; // the card texts decoded, through the writers of typed texts
};

// The window's file, the streamed one, and the one the text writers make from the decoded
// cards (an empty archive's .xls has its ten empty rows), side by side in a folder of
// their own.
Three ExportThreeWays(const TempFolder& shop, const TempFolder& out, ExportFormat format,
                      const std::vector<recordtype>& cards) {
    const QString ext = exporting::Extension(format);
    Three files{out.file("finestra" + ext), out.file("flusso" + ext), out.file("testi" + ext)};
    FakeDesktop desktop;
    Application app(desktop, shop.path());
    TfrmExpMagazzino window(app);
    EXPECT_EQ(window.LoadArchive(), std::optional<qint64>(cards.size()));
    window.WriteGrid(files.window);
    EXPECT_EQ(exporting::ExportArchive(shop.archivePath(), files.stream, format),
              qint64(cards.size()));
    const qsizetype rows =
        cards.empty() && format == ExportFormat::Xls ? 10 : qsizetype(cards.size());
    reference::WriteSheet(format, files.text, rows, [&](qsizetype r) {
        reference::SheetRow row;
        if (cards.empty()) return row;
        for (int c = 0; c < exporting::kSheetColumns; ++c)
            row[size_t(c)] = cards[size_t(r)].get(exporting::SheetColumns()[size_t(c)].field);
        return row;
    });
    return files;
}

// Where two files first differ.
qsizetype FirstDifference(const QByteArray& a, const QByteArray& b) {
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

class ArchiveExport : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(ArchiveExport, WritesWhatTheTextWritersWriteForAwkwardCards) {
    TempFolder shop;
    TempFolder out;
    const std::vector<recordtype> cards = AwkwardCards();
    shop.writeCards(cards);

    const Three files = ExportThreeWays(shop, out, GetParam(), cards);

    if (GetParam() == ExportFormat::Xlsx) {
        const auto stream = WorkbookMembers(files.stream);
        EXPECT_EQ(stream.size(), 6u);
        EXPECT_TRUE(stream == WorkbookMembers(files.text));
        EXPECT_TRUE(stream == WorkbookMembers(files.window));
        return;
    }
    const QByteArray written = ReadFile(files.stream);
    EXPECT_GT(written.size(), 1 << 20); // more than one slice
    const QByteArray text = ReadFile(files.text);
    EXPECT_TRUE(written == text) << "differ at byte " << FirstDifference(written, text);
    EXPECT_TRUE(written == ReadFile(files.window));
}

TEST_P(ArchiveExport, AnEmptyArchiveGivesWhatTheEmptyWindowGives) {
    TempFolder shop;
    TempFolder out;
    shop.writeCards({});

    const Three files = ExportThreeWays(shop, out, GetParam(), {});

    if (GetParam() == ExportFormat::Xlsx) {
        EXPECT_TRUE(WorkbookMembers(files.window) == WorkbookMembers(files.stream));
        EXPECT_TRUE(WorkbookMembers(files.text) == WorkbookMembers(files.stream));
        return;
    }
    EXPECT_EQ(ReadFile(files.stream), ReadFile(files.window));
    EXPECT_EQ(ReadFile(files.stream), ReadFile(files.text));
    if (GetParam() == ExportFormat::Xls) {
        EXPECT_EQ(ReadFile(files.stream),
                  expected::Head() + expected::EmptyRows(10) + expected::kTail);
    }
}

// The disk fills up at the start, part way and at the last byte: the earlier file keeps
// every byte and no temporary file stays behind, in every form.
TEST_P(ArchiveExport, ADiskFullPartWayLeavesTheEarlierFileWhole) {
    TempFolder shop;
    TempFolder out;
    std::vector<recordtype> cards;
    for (int i = 0; i < 2000; ++i)
        cards.push_back(CardWithCode(QStringLiteral("ABC%1").arg(i)));
    cards[1500].set(Field::varNote, QStringLiteral("quasi alla fine"));
    shop.writeCards(cards);
    const QString path = out.file("Magazzino" + exporting::Extension(GetParam()));
    exporting::ExportArchive(shop.archivePath(), path, GetParam());
    const qint64 size = QFileInfo(path).size();
    ASSERT_GT(size, 10000);

    for (const qint64 limit : {qint64(0), qint64(1), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        WriteFile(path, "export di ieri");
        EXPECT_THROW(exporting::ExportArchive(shop.archivePath(), path, GetParam(),
                                              FailingSaveFile::After(limit)),
                     exporting::ExportError);
        EXPECT_EQ(ReadFile(path), "export di ieri");
        EXPECT_EQ(Entries(out.path()), QStringList{path.section('/', -1)});
    }
    EXPECT_EQ(exporting::ExportArchive(shop.archivePath(), path, GetParam(),
                                       FailingSaveFile::After(size)),
              2000);
    EXPECT_EQ(QFileInfo(path).size(), size);
}

// Texts retouched in the preview at both ends of the archive's blocks and in the middle of
// one: each goes into its own row, as the text writers put it there, and no other row
// changes.
TEST_P(ArchiveExport, RetouchedTextsReachTheirOwnRowsInEveryBlock) {
    TempFolder shop;
    TempFolder out;
    std::vector<recordtype> cards;
    for (int i = 0; i < 1000; ++i) {
        recordtype card = CardWithCode(QStringLiteral("C%1").arg(i));
        card.set(Field::varAccessori, QStringLiteral("proprio %1").arg(i));
        cards.push_back(card);
    }
    shop.writeCards(cards);
    const exporting::Retouched retouched{{0, QStringLiteral("primo")},
                                         {255, QStringLiteral("fine del primo blocco")},
                                         {256, QStringLiteral("inizio del secondo")},
                                         {700, QStringLiteral(" <&> \"sette\"; cento ")},
                                         {999, QString::fromUtf8("ultimo €")}};
    const QString ext = exporting::Extension(GetParam());
    const QString stream = out.file("flusso" + ext);
    const QString text = out.file("testi" + ext);

    ASSERT_TRUE(exporting::ExportPreview(shop.archivePath(), stream, GetParam(), 1000, retouched));
    reference::WriteSheet(GetParam(), text, 1000, [&](qsizetype r) {
        reference::SheetRow row;
        for (int c = 0; c < exporting::kSheetColumns; ++c) {
            const Field field = exporting::SheetColumns()[size_t(c)].field;
            const auto edit = retouched.find(int(r));
            row[size_t(c)] = field == Field::varAccessori && edit != retouched.end()
                                 ? edit->second
                                 : cards[size_t(r)].get(field);
        }
        return row;
    });

    if (GetParam() == ExportFormat::Xlsx) {
        EXPECT_TRUE(WorkbookMembers(stream) == WorkbookMembers(text));
        return;
    }
    const QByteArray written = ReadFile(stream);
    const QByteArray expected = ReadFile(text);
    EXPECT_TRUE(written == expected) << "differ at byte " << FirstDifference(written, expected);
    EXPECT_TRUE(written.contains("inizio del secondo"));
    EXPECT_FALSE(written.contains("proprio 256"));
    EXPECT_TRUE(written.contains("proprio 257"));
}

// The archive holds fewer cards than were counted (another copy cut it short meanwhile):
// whether it ends in the last block or blocks before the count, the export fails and the
// earlier file keeps every byte, with no temporary file beside it.
TEST_P(ArchiveExport, AnArchiveShorterThanCountedLeavesTheEarlierFileWhole) {
    TempFolder shop;
    TempFolder out;
    shop.writeCards(std::vector<recordtype>(1000, CardWithCode(QStringLiteral("ABC"))));
    const QString path = out.file("Magazzino" + exporting::Extension(GetParam()));
    WriteFile(path, "export di ieri");

    for (const qint64 counted : {qint64(1001), qint64(5000)}) {
        SCOPED_TRACE(counted);
        EXPECT_THROW(exporting::ExportPreview(shop.archivePath(), path, GetParam(), counted, {}),
                     archive::ArchiveError);
        EXPECT_EQ(ReadFile(path), "export di ieri");
        EXPECT_EQ(Entries(out.path()), QStringList{path.section('/', -1)});
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ArchiveExport, ::testing::Values(ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Csv),
    [](const auto& test) { return exporting::Extension(test.param).mid(1).toStdString(); });

TEST(ArchiveExportErrors, AnArchiveThatCannotBeReadLeavesTheFileAsItWas) {
    TempFolder shop;
    TempFolder out;
    ASSERT_TRUE(QDir(shop.path()).mkdir(QStringLiteral("Magazzino.pro")));
    const QString path = out.file("Magazzino.xls");
    WriteFile(path, "export di ieri");

    EXPECT_THROW(exporting::ExportArchive(shop.archivePath(), path, ExportFormat::Xls),
                 archive::ArchiveError);

    EXPECT_EQ(ReadFile(path), "export di ieri");
    EXPECT_EQ(Entries(out.path()), QStringList{"Magazzino.xls"});
}

} // namespace

namespace {

// The workbook is built in the target's own folder, as the other forms are: no temporary
// folder is needed (here the one named does not exist), and the folder holds the file alone.
TEST(WorkbookBuilding, NeedsNoTemporaryFolder) {
    TempFolder shop;
    shop.writeCards({CardWithCode("A1"), CardWithCode("A2")});
    TempFolder out;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(out.file("non-esiste")));
    struct Restore {
        QByteArray value;
        ~Restore() {
            if (value.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", value);
        }
    } restore{before};

    EXPECT_EQ(
        exporting::ExportArchive(shop.archivePath(), out.file("schede.xlsx"), ExportFormat::Xlsx),
        2);

    EXPECT_EQ(Entries(out.path()), QStringList{"schede.xlsx"});
    EXPECT_EQ(WorkbookMembers(out.file("schede.xlsx")).size(), 6u);
}

} // namespace
