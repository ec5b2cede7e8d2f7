/*
 * Reads and rewrites one entry of an INI file that holds a scrambled password, and creates that
 * file for a new data folder. Both read() and write() pass the bytes through Content and Split,
 * then walk the lines with SectionOf and SetsKey, so they agree on what counts as the entry.
 * WriteFirstStore takes another path and renames a finished file into place. Scrambling stays
 * outside the class: FirstStoreContent scrambles, ReadStoredPassword unscrambles, and write()
 * stores the text it is given.
 */
#include "app/PasswordStore.h"

#include "app/TCrypt.h"
#include "archive/Numbers.h"

#include <QDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <optional>
#include <stdexcept>

namespace {

const QByteArray kSection = "accesso";
const QByteArray kKey = "valore";

struct Lines {
    QList<QByteArray> lines; // without their line ends
    QByteArray eol = "\r\n";
    bool endsWithEol = true;
};

Lines Split(const QByteArray& content) {
    Lines l;
    if (!content.contains("\r\n") && content.contains('\n')) l.eol = "\n";
    l.endsWithEol = content.isEmpty() || content.endsWith('\n');
    l.lines = content.split('\n');
    // The split leaves an empty piece after a final line end, and one for empty content. Dropped
    // here, "a\nb\n" counts as two lines and a missing file as none.
    if (l.endsWithEol) l.lines.removeLast();
    for (QByteArray& line : l.lines)
        if (line.endsWith('\r')) line.chop(1);
    return l;
}

// The section a line opens, lower-cased, or nothing.
std::optional<QByteArray> SectionOf(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.startsWith('[') && t.endsWith(']')) return t.mid(1, t.size() - 2).trimmed().toLower();
    return std::nullopt;
}

// Whether the line sets the key (names compare without case, as INI readers do).
bool SetsKey(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    return eq > 0 && line.left(eq).trimmed().toLower() == kKey;
}

QByteArray Content(const QString& path, bool& exists) {
    QFile f(path);
    exists = f.exists();
    if (!exists) return {};
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        throw PasswordStoreError("cannot read the password store");
    return f.readAll();
}

} // namespace

QString PasswordStore::read() const {
    bool exists = false;
    const QByteArray content = Content(path_, exists);
    bool inSection = false;
    for (const QByteArray& line : Split(content).lines) {
        if (const auto s = SectionOf(line)) {
            inSection = *s == kSection;
        } else if (inSection && SetsKey(line)) {
            // Cut at the first '=', so a later one belongs to the value: Valore = "a=b" gives a=b.
            // Trimming before the quotes go keeps the spaces inside them.
            QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return QString::fromLatin1(value);
        }
    }
    return {};
}

void PasswordStore::write(const QString& value) const {
    bool exists = false;
    Lines l = Split(Content(path_, exists));
    const QByteArray entry = "Valore=" + value.toLatin1();

    // Where a missing entry would go: after the last line of the section that is not blank. With
    // "[Accesso]", "x=1", "", "[Altro]" lastOfSection ends at 1 and the entry is inserted at 2,
    // ahead of the blank line.
    qsizetype sectionAt = -1, lastOfSection = -1;
    bool written = false;
    bool inSection = false;
    for (qsizetype i = 0; i < l.lines.size() && !written; ++i) {
        if (const auto s = SectionOf(l.lines[i])) {
            inSection = *s == kSection;
            if (inSection) sectionAt = lastOfSection = i;
        } else if (inSection) {
            if (SetsKey(l.lines[i])) {
                l.lines[i] = entry;
                written = true;
            } else if (!l.lines[i].trimmed().isEmpty()) {
                lastOfSection = i;
            }
        }
    }
    if (!written) {
        if (sectionAt >= 0) {
            l.lines.insert(lastOfSection + 1, entry);
        } else {
            l.lines << "[Accesso]" << entry;
        }
    }

    QByteArray out;
    for (qsizetype i = 0; i < l.lines.size(); ++i) {
        out += l.lines[i];
        // `written` is true only when an existing entry was replaced; then a last line without a
        // line end stays so. An added entry always gets one.
        if (i + 1 < l.lines.size() || l.endsWithEol || !written) out += l.eol;
    }
    const std::unique_ptr<QSaveFile> file = open_(path_);
    if (!file->open(QIODevice::WriteOnly) || file->write(out) != out.size() || !file->commit())
        throw PasswordStoreError("cannot write the password store");
}

QByteArray FirstStoreContent() {
    // Capitals then trim, as in PasswordForm: the two must change together, or the first password
    // typed would not match.
    const QString scrambled =
        TCrypt::Encripta(archive::Trim(archive::AsciiUpper(FirstAccessPassword())));
    return "[Accesso]\r\nValore=" + scrambled.toLatin1() + "\r\n";
}

bool WriteAllBytes(QIODevice& device, const QByteArray& bytes) {
    return device.write(bytes) == bytes.size();
}

FirstStore WriteFirstStore(const QString& folder, const StoreBytesWriter& writeBytes) {
    const QString path = QDir(folder).filePath(PasswordStore::kFileName);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) return FirstStore::AlreadyThere;

    // Written aside and renamed into place: a reader never sees half a store, and the
    // rename refuses to replace a store that appeared in the meantime.
    QTemporaryFile temp(
        QDir(folder).filePath(PasswordStore::kFileName + QStringLiteral(".XXXXXX")));
    if (!temp.open()) throw PasswordStoreError("cannot create the password store");
    // A temporary file is private to its owner; the store gets the permissions of any
    // other file the user creates, so a folder shared by several users stays usable.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The flush hands Qt's buffer to the system before fsync, and both precede the rename, so the
    // final name never stands for unsynced bytes. With a umask of 022 the mode becomes 0644.
    const bool written = writeBytes(temp, FirstStoreContent()) && temp.flush() &&
                         ::fchmod(temp.handle(), 0666 & ~mask) == 0 && ::fsync(temp.handle()) == 0;
    if (!written) throw PasswordStoreError("cannot write the password store");
    if (temp.rename(path)) {
        // The object now carries the store's own name; with auto-removal left on, its destructor
        // would delete the store.
        temp.setAutoRemove(false);
        return FirstStore::Written;
    }
    if (QFileInfo(path).exists()) return FirstStore::AlreadyThere;
    throw PasswordStoreError("cannot write the password store");
}

QString PasswordForm(const QString& typed) {
    return archive::Trim(archive::AsciiUpper(typed));
}

QString ReadStoredPassword(const QString& path) {
    try {
        return archive::Trim(TCrypt::Desencripta(PasswordStore(path).read()));
    } catch (const std::invalid_argument& e) {
        // Turned into the store's own error so that callers handle one type; errors thrown by
        // read() are not invalid_argument and pass through unchanged.
        throw PasswordStoreError(std::string("damaged password store: ") + e.what());
    }
}
