#include "archive/Journal.h"

#include "archive/ErrorLog.h"

#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

constexpr int kColumns = 10;
enum Column {
    cData,
    cOra,
    cScheda,
    cCodice,
    cTipo,
    cVariazione,
    cGiacenza,
    cCausale,
    cPrima,
    cDopo
};

[[noreturn]] void Fail(const std::string& what, const QString& path, int error) {
    throw ArchiveError(what + " " + path.toStdString() + ": " + std::strerror(error), error);
}

WritePort& PlainPort() {
    static WritePort port;
    return port;
}

// The journal's own descriptor, closed on every path. Its writes and flushes go through
// the archive's port, when it has one.
class JournalFd {
public:
    JournalFd(const QString& path, int flags, WritePort* port = nullptr)
        : path_(path), port_(port ? *port : PlainPort()) {
        const QByteArray native = QFile::encodeName(path);
        do {
            fd_ = ::open(native.constData(), flags | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
    }
    ~JournalFd() {
        if (fd_ >= 0) ::close(fd_);
    }
    JournalFd(const JournalFd&) = delete;
    JournalFd& operator=(const JournalFd&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    qint64 size() const {
        struct stat st;
        if (::fstat(fd_, &st) != 0) Fail("cannot measure", path_, errno);
        return st.st_size;
    }
    QByteArray readAt(qint64 offset, qint64 count) const {
        QByteArray out(count, Qt::Uninitialized);
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = ::pread(fd_, out.data() + done, count - done, offset + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot read", path_, errno);
            }
            if (n == 0) break;
            done += n;
        }
        out.truncate(done);
        return out;
    }
    // Opened with O_APPEND, every write goes to the end of the file whatever offset it
    // names (so does pwrite on Linux); the offset given is the end as measured under the
    // archive's lock, for a port that wants to know.
    void append(const char* data, qint64 count, qint64 end) const {
        qint64 done = 0;
        while (done < count) {
            const ssize_t n = port_.write(fd_, data + done, count - done, end + done);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot write", path_, errno);
            }
            if (n == 0) Fail("cannot write", path_, EIO);
            done += n;
        }
    }
    void flush() const {
        if (port_.flush(fd_, true) != 0 && errno != EINVAL) Fail("cannot flush", path_, errno);
    }
    void truncate(qint64 size) const {
        int rc;
        do {
            rc = ::ftruncate(fd_, size);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) Fail("cannot truncate", path_, errno);
        flush();
    }

private:
    QString path_;
    WritePort& port_;
    int fd_ = -1;
};

// The field's name in Prima and Dopo: the record field's without "var".
QString ShortName(Field f) {
    return QString::fromLatin1(Info(f).name + 3);
}

std::optional<Field> FieldNamed(QByteArrayView name) {
    for (const FieldInfo& f : Fields())
        if (name == QByteArrayView(f.name + 3)) return f.field;
    return std::nullopt;
}

QString EscapeItem(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '|':
            out += QLatin1String("\\|");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString FieldList(const std::vector<FieldChange>& changes, bool after) {
    QStringList items;
    for (const FieldChange& c : changes)
        items << ShortName(c.field) + QLatin1Char('=') + EscapeItem(after ? c.after : c.before);
    return items.join(QLatin1Char('|'));
}

// Splits "Nome=testo|Nome=testo" as it stands in the file, without decoding: each field with
// its text still escaped, so a pass can decode only the texts it keeps. False for a list
// that is not of that form.
bool SplitFieldList(QByteArrayView list, std::vector<std::pair<Field, QByteArrayView>>& out) {
    out.clear();
    qsizetype i = 0;
    while (i < list.size()) {
        const qsizetype equals = list.indexOf('=', i);
        if (equals < 0) return false;
        const std::optional<Field> field = FieldNamed(list.sliced(i, equals - i));
        if (!field) return false;
        qsizetype end = equals + 1;
        while (end < list.size() && list[end] != '|')
            end += list[end] == '\\' && end + 1 < list.size() ? 2 : 1;
        out.emplace_back(*field, list.sliced(equals + 1, end - equals - 1));
        // A "|" ends an item only when another follows it.
        if (end + 1 == list.size()) return false;
        i = end + 1;
    }
    return true;
}

QString UnescapeItem(QByteArrayView raw) {
    if (!raw.contains('\\')) return QString::fromUtf8(raw);
    QByteArray text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            c = raw[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        text += c;
    }
    return QString::fromUtf8(text);
}

// The list split and every text decoded.
bool ParseFieldList(const QString& list, std::vector<std::pair<Field, QString>>& out) {
    out.clear();
    const QByteArray bytes = list.toUtf8();
    std::vector<std::pair<Field, QByteArrayView>> raw;
    if (!SplitFieldList(bytes, raw)) return false;
    for (const auto& [field, text] : raw)
        out.emplace_back(field, UnescapeItem(text));
    return true;
}

// A text of one line for the plain columns: line breaks would end the row.
QString OneLine(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    return text;
}

QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(';') && !bytes.contains('"')) return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// The columns of a line as they stand in the file (quotes kept).
int SplitColumns(QByteArrayView line, std::array<QByteArrayView, kColumns>& out, int wanted) {
    int n = 0;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i <= line.size() && n < wanted; ++i) {
        if (i == line.size()) {
            out[n++] = line.sliced(start, i - start);
            break;
        }
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted) {
            out[n++] = line.sliced(start, i - start);
            start = i + 1;
        }
    }
    return n;
}

