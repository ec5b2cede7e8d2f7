// The spreadsheet file on its own: its exact bytes (as the tests' reference writes them from
// texts, which the export's own streams are held to), how cell texts are encoded, and how
// the file replaces an earlier one.

#include "export/ExportWriter.h"
#include "ExpectedFile.h"
#include "FailingWriters.h"
#include "OtherUser.h"
#include "ReferenceExport.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

using exporting::ExportRow;

namespace {

ExportRow RowWith(std::initializer_list<std::pair<int, QString>> cells) {
    ExportRow row;
    for (const auto& [col, text] : cells)
        row[static_cast<size_t>(col)] = text;
    return row;
}

TEST(ExportBytes, OneRecordFileIsHeadThenItsRowThenTheClosingTags) {
    const QByteArray bytes = reference::ExportBytes({RowWith({{0, "ABC"}})});

    // Every cell is marked as text for both spreadsheet programs, the empty ones too.
    const QByteArray text = "<td style=\"text-align: left; mso-number-format:\\@;\" "
                            "sdnum=\"1033;0;@\">";
    QByteArray abcRow = "<tr>" + text + "ABC</td>";
    for (int i = 0; i < 18; ++i)
        abcRow += text + "</td>";
    abcRow += "</tr>";
    EXPECT_EQ(bytes, expected::Head() + abcRow + expected::kTail);

    EXPECT_TRUE(bytes.startsWith("<html"));
    EXPECT_TRUE(bytes.endsWith("</html>"));
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_FALSE(bytes.contains('\n'));
}

TEST(ExportBytes, RowsKeepTheirOrderAndEmptyRowsAreWrittenToo) {
    const QByteArray bytes = reference::ExportBytes(
        {RowWith({{0, "A"}, {18, "ultima"}}), ExportRow{}, RowWith({{4, "descr"}})});

    EXPECT_EQ(bytes, expected::Head() +
                         expected::Row({"A",
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        {},
                                        "ultima"}) +
                         expected::Row({}) + expected::Row({{}, {}, {}, {}, "descr"}) +
                         expected::kTail);
}

// The six number columns hold numbers where the stored text is one, and text where not.
TEST(ExportBytes, NumberColumnsAreNumbersOnlyWhereTheTextIsANumber) {
    struct Case {
        int column;
        QString stored;
        QByteArray cell;
    };
    const QByteArray text = "<td style=\"text-align: left; mso-number-format:\\@;\" "
                            "sdnum=\"1033;0;@\">";
    const Case cases[] = {
        {11, "12",
         "<td style=\"text-align: left; mso-number-format:0;\" x:num=\"12\" "
         "sdval=\"12\" sdnum=\"1033;0;0\">12</td>"},
        {12, "2,50",
         "<td style=\"text-align: left; mso-number-format:Fixed;\" x:num=\"2.5\" "
         "sdval=\"2.5\" sdnum=\"1033;0;0.00\">2,50</td>"},
        {13, "-0,1",
         "<td style=\"text-align: left; mso-number-format:Fixed;\" x:num=\"-0.1\" "
         "sdval=\"-0.1\" sdnum=\"1033;0;0.00\">-0,1</td>"},
        {14, "1E15",
         "<td style=\"text-align: left; mso-number-format:Fixed;\" x:num=\"1e+15\" "
         "sdval=\"1e+15\" sdnum=\"1033;0;0.00\">1E15</td>"},
        {15, "22",
         "<td style=\"text-align: left; mso-number-format:0;\" x:num=\"22\" "
         "sdval=\"22\" sdnum=\"1033;0;0\">22</td>"},
        {16, "1.000", text + "1.000</td>"},
        {11, "tre", text + "tre</td>"},
        {12, ",", text + ",</td>"},
        {12, "", text + "</td>"},
        // A text column never holds a number, however the text looks.
        {0, "0012", text + "0012</td>"},
        {2, "1E5", text + "1E5</td>"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = reference::ExportBytes({RowWith({{c.column, c.stored}})});
        EXPECT_TRUE(bytes.contains(c.cell)) << c.column << " " << c.stored.toStdString();
    }
}

struct CellCase {
    const char* name;
    QString text;
    QByteArray bytes;
};

void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class CellEncoding : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellEncoding, GoesIntoTheFileAsExpected) {
    QByteArray out = "[";
    exporting::AppendCell(out, GetParam().text);
    EXPECT_EQ(out, "[" + GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CellEncoding,
    ::testing::Values(
        CellCase{"plain", "Cavo HDMI 2m", "Cavo HDMI 2m"},
        CellCase{"accented letters are single bytes", QStringLiteral("àèéìòù ÀÈÉ ç ñ °"),
                 "\xE0\xE8\xE9\xEC\xF2\xF9 \xC0\xC8\xC9 \xE7 \xF1 \xB0"},
        CellCase{"euro and typographic marks from the upper code page",
                 QStringLiteral("€ 10,00 “ok” – … Œ"), "\x80 10,00 \x93ok\x94 \x96 \x85 \x8C"},
        CellCase{"markup characters are escaped", "Tom & Jerry <b>si</b> 3>2",
                 "Tom &amp; Jerry &lt;b&gt;si&lt;/b&gt; 3&gt;2"},
        CellCase{"an entity typed by the user stays visible as typed", "&amp;", "&amp;amp;"},
        CellCase{"blanks and control characters trimmed, inner blanks kept",
                 QStringLiteral(" \t  due  parole \x01 "), "due  parole"},
        CellCase{"inner line breaks become references", "riga uno\r\nriga due",
                 "riga uno&#13;&#10;riga due"},
        CellCase{"every inner control character becomes a reference, never a raw byte",
                 QStringLiteral("a\x07"
                                "b\x1B[31mc\td") +
                     QChar(0) +
                     QStringLiteral("e\x1F"
                                    "f"),
                 "a&#7;b&#27;[31mc&#9;d&#0;e&#31;f"},
        CellCase{"outside the code page: numeric references", QStringLiteral("Ω ≤ 5 \u4E2D"),
                 "&#937; &#8804; 5 &#20013;"},
        CellCase{"a character beyond the basic plane is one reference",
                 QString::fromUtf8("ok \xF0\x9F\x98\x80!"), "ok &#128512;!"},
        CellCase{"half a surrogate pair", QString(QChar(0xD800)) + "x", "&#65533;x"},
        CellCase{"blank", "   ", ""}));

TEST(WriteExport, ReplacesAnEarlierLongerFileWhole) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    WriteFile(path, QByteArray(200000, 'x'));
    const QByteArray bytes = reference::ExportBytes({RowWith({{0, "ABC"}})});

    reference::WriteExport(path, bytes);

    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

TEST(WriteExport, RowsStreamedInSlicesGiveTheSameBytes) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    // Enough rows for several slices of the stream, each row different.
    std::vector<ExportRow> rows(6000);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = RowWith({{0, QString::number(i)}, {5, QStringLiteral("è & <%1>").arg(i)}});

    reference::WriteExport(path, qsizetype(rows.size()),
                           [&](qsizetype r) { return std::span<const QString>(rows[r]); });

    const QByteArray written = ReadFile(path);
    EXPECT_GT(written.size(), 3 << 20);
    EXPECT_TRUE(written == reference::ExportBytes(rows)); // not printed: megabytes
}

TEST(WriteExport, FailureHalfWayLeavesTheEarlierFileAndNoTemporaryFile) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    WriteFile(path, "earlier export");
    const ExportRow row = RowWith({{0, "ABC"}});

