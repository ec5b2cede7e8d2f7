/*
 * Gives each test its own folder and the means to put an archive in it and read files back. The
 * archive's path comes from ArchiveFile, so tests and program agree on the file name. Setup
 * failures throw in TempFolder, while the free WriteFile reports them through gtest.
 */
#include "TempFolder.h"

#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <stdexcept>

TempFolder::TempFolder() {
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::archivePath() const {
    return archive::ArchiveFile::pathIn(path());
}

// Empty for a missing archive as well as an empty one; archiveExists tells them apart.
QByteArray TempFolder::readArchive() const {
    QFile f(archivePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void TempFolder::writeArchive(const QByteArray& bytes) const {
    QFile f(archivePath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test archive");
}

void TempFolder::writeCards(const std::vector<archive::recordtype>& cards) const {
    QByteArray bytes;
    // Records follow each other with no header or separator, so card n starts at n * kRecordSize,
    // counting from 0.
    for (const auto& c : cards)
        bytes.append(reinterpret_cast<const char*>(c.data()), archive::kRecordSize);
    writeArchive(bytes);
    // A new archive has no history: a stock book left by an earlier step would describe
    // other cards, and its last change would be finished on them at the next opening.
    QFile::remove(file(QStringLiteral("Movimenti.csv")));
}

bool TempFolder::archiveExists() const {
    return QFile::exists(archivePath());
}

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

archive::recordtype CardWithCode(const QString& code) {
    archive::recordtype r;
    r.set(archive::Field::varCodice, code);
    return r;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}
