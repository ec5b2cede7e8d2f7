#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Several data files replaced as one step: a restore puts the archive, the password store
// and the stock book back together, and a kill or a failure at any instant must leave
// either all the old files or all the new ones, never a restored archive beside the stock
// book of the one it replaced.
//
// The new files are first copied into the staging folder ".ripristino" inside the data
// folder (the same disk, so a rename moves them) and flushed. Then the intent, a small
// file ".ripristino.elenco" naming what replaces what, is written beside a temporary name,
// flushed and renamed into place: from that instant the new set is the one that counts.
// The files are renamed one by one, the ones to remove removed, and the intent removed last.
//
// Every opening of the data folder first finishes what an intent left (the renames done
// again: a file no longer in the staging folder was moved already) or, when there is a
// staging folder without an intent, throws the staging away: the copy was not complete,
// and the old set is still whole.
namespace archive {

inline const QString kStagingFolderName = QStringLiteral(".ripristino");
inline const QString kIntentFileName = QStringLiteral(".ripristino.elenco");

// The files of one replacement, by their plain names inside the data folder.
struct ReplacementPlan {
    QStringList replaced; // each comes from the staging folder
    QStringList removed;  // each is removed when it is there
};

// Where a test can stop a replacement, as a kill would: each step is reached with that
// much done (`file` names the file just moved or removed). The seam throws to stop there.
enum class ReplaceStep { FileStaged, IntentWritten, FileReplaced, FileRemoved, IntentRemoved };
using ReplaceSeam = std::function<void(ReplaceStep step, const QString& file)>;

// Holds the data folder for one replacement, across processes: a second restore, or an
// opening that would finish or throw away what it sees, waits until this one is over.
// On a file system without locks it holds nothing. Not to be nested in one process.
class ReplacementLock {
public:
    explicit ReplacementLock(const QString& folder);
    ~ReplacementLock();
    ReplacementLock(const ReplacementLock&) = delete;
    ReplacementLock& operator=(const ReplacementLock&) = delete;

private:
    int fd_ = -1;
};

// The staging folder of `folder`, emptied and created afresh. Call it holding the lock.
// Throws ArchiveError when it cannot be made.
QString MakeStagingFolder(const QString& folder);

// Makes the staged files current as one step (see above). The staging folder must hold
// every file of plan.replaced, written and flushed. Call it holding the lock. Throws
// ArchiveError when the intent cannot be written (nothing has changed then) or a rename
// fails after it (the next opening finishes the replacement).
void CommitReplacement(const QString& folder, const ReplacementPlan& plan,
                       const ReplaceSeam& seam = {});

// What every opening of the data folder does first: finishes the replacement an intent
// records, or throws away a staging folder that has none. Costs two stat() calls when
// there is nothing to do. Returns whether there was something. Throws ArchiveError when a
// replacement cannot be finished: the files would not belong together.
bool FinishReplacement(const QString& folder);

// Flushes a folder's entries (names created, renamed or removed) to the disk.
void FlushFolder(const QString& folder);

} // namespace archive