QString Unquote(QByteArrayView field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        QByteArray inner = field.sliced(1, field.size() - 2).toByteArray();
        inner.replace("\"\"", "\"");
        return QString::fromUtf8(inner);
    }
    return QString::fromUtf8(field);
}

// dd/mm/yyyy as yyyymmdd, or -1.
int DayNumber(QByteArrayView text) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return -1;
    int v[8];
    const int at[8] = {6, 7, 8, 9, 3, 4, 0, 1};
    for (int i = 0; i < 8; ++i) {
        const char c = text[at[i]];
        if (c < '0' || c > '9') return -1;
        v[i] = c - '0';
    }
    int n = 0;
    for (int d : v)
        n = n * 10 + d;
    return n;
}

int DayNumber(const QDate& day) {
    return day.year() * 10000 + day.month() * 100 + day.day();
}

bool SameTexts(const recordtype& a, const recordtype& b) {
    for (const FieldInfo& f : Fields())
        if (a.raw(f.field) != b.raw(f.field)) return false;
    return true;
}

bool IsBlankCard(const recordtype& r) {
    return SameTexts(r, recordtype::blankCard());
}

std::vector<FieldChange> Changes(const recordtype& before, const recordtype& after) {
    std::vector<FieldChange> out;
    for (const FieldInfo& f : Fields())
        if (before.raw(f.field) != after.raw(f.field))
            out.push_back({f.field, before.get(f.field), after.get(f.field)});
    return out;
}

Movement KindOf(Intent intent, bool appended, const recordtype& before,
                const std::vector<FieldChange>& changes, qint64 variation) {
    switch (intent) {
    case Intent::Delete:
        return Movement::Eliminazione;
    case Intent::Undo:
        return Movement::Annullamento;
    case Intent::Save:
        break;
    }
    // Typing a new card over a blank slot is how a slot is reused: a new card for the user.
    if (appended || IsBlankCard(before)) return Movement::Inserimento;
    const bool onlyStock = std::all_of(changes.begin(), changes.end(), [](const FieldChange& c) {
        return c.field == Field::varGiacenza || c.field == Field::varValore;
    });
    if (onlyStock && variation != 0) return variation > 0 ? Movement::Carico : Movement::Scarico;
    return Movement::Modifica;
}

// The offset just after the last line feed before `end` (0 when there is none), read from
// the end in growing blocks: a row is a few kilobytes at most.
template <typename Fd> qint64 EndOfLastLine(const Fd& j, qint64 end) {
    qint64 window = 4096;
    for (;;) {
        const qint64 from = std::max<qint64>(0, end - window);
        const QByteArray block = j.readAt(from, end - from);
        const qsizetype nl = block.lastIndexOf('\n');
        if (nl >= 0) return from + nl + 1;
        if (from == 0) return 0;
        window *= 4;
    }
}

// The start of the last whole line of `bytes` that ends before `end`, or -1.
qsizetype LineStartBefore(const QByteArray& bytes, qsizetype end) {
    if (end <= 0) return -1;
    const qsizetype nl = bytes.lastIndexOf('\n', end - 1);
    return nl + 1;
}

