#include "export/ExportWriter.h"

#include "archive/Cp1252.h"
#include "archive/Numbers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTemporaryFile>

#include <atomic>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace exporting {

using archive::Field;

namespace {

// Bytes handed to the file at a time: large enough for few writes, small enough that an
// export of the whole archive never holds the file in memory.
constexpr qsizetype kSlice = 1 << 20;

// The file's columns in their order, with the widths the file gives them (its own, not the
// grid's); their headings and kinds are the field table's.
struct FileColumn {
    Field field;
    int width;
};
constexpr std::array<FileColumn, kDataColumns> kFileColumns{{
    {Field::varCodice, 250},    {Field::varTipologia, 250},      {Field::varMarca, 250},
    {Field::varModello, 250},   {Field::varDescrizione, 400},    {Field::varAccessori, 400},
    {Field::varFornitore, 250}, {Field::varRecapiti, 250},       {Field::varData, 200},
    {Field::varDocumento, 350}, {Field::varOrdine, 350},         {Field::varGiacenza, 200},
    {Field::varCosto, 200},     {Field::varValore, 200},         {Field::varPrezzo, 200},
    {Field::varPercIva, 150},   {Field::varPrezzo_con_Iva, 200}, {Field::varCollocazione, 350},
    {Field::varNote, 400},
}};

// The characters of bytes 0x80-0x9F, where Windows-1252 parts from Latin-1, taken from
// the archive's own decoder so the two can never disagree.
const std::array<char16_t, 32>& HighRange() {
    static const std::array<char16_t, 32> table = [] {
        char bytes[32];
        for (int i = 0; i < 32; ++i)
            bytes[i] = char(0x80 + i);
        const QString decoded = archive::DecodeCp1252(bytes, 32);
        std::array<char16_t, 32> t{};
        for (int i = 0; i < 32; ++i)
            t[i] = decoded.at(i).unicode();
        return t;
    }();
    return table;
}

// The Windows-1252 byte of a character outside ASCII and Latin-1's upper half, or 0
// when the code page has none.
char HighByte(char16_t c) {
    const auto& table = HighRange();
    for (int i = 0; i < 32; ++i)
        if (table[i] == c) return char(0x80 + i);
    return 0;
}

void AppendReference(QByteArray& out, char32_t codePoint) {
    out.append("&#").append(QByteArray::number(quint32(codePoint))).append(';');
}

// Pieces 1 to 48: everything before the first data row, the heading row included.
QByteArray Head() {
    QByteArray h;
    h += "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
         "xmlns=\"http://www.w3.org/TR/REC-html40\">";
    h += "<head>";
    h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
    h += "<!--[if gte mso 9]><xml>";
    h += "<x:ExcelWorkbook>";
    h += "<x:ExcelWorksheets>";
    h += "<x:ExcelWorksheet>";
    h += "<x:Name>Magazzino prodotti</x:Name>";
    h += "<x:WorksheetOptions>";
    h += "<x:Selected/>";
    h += "<x:Panes>";
    h += "<x:Pane>";
    h += "<x:Number>1</x:Number>";
    h += "<x:ActiveRow>3</x:ActiveRow>";
    h += "</x:Pane>";
    h += "</x:Panes>";
    h += "<x:ProtectContents>False</x:ProtectContents>";
    h += "<x:ProtectObjects>False</x:ProtectObjects>";
    h += "<x:ProtectScenarios>False</x:ProtectScenarios>";
    h += "</x:WorksheetOptions>";
    h += "</x:ExcelWorksheet>";
    h += "</x:ExcelWorksheets>";
    h += "</x:ExcelWorkbook>";
    h += "</xml><![endif]-->";
    h += "</head>";
    h += "<body>";
    h += "<table x:str>";
    h += "<tr>";
    for (const FileHeading& heading : FileHeadings()) {
        h += "<td style=\"text-align: left; font-weight: bold;\" width=";
        h += QByteArray::number(heading.width);
        h += '>';
        AppendCell(h, QString::fromUtf8(heading.text));
        h += "</td>";
    }
    h += "</tr>";
    return h;
}

} // namespace

