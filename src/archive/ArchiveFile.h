#pragma once

#include "archive/FileIo.h"
#include "archive/Record.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace archive {

// Why the system refused, in Italian, without the final full stop: "spazio esaurito sul
// disco" for ENOSPC and so on; the system's own text for an error without a wording of
// ours; a general wording for 0.
QString SystemReason(int systemError);

// How far a pass over the whole archive has got: called now and then with the cards read
// and the cards the archive held when the pass began. It answers false to call the pass
// off (the user pressed Esc), true to go on.
using ReadProgress = std::function<bool(qint64 read, qint64 total)>;

// "Magazzino.pro": a plain sequence of 4950-byte records, no header. A command opens it,
// runs one read or write pattern and closes it again; nothing keeps it open in between.
//
// A card written over a stored slot is never left half old, half new by a crash: the
// record goes whole into the side file "Magazzino.pro.scrittura" first (with its slot and
// a checksum, flushed), then over the slot, and the side file is emptied. Every open
// replays a complete side file left by a writer that died on the way, so each slot holds
// either its old card or its new one. A new card appended at the end needs no side file:
// a torn append is a trailing fragment, which is no card and is overwritten by the next.
//
// Several copies of the program may share the file (a network folder, a USB stick). Each
// write holds an exclusive advisory lock on the file for its own length and is flushed to
// disk before it returns; each read holds a shared one. An append finds the end of the
// file under the lock, so two copies appending at once get two different slots.
class ArchiveFile {
public:
    static inline const QString kFileName = QStringLiteral("Magazzino.pro");

    // The archive path inside a program folder (with or without a trailing separator).
    static QString pathIn(const QString& folder);
    // The side file of an overwrite in progress, beside the archive.
    static QString sidePathOf(const QString& archivePath);

    // `port` (not owned) carries every write; none means the system's own.
    explicit ArchiveFile(QString path, WritePort* port = nullptr);
    ~ArchiveFile(); // closes
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens the file for reading and writing, creating it empty when it is missing, and
    // completes an overwrite that a crashed writer left in the side file. Position: record
    // index 0. A change the stock book records is finished by archive::OpenArchive
    // (archive/JournalWrite.h), which the program opens the archive with.
    //
    // Where the system refuses writing (a read-only folder or file, a disk mounted read
    // only) an existing archive is opened for reading instead: every read works, and every
    // write, lock for writing or recovery fails with the error the system gave for writing.
    void open();
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Whole records in the file: its size divided by 4950. A trailing fragment shorter
    // than a record is not a card.
    qint64 count() const;

    // Moves to record index (0-based; index i is slot i + 1). A negative index fails.
    void seek(qint64 index);
    // Index of the next record: after a read or write, the slot just transferred.
    qint64 position() const { return pos_; }
    bool atEnd() const { return pos_ >= count(); }

    // Reads the record at the position and advances; at or past the end it fails.
    void read(recordtype& record);
    // Reads up to maxRecords whole records from the position into out (replacing its
    // contents) under one lock, and advances past them. Returns how many were read;
    // 0 at the end. For the passes over the whole archive.
    int readMany(std::vector<recordtype>& out, int maxRecords);
    // Reads up to maxRecords whole records from record `index` on, without moving the
    // position. Only inside an exclusive scope, which keeps every other copy out: it takes
    // no lock of its own, so several threads may read the one file at once.
    int readManyAt(qint64 index, std::vector<recordtype>& out, int maxRecords) const;
    // The reads from here on go through the file from start to end: from then on a thread
    // of its own brings the blocks ahead of the position into the system's cache while the
    // records just read are worked on, so a pass over an archive not yet cached waits for
    // the disk hardly longer than a plain read of the file does. It reads nothing for the
    // program and changes nothing but the speed; closing the file stops it.
    void readSequentially();

    // Writes the record at the position (appending when the position is the end) and
    // advances. Over a stored slot it goes through the side file, except inside an
    // exclusive scope: there the journal row written first can finish a torn card.
    void write(const recordtype& record);
    // Writes the records one after another from the position, in one write, and advances
    // past them. Only inside an exclusive scope, as a journalled batch writes its cards.
    void writeRun(const std::vector<const recordtype*>& records);
    // Writes the record as a new slot after the last whole record, found under the lock.
    // Returns the new slot number; the position is then past it.
    qint64 append(const recordtype& record);

    // Runs `work` while holding the shared lock: no copy of the program writes the
    // archive (nor, by the same lock, the files written beside it) until it returns. For
    // the backups, which copy the data files as one consistent set.
    void whileShared(const std::function<void()>& work);

    const QString& path() const { return path_; }
    // Whether open() could only open the file for reading.
    bool readOnly() const { return readOnlyError_ != 0; }
    // The port of every write and flush: the stock book written beside the archive uses it
    // too, so one seam reaches every step of a change.
    WritePort& port() const { return *port_; }

    // Holds the exclusive lock across several steps, so that a card and its journal row
    // are written as one change: no other copy reads or writes the archive in between.
    // Inside it the archive's own reads and writes take no lock of their own, and writes
    // are flushed only by flush(): the journalled write decides when the disk must have
    // them. Scopes nest.
    class ExclusiveScope {
    public:
        explicit ExclusiveScope(ArchiveFile& file);
        ~ExclusiveScope();
        ExclusiveScope(const ExclusiveScope&) = delete;
        ExclusiveScope& operator=(const ExclusiveScope&) = delete;

    private:
        ArchiveFile& file_;
    };
    // Makes every write so far durable.
    void flush();
    // Cuts the file back to its first `records` whole records: only for taking back an
    // append that a crash left unfinished.
    void truncate(qint64 records);
    // Throws the error of the refused open for writing, when the file is only open for
    // reading.
    void requireWritable() const;
    // The file's stamp when this copy took the exclusive lock: what no other copy can
    // change until it is let go. A writer that has accounted for a change of its own
    // under the lock (the companion of the lists, archive/Companion.h) moves it on to the
    // file's stamp now with restampUnderLock().
    const FileStamp& stampAtLock() const { return stampAtLock_; }
    void restampUnderLock();

private:
    // Under the exclusive lock: the side file's overwrite, if a complete one is there, is
    // written over its slot; then the side file is emptied.
    void replaySide();
    void writeSide(qint64 index, const recordtype& record);
    void clearSide();
    void lockExclusive();
    void unlockExclusive();

    QString path_;
    int fd_ = -1;
    qint64 pos_ = 0;
    // Set by readSequentially: brings the file in ahead of the reads.
    class ReadAhead;
    std::unique_ptr<ReadAhead> readAhead_;
    WritePort* port_;
    int exclusiveDepth_ = 0;
    FileStamp stampAtLock_;
    bool exclusiveHeld_ = false;
    // The errno of the open for writing, when the file had to be opened for reading.
    int readOnlyError_ = 0;
};

} // namespace archive
