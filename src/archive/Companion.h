#pragma once

#include "archive/ArchiveFile.h"
#include "archive/FileIo.h"
#include "archive/Record.h"
#include "archive/SaveFile.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace archive {

// "Magazzino.idx", beside the archive: the fields the search and the low-stock list read,
// for every card, packed one after another without the empty room of the 4950-byte record,
// so that those lists read a tenth of the bytes. It is derived from the archive and never
// trusted over it:
//
// - its heading records the state it was made from: the archive's stamp (device, inode,
//   size, modification time in ns) and the stock book's size. Every copy of the program that
//   writes a card appends a row to the stock book, so a change by another seat shows even on
//   a file system whose times are coarse; a copy that knows nothing of the companion changes
//   the archive's time. A list uses the companion only when both match the files as they
//   are; anything else (a mismatch, a companion that is missing, torn or cannot be read, a
//   restored archive, which is another file) makes it read the archive as before;
// - a pass over the whole archive makes it afresh beside the archive, and puts it in place
//   only when the archive did not change while it was read;
// - the journalled write keeps it current under the archive's exclusive lock
//   (KeepCompanion), appending the written card's fields after the others: the later copy of
//   a slot is the one that counts.
inline const QString kCompanionFileName = QStringLiteral("Magazzino.idx");
QString CompanionPathBeside(const QString& archivePath);

// What the companion is proven against.
struct ArchiveProof {
    FileStamp archive;
    qint64 bookSize = 0; // 0 when there is no stock book
    bool operator==(const ArchiveProof&) const = default;
};
// The proof of the archive at `archivePath` and its stock book as they are now; nothing
// when the archive cannot be measured.
std::optional<ArchiveProof> ProofOf(const QString& archivePath);

// A companion that proved current could not be read after all (the disk failed under it):
// the caller reads the archive instead.
class CompanionUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A first look at each card, on a few of its fields (all of them kept by the companion): a
// card it does not want is passed over without its other fields being taken out.
struct CardFilter {
    std::vector<Field> fields;
    std::function<bool(const recordtype&)> wanted;
};

// The companion opened for a pass, proven current when it was opened. What it holds is the
// archive as it stood then: a card saved afterwards is not in it, as it would not be in a
// pass over the archive that had read that card's slot already.
class CompanionReader {
public:
    // The companion beside the archive when it is there, whole and proves the archive and
    // the stock book as they are now; nothing otherwise. Never throws.
    static std::unique_ptr<CompanionReader> OpenCurrent(const QString& archivePath);
    ~CompanionReader();

    // The cards of the archive.
    qint64 count() const { return count_; }
    // A run read by read() starts at a multiple of this many cards.
    static constexpr qint64 kRunStep = 4096;

    // Reads cards first+1 .. first+records in slot order, calling visit(record, slot) with
    // a record that holds the companion's fields as the archive holds them (the other
    // fields are empty); stops when visit answers false or goOn() false before a block.
    // `read` counts the cards passed. With `filter`, only the cards it wants are visited.
    // Throws CompanionUnreadable.
    void read(qint64 first, qint64 records, const std::function<bool()>& goOn,
              const std::function<bool(const recordtype&, qint64 slot)>& visit,
              std::atomic<qint64>& read, const CardFilter* filter = nullptr) const;

    // Whether the cards written since it was made have grown to a good part of it: it is
    // then worth making afresh (CompactCompanion).
    bool worthCompacting() const;

private:
    friend void CompactCompanion(const CompanionReader& companion, const QString& archivePath);
    explicit CompanionReader(const QString& path);
    QString path_;
    ArchiveProof proof_;
    FileHandle fd_;
    qint64 count_ = 0;
    qint64 baseCount_ = 0;
    std::vector<qint64> runStarts_; // file offset of every kRunStep-th base card
    qint64 baseEnd_ = 0;
    // The cards written since the companion was made: the latest copy of each slot, sorted
    // by slot, pointing into `later_`.
    std::string later_;
    std::vector<std::pair<qint64, size_t>> laterSlots_;
};

// A new companion, made as a pass over the whole archive reads the cards: add() each card
// in slot order, then commit(). The proof is taken when the builder is made (before the
// pass opens the archive) and taken again on commit: only when the two agree, and the pass
// read every card, does the new companion take the old one's place, whole (written beside
// it and renamed over it). A folder where nothing can be written makes no companion. Never
// throws ArchiveError: a companion that cannot be made is simply not there.
class CompanionBuilder {
public:
    explicit CompanionBuilder(const QString& archivePath,
                              const SaveFileFactory& saveFile = PlainSaveFile);
    ~CompanionBuilder();
    CompanionBuilder(const CompanionBuilder&) = delete;
    CompanionBuilder& operator=(const CompanionBuilder&) = delete;

    void add(const recordtype& card);
    // Whether the new companion was put in place.
    bool commit();

private:
    friend void CompactCompanion(const CompanionReader& companion, const QString& archivePath);
    void writeOut();
    void giveUp(const char* why);

    QString archivePath_;
    std::optional<ArchiveProof> proof_;
    std::unique_ptr<QSaveFile> file_;
    std::string buffer_;
    qint64 cards_ = 0;
    qint64 written_ = 0; // bytes of the file written so far
    std::vector<qint64> runStarts_;
};

// Makes the companion afresh from its own cards, the cards written since taken in, when
// the archive still has the proof `companion` was opened with. Never throws ArchiveError.
void CompactCompanion(const CompanionReader& companion, const QString& archivePath);

// The companion kept in the same locked step as the archive: called under the archive's
// exclusive lock right after card `slot` was written into it as `card`, the card's stock
// book row having been appended from `bookBefore` (the book's size before the row). When
// the companion proves the archive as it stood when the lock was taken and the book as it
// stood before the row, it takes the card in and proves the files as they are now;
// otherwise it is left as it is, stale, for the next list to make afresh. Writes go
// through the archive's port. Never throws ArchiveError: a companion that cannot be
// written is stale, and the card stays saved.
void KeepCompanion(ArchiveFile& file, qint64 slot, const recordtype& card, qint64 bookBefore);
// The same for the cards of a batch (WriteCards), written in this order after its rows were
// appended to the book from `bookBefore`.
struct WrittenCard {
    qint64 slot;
    const recordtype* card;
};
void KeepCompanion(ArchiveFile& file, const std::vector<WrittenCard>& cards, qint64 bookBefore);

} // namespace archive
