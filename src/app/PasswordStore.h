#pragma once

#include "archive/SaveFile.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <stdexcept>

// The password store cannot be read or written; what() is for the developer.
class PasswordStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "unins000.dll": an INI text file whose entry "Valore" of section "Accesso" holds the
// scrambled access password. Only that entry is read or written; every other line of the
// file stays as it is.
class PasswordStore {
public:
    static inline const QString kFileName = QStringLiteral("unins000.dll");

    // `open` makes the writer of the new file (a test's may fail part of the way).
    explicit PasswordStore(QString path, archive::SaveFileFactory open = archive::PlainSaveFile)
        : path_(std::move(path)), open_(std::move(open)) {}

    // The entry; empty when the file, the section or the key is missing. Throws
    // PasswordStoreError when the file exists but cannot be read.
    QString read() const;
    // Sets the entry, creating the file, section or key where missing. The file is
    // replaced as a whole (a new file renamed over the old), so a failure leaves the old
    // one intact. Throws PasswordStoreError on failure.
    void write(const QString& value) const;

private:
    QString path_;
    archive::SaveFileFactory open_;
};

// A typed password as it is stored and compared: the letters a-z in capitals, then trimmed.
QString PasswordForm(const QString& typed);

// The access password kept in the store at `path`, unscrambled and trimmed; empty when
// there is none. Throws PasswordStoreError when the store cannot be read or its entry is
// not a scrambled text.
QString ReadStoredPassword(const QString& path);

// The first store of a data folder: the scrambled upper-case form of the first-access
// password that the access window announces, as write() puts it into a new file.
QByteArray FirstStoreContent();

// Writes all the bytes to the device; false when it fails. The first store goes through
// it, so that a test can make the write fail half-way.
using StoreBytesWriter = std::function<bool(QIODevice&, const QByteArray&)>;
bool WriteAllBytes(QIODevice& device, const QByteArray& bytes);

enum class FirstStore { AlreadyThere, Written };

// Gives `folder` its first password store unless it holds one already: a store whose
// password the user has changed is never replaced, also when another copy of the program
// writes the first store at the same moment. The store appears whole or not at all.
// Throws PasswordStoreError when it cannot be written.
FirstStore WriteFirstStore(const QString& folder,
                           const StoreBytesWriter& writeBytes = WriteAllBytes);