    // Thousands of rows go to the disk before the failure, in more than one slice.
    EXPECT_THROW(reference::WriteExport(path, 20000,
                                        [&](qsizetype r) {
                                            if (r == 15000) throw std::runtime_error("disk full");
                                            return std::span<const QString>(row);
                                        }),
                 std::runtime_error);

    EXPECT_EQ(ReadFile(path), "earlier export");
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

// The disk fills up at the start, in the middle and at the last byte of the new file: the
// export fails with its own error, the earlier file keeps every byte and no temporary file
// stays behind. Both ways of writing, whole and in slices, stop the same way.
TEST(WriteExport, ADiskFullPartWayLeavesTheEarlierFileWholeAndNoTemporaryFile) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    std::vector<ExportRow> rows(3000, RowWith({{0, "ABC"}, {4, "una descrizione"}}));
    const QByteArray bytes = reference::ExportBytes(rows);
    for (const qint64 limit : {qint64(0), qint64(1), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(limit);
        WriteFile(path, "earlier export");

        EXPECT_THROW(reference::WriteExport(path, bytes, FailingSaveFile::After(limit)),
                     exporting::ExportError);
        EXPECT_EQ(ReadFile(path), "earlier export");
        EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});

        EXPECT_THROW(reference::WriteExport(
                         path, qsizetype(rows.size()),
                         [&](qsizetype r) { return std::span<const QString>(rows[r]); },
                         FailingSaveFile::After(limit)),
                     exporting::ExportError);
        EXPECT_EQ(ReadFile(path), "earlier export");
        EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
    }
    // With room for every byte the same writer replaces the file.
    reference::WriteExport(path, bytes, FailingSaveFile::After(bytes.size()));
    EXPECT_TRUE(ReadFile(path) == bytes);
}

