#pragma once

#include "archive/Record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// A fresh program folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    QString archivePath() const;

    QByteArray readArchive() const;
    void writeArchive(const QByteArray& bytes) const;
    // Writes the records one after another as the whole archive, a new one without a
    // stock book.
    void writeCards(const std::vector<archive::recordtype>& cards) const;
    bool archiveExists() const;

private:
    QTemporaryDir dir_;
};

// A whole file's bytes ("<unreadable>" when it cannot be read), and a file written whole
// (a failure fails the test).
QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& bytes);

// Every entry of a folder, hidden ones too, by name: to see what a write left behind.
QStringList Entries(const QString& folder);

// A card whose code is the given text and whose other fields are empty.
archive::recordtype CardWithCode(const QString& code);