std::string_view TrimmedBytes(std::string_view raw) {
    size_t first = 0;
    size_t last = raw.size();
    while (first < last && static_cast<unsigned char>(raw[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(raw[last - 1]) <= 32)
        --last;
    return raw.substr(first, last - first);
}

const QByteArray& ExportHead() {
    static const QByteArray head = Head();
    return head;
}

QByteArray NumberText(double value) {
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

const std::array<FileHeading, kDataColumns>& FileHeadings() {
    static const std::array<FileHeading, kDataColumns> headings = [] {
        std::array<FileHeading, kDataColumns> out{};
        for (size_t c = 0; c < kDataColumns; ++c)
            out[c] = {archive::Info(kFileColumns[c].field).heading, kFileColumns[c].width};
        return out;
    }();
    return headings;
}

archive::Field ColumnField(int column) {
    return kFileColumns.at(size_t(column)).field;
}

CellKind ColumnKind(int column) {
    return archive::Info(ColumnField(column)).kind;
}

void AppendCell(QByteArray& out, const QString& text) {
    const QString trimmed = archive::Trim(text);
    const QChar* p = trimmed.constData();
    const qsizetype n = trimmed.size();

    // Most texts are one byte per character with nothing to escape: those are written
    // straight into the buffer; the first character that needs more ends this pass.
    const qsizetype start = out.size();
    out.resize(start + n);
    char* direct = out.data() + start;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        const bool plain = c < 0x80 ? (c >= 0x20 && c != u'&' && c != u'<' && c != u'>')
                                    : (c >= 0xA0 && c <= 0xFF);
        if (!plain) break;
        direct[i] = char(c);
    }
    out.truncate(start + i);

    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        switch (c) {
        case u'&':
            out.append("&amp;");
            continue;
        case u'<':
            out.append("&lt;");
            continue;
        case u'>':
            out.append("&gt;");
            continue;
        default:
            break;
        }
        // A control character inside the text (a line break, a tab, an escape sequence
        // pasted from a terminal) goes in as a reference: the file keeps no line break and
        // no raw control byte reaches whatever reads it.
        if (c < 0x20) {
            AppendReference(out, c);
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        if (const char b = HighByte(c)) {
            out.append(b);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            AppendReference(out, QChar::surrogateToUcs4(c, p[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(c)) {
            // Half a pair is no character at all: the replacement character stands in.
            AppendReference(out, 0xFFFD);
        } else {
            AppendReference(out, c);
        }
    }
}

namespace {

// Copies the whole of `from` into `to`, a slice at a time; false when either side fails.
bool CopyInto(QFileDevice& from, QFileDevice& to) {
    while (true) {
        const QByteArray slice = from.read(kSlice);
        if (from.error() != QFileDevice::NoError) return false;
        if (slice.isEmpty()) return true;
        if (to.write(slice) != slice.size()) return false;
    }
}

class TargetFile {
public:
    TargetFile(const QString& path, const archive::SaveFileFactory& open)
        : path_(path), file_(open(path)) {
        // Unbuffered: a write the disk refuses, even in part, is seen at once.
        if (file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        // A file the user may write in a folder where no new file may be made (a shared
        // folder set up that way): the temporary file cannot exist there, so the export is
        // written straight into the file, as it always could be. Opening it so empties it:
        // a copy of the old bytes is kept first where the user may write, and put back if
        // the new file cannot be written whole.
        const QFileInfo target(path);
        if (!target.isFile() || !target.isWritable()) fail("cannot create");
        keepOldFile();
        file_ = open(path);
        file_->setDirectWriteFallback(true);
        // A file that cannot be opened is not emptied either: nothing to put back.
        if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            oldFile_.reset();
            fail("cannot create");
        }
    }
    ~TargetFile() { awaitFlush(); } // the flush works on the file, which goes next
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    void write(const QByteArray& bytes) {
        if (file_->write(bytes) != bytes.size()) fail("cannot write");
        written_ += bytes.size();
        startWriteBack();
    }
    // Renames the finished temporary file over the target. Until then, and whenever
    // something fails, the QSaveFile removes its temporary file as it goes.
    void commit() {
        awaitFlush();
        if (!file_->commit()) fail("cannot replace");
        oldFile_.reset(); // the new file is whole: the copy of the old one goes
    }

    // Runs `write` (the writes and the commit). Whatever stops it, a file written in place
    // gets its old bytes back before the error goes on; when even that fails, the error
    // says so and where the copy is.
    template <typename Write>
    void whole(Write&& write) {
        try {
            write();
        } catch (...) {
            if (!oldFile_) throw;
            awaitFlush();
            file_.reset();
            putOldFileBack();
            throw;
        }
    }

private:
    [[noreturn]] void fail(const char* what) {
        throw ExportError(std::string(what) + " " + file_->fileName().toStdString() + ": " +
                          file_->errorString().toStdString());
    }

    void keepOldFile() {
        QFile old(path_);
        oldFile_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(
            QStringLiteral("stockaro-") + QFileInfo(path_).fileName() + QStringLiteral("-XXXXXX")));
        if (!old.open(QIODevice::ReadOnly) || !oldFile_->open() || !CopyInto(old, *oldFile_) ||
            !oldFile_->flush()) {
            oldFile_.reset();
            throw ExportError("cannot keep a copy of " + path_.toStdString() +
                              " before writing it in place");
        }
    }

    // Writes the old bytes back over the target; throws OldFileLostError when they could not
    // be.
    void putOldFileBack() {
        QFile target(path_);
        const bool back = oldFile_->seek(0) && target.open(QIODevice::WriteOnly) &&
                          CopyInto(*oldFile_, target) && target.flush() &&
                          ::fsync(target.handle()) == 0;
        if (back) {
            oldFile_.reset();
            return;
        }
        // The copy stays where it is, for the user to take back by hand.
        oldFile_->setAutoRemove(false);
        const QString copy = oldFile_->fileName();
        oldFile_.reset();
        throw OldFileLostError(copy);
    }
    // A large export is flushed to the disk by the commit, which would then wait for the
    // whole file. So the system is told to start writing each few megabytes as they come,
    // and every few tens of megabytes a thread of its own asks for what is written so far
    // to be made durable (the disk's own cache included), while the rest is built: the
    // commit finds only the last part left to flush. Only a head start: it changes nothing
    // of what is written, and the commit still flushes the whole file before the rename.
    // Its outcome is not looked at, as the commit does not look at its own.
    void startWriteBack() {
#ifdef __linux__
        constexpr qint64 kStep = qint64(8) << 20;
        constexpr qint64 kDurableStep = qint64(64) << 20;
        if (written_ - started_ < kStep) return;
        const int fd = file_->handle();
        if (fd >= 0) ::sync_file_range(fd, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
        started_ = written_;
        if (fd < 0 || written_ - durable_ < kDurableStep || flushing_) return;
        awaitFlush();
        durable_ = written_;
        flushing_ = true;
        try {
            flusher_ = std::thread([this, fd] {
                ::fdatasync(fd);
                flushing_ = false;
            });
        } catch (const std::system_error&) {
            flushing_ = false; // no thread to spare: the commit flushes it all
        }
#endif
    }
    void awaitFlush() {
        if (flusher_.joinable()) flusher_.join();
    }

    QString path_;
    std::unique_ptr<QSaveFile> file_;
    // The old bytes of a file written in place, until the new ones are whole.
    std::unique_ptr<QTemporaryFile> oldFile_;
    qint64 written_ = 0;
    qint64 started_ = 0; // written up to here, the system was told to start writing
    qint64 durable_ = 0; // written up to here, a flush was asked for
    std::atomic<bool> flushing_{false};
    std::thread flusher_;
};

} // namespace

void WriteExportSlices(const QString& path, const std::function<void(const SliceSink&)>& produce,
                       const archive::SaveFileFactory& open) {
    TargetFile file(path, open);
    file.whole([&] {
        produce([&file](const QByteArray& bytes) { file.write(bytes); });
        file.commit();
    });
}

QString OldFileLostMessage(const QString& path, const QString& copy) {
    return QStringLiteral("Impossibile scrivere il file \"%1\": l'esportazione non è avvenuta e "
                          "il file già presente non è stato possibile rimetterlo com'era. Una "
                          "copia del file com'era prima è in \"%2\".")
        .arg(path, copy);
}

} // namespace exporting