// A file of more than 64 MB, past the point where the writer starts making what it has
// written durable while the rest comes: whole when every slice is written; when the
// producer or the disk fails after that point, the earlier file keeps every byte and no
// temporary file stays behind.
TEST(WriteExport, ALargeFileIsWrittenWholeOrNotAtAll) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    constexpr int kSlices = 72;
    const qint64 kSliceBytes = 1 << 20;
    const auto producer = [&](int failAt) {
        return [failAt, kSliceBytes](const exporting::SliceSink& sink) {
            for (int i = 0; i < kSlices; ++i) {
                if (i == failAt) throw std::runtime_error("disk full");
                sink(QByteArray(kSliceBytes, char('a' + i % 26)));
            }
        };
    };

    exporting::WriteExportSlices(path, producer(-1));
    const QByteArray written = ReadFile(path);
    ASSERT_EQ(written.size(), kSlices * kSliceBytes);
    for (int i = 0; i < kSlices; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i * kSliceBytes], 'a' + i % 26);
        EXPECT_EQ(written[(i + 1) * kSliceBytes - 1], 'a' + i % 26);
    }

    WriteFile(path, "earlier export");
    EXPECT_THROW(exporting::WriteExportSlices(path, producer(70)), std::runtime_error);
    EXPECT_EQ(ReadFile(path), "earlier export");
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});

    EXPECT_THROW(exporting::WriteExportSlices(path, producer(-1),
                                              FailingSaveFile::After(70 * kSliceBytes + 1)),
                 exporting::ExportError);
    EXPECT_EQ(ReadFile(path), "earlier export");
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

TEST(WriteExport, TargetThatCannotBeReplacedThrowsAndLeavesNothingBehind) {
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    ASSERT_TRUE(QDir(folder.path()).mkdir("Magazzino.xls"));
    const QString missingFolder = folder.file("nessuna/Magazzino.xls");

    EXPECT_THROW(reference::WriteExport(path, reference::ExportBytes({})), exporting::ExportError);
    EXPECT_THROW(reference::WriteExport(missingFolder, "x"), exporting::ExportError);

    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(Entries(path).isEmpty());
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

} // namespace

namespace {

TEST(WriteExport, AFolderThatRefusesNewFilesGetsTheFileWrittenInPlace) {
    // The administrator may create files in any folder.
    if (!RunningAsOrdinaryUser()) return;
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    WriteFile(path, "earlier export, longer than the new one by far");
    ASSERT_TRUE(
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    reference::WriteExport(path, QByteArray("<html></html>"));

    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadFile(path), "<html></html>");
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

// The copies of old files kept in the temporary folder while a file is written in place.
QStringList KeptCopies() {
    return QDir::temp().entryList({"stockaro-Magazzino.xls-*"}, QDir::Files | QDir::Hidden);
}

// Written in place, the file is emptied when it is opened: until the new bytes are whole, a
// copy of the old ones waits in the temporary folder, and a failure at any point puts them
// back. Where even that fails, the error names the copy, which is left for the user.
TEST(WriteExport, AFailedWriteInPlacePutsTheOldFileBackOrSaysWhereItsCopyIs) {
    if (!RunningAsOrdinaryUser()) return;
    TempFolder folder;
    const QString path = folder.file("Magazzino.xls");
    const QByteArray old = QByteArray("earlier export ").repeated(200000); // 3 MB
    WriteFile(path, old);
    const QFileDevice::Permissions open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QStringList before = KeptCopies();
    const QByteArray slice(1 << 20, 'n');

    // The disk fills at every step of the way: in the first slice, after some, at the end.
    for (const qint64 limit : {qint64(0), qint64(100), qint64(2 << 20), qint64(5 << 20) - 1}) {
        SCOPED_TRACE(limit);
        EXPECT_THROW(exporting::WriteExportSlices(
                         path,
                         [&](const exporting::SliceSink& sink) {
                             for (int i = 0; i < 5; ++i)
                                 sink(slice);
                         },
                         FailingSaveFile::After(limit)),
                     exporting::ExportError);
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(KeptCopies(), before);
    }
    // The rows of the archive stop coming half-way (an archive that cannot be read).
    EXPECT_THROW(exporting::WriteExportSlices(path,
                                              [&](const exporting::SliceSink& sink) {
                                                  sink(slice);
                                                  throw std::runtime_error("archive unreadable");
                                              }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(KeptCopies(), before);

    // The file itself becomes read-only half-way: its old bytes cannot go back.
    try {
        exporting::WriteExportSlices(path, [&](const exporting::SliceSink& sink) {
            sink(slice);
            QFile::setPermissions(path, QFileDevice::ReadOwner);
            throw std::runtime_error("disk full");
        });
        ADD_FAILURE() << "written";
    } catch (const exporting::OldFileLostError& e) {
        EXPECT_EQ(ReadFile(e.copy()), old);
        EXPECT_EQ(exporting::OldFileLostMessage(path, e.copy()),
                  QString::fromUtf8("Impossibile scrivere il file \"") + path +
                      QString::fromUtf8("\": l'esportazione non è avvenuta e il file già presente "
                                        "non è stato possibile rimetterlo com'era. Una copia del "
                                        "file com'era prima è in \"") +
                      e.copy() + "\".");
        QFile::remove(e.copy());
    }
    QFile::setPermissions(folder.path(), open);
    EXPECT_EQ(Entries(folder.path()), QStringList{"Magazzino.xls"});
}

} // namespace