// Reads the whole journal; empty when there is none.
QByteArray ReadWhole(const QString& archivePath) {
    const QString path = JournalPathBeside(archivePath);
    JournalFd j(path, O_RDONLY);
    if (!j.isOpen()) {
        if (errno == ENOENT) return {};
        Fail("cannot open", path, errno);
    }
    return j.readAt(0, j.size());
}

// Calls visit(line) for every whole line, without its line feed, first to last.
template <typename Visit> void ForEachLine(const QByteArray& bytes, Visit visit) {
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) break; // a line still being written is not a row yet
        qsizetype end = nl;
        if (end > start && bytes[end - 1] == '\r') --end;
        visit(QByteArrayView(bytes).sliced(start, end - start));
        start = nl + 1;
    }
}

// Calls visit(line) for every whole line of the journal beside the archive, as
// ForEachLine does, reading it a few megabytes at a time; `progress`, when given, hears the
// bytes read before the first block and after each. False when it called the reading off.
// A missing journal has no lines.
template <typename Visit>
bool ForEachJournalLine(const QString& archivePath, Visit visit, const ReadProgress& progress) {
    constexpr qint64 kBlock = 4 << 20;
    const QString path = JournalPathBeside(archivePath);
    JournalFd j(path, O_RDONLY);
    if (!j.isOpen() && errno != ENOENT) Fail("cannot open", path, errno);
    // What is there when the reading starts: a row appended meanwhile is not read.
    const qint64 size = j.isOpen() ? j.size() : 0;
    if (progress && !progress(0, size)) return false;
    QByteArray lines;
    qint64 at = 0;
    while (at < size) {
        const QByteArray block = j.readAt(at, std::min(kBlock, size - at));
        if (block.isEmpty()) break; // the file got shorter meanwhile
        at += block.size();
        // The line cut at the end of the block waits for the rest in the next one.
        const qsizetype whole = block.lastIndexOf('\n') + 1;
        lines.append(block.constData(), whole);
        ForEachLine(lines, visit);
        lines = block.sliced(whole);
        if (progress && !progress(at, size)) return false;
    }
    return true;
}

void ApplyBefore(recordtype& card, const JournalRow& row) {
    for (const FieldChange& c : row.changes)
        card.set(c.field, c.before);
}

bool HasAfter(const recordtype& card, const JournalRow& row) {
    for (const FieldChange& c : row.changes)
        if (card.get(c.field) != c.after) return false;
    return true;
}

// The card a row leaves behind, when the row appended it.
recordtype AppendedCard(const JournalRow& row) {
    recordtype card;
    for (const FieldChange& c : row.changes)
        card.set(c.field, c.after);
    return card;
}

} // namespace

QString MovementName(Movement movement) {
    switch (movement) {
    case Movement::Inserimento:
        return QStringLiteral("Inserimento");
    case Movement::Modifica:
        return QStringLiteral("Modifica");
    case Movement::Carico:
        return QStringLiteral("Carico");
    case Movement::Scarico:
        return QStringLiteral("Scarico");
    case Movement::Eliminazione:
        return QStringLiteral("Eliminazione");
    case Movement::Annullamento:
        return QStringLiteral("Annullamento");
    }
    return {};
}

std::optional<Movement> MovementNamed(const QString& name) {
    for (Movement m : {Movement::Inserimento, Movement::Modifica, Movement::Carico,
                       Movement::Scarico, Movement::Eliminazione, Movement::Annullamento})
        if (MovementName(m) == name) return m;
    return std::nullopt;
}

QString JournalPathBeside(const QString& archivePath) {
    const qsizetype slash = archivePath.lastIndexOf(QLatin1Char('/'));
    return archivePath.left(slash + 1) + kJournalFileName;
}

bool JournalExistsBeside(const QString& archivePath) {
    return QFileInfo::exists(JournalPathBeside(archivePath));
}

QByteArray JournalHeading() {
    return "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale;Prima;Dopo\n";
}

QByteArray JournalLine(const JournalRow& row) {
    QByteArray line;
    line.reserve(160);
    line += row.when.date().toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    line += ';';
    line += row.when.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    line += ';';
    line += QByteArray::number(row.slot);
    line += ';';
    line += CsvField(OneLine(row.code));
    line += ';';
    line += MovementName(row.kind).toLatin1();
    line += ';';
    line += QByteArray::number(row.variation);
    line += ';';
    line += QByteArray::number(row.stock);
    line += ';';
    line += CsvField(OneLine(row.causale));
    line += ';';
    line += CsvField(row.appended ? QString() : FieldList(row.changes, false));
    line += ';';
    line += CsvField(FieldList(row.changes, true));
    line += '\n';
    return line;
}

