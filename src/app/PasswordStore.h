#pragma once

#include <QString>

// "unins000.dll": an INI text file whose entry "Valore" of section "Accesso" holds the
// scrambled access password. Only that entry is read or written; every other line of the
// file stays as it is.
class PasswordStore {
public:
    static inline const QString kFileName = QStringLiteral("unins000.dll");

    explicit PasswordStore(QString path) : path_(std::move(path)) {}

    // The entry; empty when the file, the section or the key is missing. Throws
    // std::runtime_error when the file exists but cannot be read.
    QString read() const;
    // Sets the entry, creating the file, section or key where missing. The file is
    // replaced as a whole (a new file renamed over the old), so a failure leaves the old
    // one intact. Throws std::runtime_error on failure.
    void write(const QString& value) const;

private:
    QString path_;
};
