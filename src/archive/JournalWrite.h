#pragma once

#include "archive/ArchiveFile.h"
#include "archive/JournalFormat.h"
#include "archive/Record.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace archive {

// A change of a card is written in this order, under the archive's exclusive lock: the
// previous change's card is flushed to the disk, the new row is appended to the stock book
// and flushed, then the card is written into the archive. So at any instant only the last
// row can be ahead of the archive, and it is finished (its Dopo texts written into its card)
// when the archive is next opened with OpenArchive; a row cut half-way has not touched the
// archive yet and is removed. A batch (WriteCards) keeps the same promise with a mark
// beside the book naming its rows. Every write and flush of a change goes through the archive's
// WritePort.

// Opens the archive (ArchiveFile::open) and finishes or removes a change of the stock book
// that a crash cut short, before anyone reads a card. The program opens the archive with
// it; a plain ArchiveFile::open leaves such a change as it found it. Only with a change to
// finish does it take the exclusive lock, so opening to read does not wait for a backup
// holding the shared one. Throws ArchiveError; the file is then closed.
void OpenArchive(ArchiveFile& file);

// The ways a card is written.
enum class Intent {
    Save,   // Inserimento, Modifica, or Carico/Scarico when only the stock (and its value) moved
    Delete, // Eliminazione
    Undo,   // Annullamento
};

struct WriteResult {
    qint64 slot = 0;
    // The row written; nothing when the card was already as asked, and nothing was written.
    std::optional<JournalRow> row;
    // The slot no longer held `expected`: another copy changed it, and nothing was written.
    bool changedElsewhere = false;
};

// Writes `card` over slot `slot`, or appends it when `slot` is empty, with its journal row,
// as one change under the archive's exclusive lock (see above). The file must be open.
// With `expected`, an overwrite goes ahead only while the slot still holds it, compared
// under the same lock. Throws ArchiveError when the archive or the journal cannot be
// written, or when `slot` names no card. A change that throws is taken back from the
// archive and the stock book alike; should the taking back fail too, its row stays and the
// next OpenArchive finishes the change.
WriteResult WriteCard(ArchiveFile& file, std::optional<qint64> slot, const recordtype& card,
                      Intent intent, const QString& causale, const QDateTime& when,
                      const recordtype* expected = nullptr);

// One card of a batch: written over `slot`, or appended when there is none, and, with
// `expected`, only while the slot still holds it.
struct CardChange {
    std::optional<qint64> slot;
    recordtype card;
    Intent intent = Intent::Save;
    std::optional<recordtype> expected{};
};

// Writes a batch of cards as one change under one exclusive lock, with one flush of the
// stock book and one of the archive for all of them: their rows first, then their cards.
// A crash at any instant leaves every card of the batch old or new, as the next opening
// finds the book (see FinishBatch in the source): a crash before the rows are all on the
// disk leaves none, one after leaves all. The results are in the order of `changes`; a
// slot may come more than once, each change then over the one before, and an append may
// be changed again by a later change naming its slot. `expected` is compared with the
// slot as the changes before it in the batch leave it. Throws ArchiveError as WriteCard
// does, and then takes the whole batch back.
std::vector<WriteResult> WriteCards(ArchiveFile& file, const std::vector<CardChange>& changes,
                                    const QString& causale, const QDateTime& when);

// Finishes or removes the journal's last row, or a batch, after a crash. Called with the archive's
// exclusive lock held.
void RecoverJournal(ArchiveFile& file);
// Whether RecoverJournal would find anything to do, found without writing or waiting for
// the exclusive lock: the state it looks at is one that only a writer that died leaves
// behind, and a live writer finishes its own row. Under the archive's plain read locks.
bool JournalNeedsRecovery(ArchiveFile& file);

// Card `slot` back to its content before its last journalled change, written and
// journalled as Annullamento. An appended card becomes the blank card: its slot stays.
// Nothing when the card has no row. Throws ArchiveError.
std::optional<WriteResult> UndoLastChange(ArchiveFile& file, qint64 slot, const QDateTime& when,
                                          const QString& causale = {});

} // namespace archive