std::optional<JournalRow> ParseJournalLine(QByteArrayView line) {
    std::array<QByteArrayView, kColumns> col;
    if (SplitColumns(line, col, kColumns) != kColumns) return std::nullopt;
    JournalRow row;
    const QDate day =
        QDate::fromString(QString::fromLatin1(col[cData]), QStringLiteral("dd/MM/yyyy"));
    const QTime time =
        QTime::fromString(QString::fromLatin1(col[cOra]), QStringLiteral("HH:mm:ss"));
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    row.when = QDateTime(day, time);
    bool ok = false;
    row.slot = col[cScheda].toLongLong(&ok);
    if (!ok || row.slot < 1) return std::nullopt;
    row.code = Unquote(col[cCodice]);
    const std::optional<Movement> kind = MovementNamed(QString::fromLatin1(col[cTipo]));
    if (!kind) return std::nullopt;
    row.kind = *kind;
    row.variation = col[cVariazione].toLongLong(&ok);
    if (!ok) return std::nullopt;
    row.stock = col[cGiacenza].toLongLong(&ok);
    if (!ok) return std::nullopt;
    row.causale = Unquote(col[cCausale]);
    std::vector<std::pair<Field, QString>> before, after;
    if (!ParseFieldList(Unquote(col[cPrima]), before) ||
        !ParseFieldList(Unquote(col[cDopo]), after))
        return std::nullopt;
    row.appended = before.empty();
    if (!row.appended && before.size() != after.size()) return std::nullopt;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!row.appended && before[i].first != after[i].first) return std::nullopt;
        row.changes.push_back(
            {after[i].first, row.appended ? QString() : before[i].second, after[i].second});
    }
    return row;
}

qint64 StockOf(const QString& text) {
    const std::optional<double> v = ParseDecimal(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 9e15) return 0;
    return static_cast<qint64>(std::llround(*v));
}

namespace {

// The work of RecoverJournal; with `apply` false it only says whether there is any, and
// writes nothing.
bool FinishLastRow(ArchiveFile& file, bool apply) {
    const QString path = JournalPathBeside(file.path());
    JournalFd j(path, apply ? O_RDWR : O_RDONLY, &file.port());
    if (!j.isOpen()) {
        if (errno == ENOENT) return false;
        Fail("cannot open", path, errno);
    }
    qint64 size = j.size();
    if (size == 0) return false;
    // A row not ended by its line feed was cut while it was written: the card was not
    // touched yet (it is written only after its row is on the disk), so the row goes.
    const QByteArray last = j.readAt(size - 1, 1);
    if (last != "\n") {
        if (!apply) return true;
        size = EndOfLastLine(j, size);
        j.truncate(size);
        if (size == 0) return true;
    }
    const qint64 start = EndOfLastLine(j, size - 1);
    QByteArray line = j.readAt(start, size - 1 - start);
    if (line.endsWith('\r')) line.chop(1);
    const std::optional<JournalRow> row = ParseJournalLine(line);
    if (!row) return false; // the heading, or a line someone edited by hand: nothing to finish

    // The row is on the disk, so its change is reported done: the card is brought to it.
    const qint64 count = file.count();
    if (row->appended) {
        if (row->slot > count + 1) return false;
        const recordtype expected = AppendedCard(*row);
        if (row->slot <= count) {
            recordtype current;
            file.seek(row->slot - 1);
            file.read(current);
            if (SameTexts(current, expected)) return false;
        }
        if (!apply) return true;
        file.seek(row->slot - 1);
        file.write(expected);
        file.flush();
        return true;
    }
    if (row->slot > count) return false;
    recordtype card;
    file.seek(row->slot - 1);
    file.read(card);
    if (HasAfter(card, *row)) return false;
    if (!apply) return true;
    for (const FieldChange& c : row->changes)
        card.set(c.field, c.after);
    file.seek(row->slot - 1);
    file.write(card);
    file.flush();
    return true;
}

} // namespace

void RecoverJournal(ArchiveFile& file) {
    FinishLastRow(file, true);
}

bool JournalNeedsRecovery(ArchiveFile& file) {
    return FinishLastRow(file, false);
}

