// The zip file written front to back: members given whole and members streamed in pieces
// compressed apart, in the plain form and with the 64-bit sizes, each read back by libzip
// (which checks every member's checksum) and by Python's zipfile, a reader of its own.

#include "sheets/ZipStream.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Every member of a zip file by name, read whole through libzip; empty when it cannot be.
std::map<std::string, std::string> LibzipMembers(const QString& path) {
    std::map<std::string, std::string> members;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        ADD_FAILURE() << "libzip refuses the file, error " << error;
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        std::string bytes(size_t(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        EXPECT_NE(file, nullptr) << stat.name;
        if (!file) continue;
        // libzip compares the checksum once the member is read to its end.
        EXPECT_EQ(zip_fread(file, bytes.data(), stat.size), zip_int64_t(stat.size)) << stat.name;
        char more;
        EXPECT_EQ(zip_fread(file, &more, 1), 0) << stat.name;
        zip_fclose(file);
        members[stat.name] = bytes;
    }
    zip_discard(zip);
    return members;
}

// The same through Python: its check of every member, then each member's name and size.
QString PythonListing(const QString& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "print(z.testzip())\n"
                                 "for i in z.infolist(): print(i.filename, i.file_size)\n"),
                  path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput());
}

struct StreamCase {
    const char* name;
    bool large;
    std::vector<std::string> pieces;
};

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST(ZipStream, MembersWholeAndInPiecesReadBackInEveryForm) {
    const StreamCase cases[] = {
        {"plain, one piece", false, {"<a>uno</a>"}},
        {"plain, pieces and an empty one",
         false,
         {Repeated("<riga>abc</riga>", 5000), "", "x", Repeated("0123456789", 70000)}},
        {"64-bit sizes", true, {Repeated("<riga>abc</riga>", 5000), "", "fine"}},
        {"64-bit sizes, nothing in it", true, {""}},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath("prova.zip");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        sheets::ZipStream zip([&](const QByteArray& bytes) { file.write(bytes); });
        zip.add("prima.xml", "<prima/>");
        zip.begin("flusso/dati.xml", c.large);
        sheets::Deflater deflater(1);
        std::string whole;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            sheets::DeflatedPiece piece;
            deflater.deflate(c.pieces[i], i + 1 == c.pieces.size(), piece);
            zip.put(piece);
            whole += c.pieces[i];
        }
        zip.end();
        zip.add("ultima.txt", "");
        zip.finish();
        file.close();

        const std::map<std::string, std::string> expected{
            {"prima.xml", "<prima/>"}, {"flusso/dati.xml", whole}, {"ultima.txt", ""}};
        EXPECT_TRUE(LibzipMembers(path) == expected);
        EXPECT_EQ(PythonListing(path), QStringLiteral("None\nprima.xml 8\nflusso/dati.xml %1\n"
                                                      "ultima.txt 0\n")
                                           .arg(whole.size()));
    }
}

// The plain form's 32-bit fields refuse what does not fit them, rather than write a file
// every reader would misread.
TEST(ZipStream, APlainMemberPast4GbIsRefused) {
    sheets::ZipStream zip([](const QByteArray&) {});
    zip.begin("grande.xml", false);
    sheets::DeflatedPiece piece;
    piece.size = uint64_t(1) << 32; // as counted by the pieces, without the bytes
    zip.put(piece);
    EXPECT_THROW(zip.end(), sheets::ZipError);
}

} // namespace