namespace {

// The stock book open for appending one row: its size before the row, and whether this
// write made the file.
struct JournalSpot {
    std::unique_ptr<JournalFd> fd;
    qint64 size = 0;
    bool created = false;
};

JournalSpot OpenJournalForAppend(const QString& path, WritePort& port) {
    JournalSpot spot;
    spot.fd = std::make_unique<JournalFd>(path, O_WRONLY | O_APPEND, &port);
    if (!spot.fd->isOpen() && errno == ENOENT) {
        spot.fd = std::make_unique<JournalFd>(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, &port);
        spot.created = spot.fd->isOpen();
        // Made meanwhile by a copy on a file system without locks: it is appended to as well.
        if (!spot.fd->isOpen() && errno == EEXIST)
            spot.fd = std::make_unique<JournalFd>(path, O_WRONLY | O_APPEND, &port);
    }
    if (!spot.fd->isOpen()) Fail("cannot open", path, errno);
    spot.size = spot.fd->size();
    return spot;
}

// Takes the stock book back to its size before a row that is not to count, flushed; a book
// this write made goes altogether. A failure here is logged: the row then stays, and the
// next opening finishes its change.
void TakeBackRow(JournalSpot& spot, const QString& path) {
    try {
        if (spot.created) {
            spot.fd.reset();
            if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
                Fail("cannot remove", path, errno);
            return;
        }
        spot.fd->truncate(spot.size);
    } catch (const ArchiveError& e) {
        LogCaught("WriteCard: taking back the row", e);
    }
}

} // namespace

WriteResult WriteCard(ArchiveFile& file, std::optional<qint64> slot, const recordtype& card,
                      Intent intent, const QString& causale, const QDateTime& when,
                      const CrashSeam& seam, const recordtype* expected) {
    ArchiveFile::ExclusiveScope scope(file);
    // Another copy may have been cut short since this one opened the archive.
    RecoverJournal(file);

    const qint64 count = file.count();
    const bool appended = !slot.has_value();
    recordtype before;
    if (!appended) {
        if (*slot < 1 || *slot > count)
            throw ArchiveError("no card " + std::to_string(*slot) + " in " +
                               file.path().toStdString());
        file.seek(*slot - 1);
        file.read(before);
        if (expected && std::memcmp(before.data(), expected->data(), kRecordSize) != 0)
            return {*slot, std::nullopt, true};
    }
    const std::vector<FieldChange> changes = Changes(before, card);
    const qint64 target = appended ? count + 1 : *slot;
    if (!appended && changes.empty()) return {target, std::nullopt};

    JournalRow row;
    row.when = QDateTime(when.date(),
                         QTime(when.time().hour(), when.time().minute(), when.time().second()));
    row.slot = target;
    row.code = Trim(IsBlankCard(card) && !appended ? before.get(Field::varCodice)
                                                   : card.get(Field::varCodice));
    const qint64 stockBefore = appended ? 0 : StockOf(before.get(Field::varGiacenza));
    row.stock = StockOf(card.get(Field::varGiacenza));
    row.variation = row.stock - stockBefore;
    row.kind = KindOf(intent, appended, before, changes, row.variation);
    row.causale = Trim(causale);
    row.appended = appended;
    row.changes = changes;

    // The previous change's card must be on the disk before a row can follow its row:
    // recovery only ever finishes the last one. Should this fail, nothing of this change
    // has been written yet.
    file.flush();

    // From the first byte of the row on, a failure takes back what was written before the
    // error goes on, so that a change reported as not saved is not in the archive or the
    // stock book, and is not finished by the next opening either.
    const QString path = JournalPathBeside(file.path());
    JournalSpot spot = OpenJournalForAppend(path, file.port());
    try {
        JournalFd& j = *spot.fd;
        QByteArray bytes = JournalLine(row);
        if (spot.size == 0) bytes.prepend(JournalHeading());
        if (seam) {
            const qint64 half = bytes.size() / 2;
            j.append(bytes.constData(), half, spot.size);
            seam(WriteStage::RowHalfWritten);
            j.append(bytes.constData() + half, bytes.size() - half, spot.size + half);
        } else {
            j.append(bytes.constData(), bytes.size(), spot.size);
        }
        // From here on the change counts as made: a crash is finished by recovery.
        j.flush();
    } catch (const ArchiveError& e) {
        LogCaught("WriteCard: the row", e);
        TakeBackRow(spot, path);
        throw;
    }
    if (seam) seam(WriteStage::RowWritten);

    if (seam) {
        file.writePartial(target - 1, card, kRecordSize / 2);
        seam(WriteStage::CardHalfWritten);
    }
    try {
        file.seek(target - 1);
        file.write(card);
    } catch (const ArchiveError& e) {
        // The archive refused the card (a full disk, a file at its size limit, a failing
        // disk), maybe after part of it was written. The card goes back first and is
        // flushed, and only then its row: a crash in between leaves the row over a whole
        // old card, which the next opening finishes into the new card, never a torn one.
        LogCaught("WriteCard: the card", e);
        try {
            if (appended) {
                file.truncate(count);
            } else {
                file.seek(target - 1);
                file.write(before);
                file.flush();
            }
            TakeBackRow(spot, path);
        } catch (const ArchiveError& again) {
            // The row stays, and the next opening finishes the change it records.
            LogCaught("WriteCard: putting the card back", again);
        }
        throw;
    }
    if (seam) seam(WriteStage::CardWritten);
    return {target, row};
}

std::vector<JournalRow> ReadJournal(const QString& archivePath) {
    const QByteArray bytes = ReadWhole(archivePath);
    std::vector<JournalRow> rows;
    ForEachLine(bytes, [&](QByteArrayView line) {
        if (std::optional<JournalRow> row = ParseJournalLine(line)) rows.push_back(std::move(*row));
    });
    return rows;
}

std::optional<QDate> JournalStart(const QString& archivePath) {
    const QString path = JournalPathBeside(archivePath);
    JournalFd j(path, O_RDONLY);
    if (!j.isOpen()) {
        if (errno == ENOENT) return std::nullopt;
        Fail("cannot open", path, errno);
    }
    // The heading and the first row are well inside the first block.
    const QByteArray head = j.readAt(0, std::min<qint64>(j.size(), 256 * 1024));
    std::optional<QDate> start;
    ForEachLine(head, [&](QByteArrayView line) {
        if (start) return;
        std::array<QByteArrayView, kColumns> col;
        if (SplitColumns(line, col, 1) != 1) return;
        const QDate d =
            QDate::fromString(QString::fromLatin1(col[cData]), QStringLiteral("dd/MM/yyyy"));
        if (d.isValid()) start = d;
    });
    return start;
}

std::optional<std::vector<JournalRow>> JournalRowsOf(const QString& archivePath, qint64 slot,
                                                     const ReadProgress& progress) {
    const QByteArray wanted = QByteArray::number(slot);
    std::vector<JournalRow> rows;
    const bool read = ForEachJournalLine(
        archivePath,
        [&](QByteArrayView line) {
            std::array<QByteArrayView, kColumns> col;
            if (SplitColumns(line, col, 3) != 3 || col[cScheda] != wanted) return;
            if (std::optional<JournalRow> row = ParseJournalLine(line))
                rows.push_back(std::move(*row));
        },
        progress);
    if (!read) return std::nullopt;
    return rows;
}

std::optional<JournalRow> LastRowOf(const QString& archivePath, qint64 slot) {
    const QByteArray bytes = ReadWhole(archivePath);
    const QByteArray wanted = QByteArray::number(slot);
    qsizetype end = bytes.lastIndexOf('\n');
    while (end > 0) {
        const qsizetype start = LineStartBefore(bytes, end);
        QByteArrayView line = QByteArrayView(bytes).sliced(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        std::array<QByteArrayView, kColumns> col;
        if (SplitColumns(line, col, 3) == 3 && col[cScheda] == wanted)
            if (std::optional<JournalRow> row = ParseJournalLine(line)) return row;
        end = start - 1;
    }
    return std::nullopt;
}

std::optional<WriteResult> UndoLastChange(ArchiveFile& file, qint64 slot, const QDateTime& when,
                                          const QString& causale) {
    ArchiveFile::ExclusiveScope scope(file);
    RecoverJournal(file);
    const std::optional<JournalRow> last = LastRowOf(file.path(), slot);
    if (!last) return std::nullopt;
    if (slot > file.count())
        throw ArchiveError("no card " + std::to_string(slot) + " in " + file.path().toStdString());
    recordtype card;
    file.seek(slot - 1);
    file.read(card);
    // A card that was added has no earlier content: its slot stays, as the blank card.
    if (last->appended)
        card = recordtype::blankCard();
    else
        ApplyBefore(card, *last);
    return WriteCard(file, slot, card, Intent::Undo, causale, when);
}

bool ScanArchiveAsOf(const QString& archivePath, const QDate& day,
                     const std::function<void(const recordtype&, qint64 slot)>& visit,
                     const ReadProgress& progress) {
    // The journal and the cards are read under one lock, so that no change falls between
    // the two reads.
    ArchiveFile file(archivePath);
    file.open();
    ArchiveFile::ExclusiveScope scope(file);
    const int limit = DayNumber(day);
    // Taking back the changes after the day, newest first, leaves each field with the text
    // it had before the oldest of them that touched it: only that text is kept, so a
    // journal of a million rows costs one pass and a little memory per card.
    struct TakeBack {
        bool absent = false; // a change after the day appended the card
        quint32 seen = 0;    // the fields whose earlier text is already known
        std::vector<std::pair<Field, QString>> before;
    };
    static_assert(kFieldCount <= 32, "one bit per field");
    std::unordered_map<qint64, TakeBack> bySlot;
    {
        const QByteArray bytes = ReadWhole(archivePath);
        std::vector<std::pair<Field, QByteArrayView>> before;
        ForEachLine(bytes, [&](QByteArrayView line) {
            const int d = DayNumber(line.first(std::min<qsizetype>(10, line.size())));
            if (d <= limit) return;
            std::array<QByteArrayView, kColumns> col;
            if (SplitColumns(line, col, kColumns) != kColumns) return;
            bool ok = false;
            const qint64 slot = col[cScheda].toLongLong(&ok);
            if (!ok || slot < 1) return;
            TakeBack& t = bySlot[slot];
            if (t.absent) return;
            // A list with a ";" or a quote in it stands quoted in the file.
            const QByteArrayView column = col[cPrima];
            QByteArray unquoted;
            if (column.startsWith('"')) unquoted = Unquote(column).toUtf8();
            if (!SplitFieldList(column.startsWith('"') ? QByteArrayView(unquoted) : column, before))
                return;
            if (before.empty()) {
                t.absent = true;
                return;
            }
            for (const auto& [field, raw] : before) {
                const quint32 bit = 1u << static_cast<int>(field);
                if (t.seen & bit) continue;
                t.seen |= bit;
                t.before.emplace_back(field, UnescapeItem(raw));
            }
        });
    }
    const qint64 total = progress ? file.count() : 0;
    if (progress && !progress(0, total)) return false;
    std::vector<recordtype> block;
    qint64 slot = 0;
    while (file.readMany(block, 1024) > 0) {
        for (recordtype& card : block) {
            ++slot;
            const auto found = bySlot.find(slot);
            if (found != bySlot.end()) {
                if (found->second.absent) continue;
                for (const auto& [field, text] : found->second.before)
                    card.set(field, text);
            }
            visit(card, slot);
        }
        if (progress && !progress(slot, total)) return false;
    }
    return true;
}

QByteArray MovementsCsv(const QString& archivePath, const MovementFilter& filter) {
    const QByteArray bytes = ReadWhole(archivePath);
    const QByteArray code = Trim(filter.code).toUtf8();
    const int from = filter.from ? DayNumber(*filter.from) : 0;
    const int to = filter.to ? DayNumber(*filter.to) : 99999999;
    QByteArray out = "Data;Ora;Scheda;Codice;Tipo;Variazione;Giacenza;Causale\n";
    out.reserve(bytes.size() / 2 + 64);
    ForEachLine(bytes, [&](QByteArrayView line) {
        std::array<QByteArrayView, kColumns> col;
        if (SplitColumns(line, col, 9) < 9) return;
        const int d = DayNumber(col[cData]);
        if (d < 0 || d < from || d > to) return; // the heading has no date
        if (!code.isEmpty()) {
            const QByteArrayView c = col[cCodice];
            if (c.startsWith('"') ? Unquote(c).toUtf8() != code : c != code) return;
        }
        // The first eight columns, as they stand: up to the separator before Prima.
        const qsizetype length = col[cCausale].data() + col[cCausale].size() - line.data();
        out.append(line.first(length));
        out.append('\n');
    });
    return out;
}

std::optional<QDate> ParseDay(const QString& text) {
    const QDate d = QDate::fromString(Trim(text), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString DayText(const QDate& day) {
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace archive
