#pragma once

#include "archive/ArchiveFile.h"
#include "archive/Companion.h"
#include "archive/Record.h"
#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the search, the low-stock list and the inventory share: one pass over the archive,
// the fixed-width item texts, find in list, and the way from an item back to its card.
namespace lists {

// Reads the archive at `path` (created empty when missing) from the first record to the
// last in large blocks, calling visit(record, slot) for each; visit returns false to stop.
// `progress`, when given, hears how far the pass has got before the first block and after
// each one. Returns false when `progress` called the pass off, true otherwise. Throws
// archive::ArchiveError when the archive cannot be opened or read.
bool ScanArchive(const QString& path,
                 const std::function<bool(const archive::recordtype&, qint64 slot)>& visit,
                 const archive::ReadProgress& progress = {});

// How a pass over a large archive is cut for ScanArchiveInParts: into at most `parts`
// runs of consecutive records, each at least `minRecords` long (so a small archive is read
// in one run, on the caller's thread, as ScanArchive reads it).
struct ScanSplit {
    int parts;
    qint64 minRecords;
};
// The machine's cores, up to four; runs of 16,384 cards and more (80 MB of archive: a
// thread costs far less than the reading it shares).
ScanSplit DefaultSplit();

// What a pass in parts does with the cards, as ScanArchiveInParts calls it.
struct PartedVisit {
    // Optional. Before any card is read, on the caller's thread, for each part: the cards
    // it is to read (the last part may read more, appended meanwhile).
    std::function<void(int part, qint64 records)> begin;
    // On the part's thread, for each of its records in file order, so each part keeps its
    // own results; false stops the pass at that card.
    std::function<bool(int part, const archive::recordtype&, qint64 slot)> visit;
    // Once every part has been read, on the caller's thread, for each part in order: the
    // caller puts the parts' results together as one pass would have made them.
    std::function<void(int part)> join;
};

// The pass of ScanArchive, with the archive read in consecutive runs of records at the
// same time, each on a thread of its own: the system copies the file out of its cache and
// the items are built on every core. `progress` is heard on the caller's thread, before
// the first card and then every few hundredths of a second while the threads read.
//
// A visit that answers false, or throws archive::ArchiveError or archive::ConversionError,
// ends the pass at its card as it ends ScanArchive: the parts before it and its own part
// are joined, the later ones are not, and then the error is thrown. A pass called off joins
// nothing and returns false. Throws archive::ArchiveError when the archive cannot be opened.
//
// With `held`, the archive open at `path` under an exclusive scope (so that what is read
// with the cards, the stock book, is read under the same lock), the parts read through it.
bool ScanArchiveInParts(const QString& path, ScanSplit split, const PartedVisit& pass,
                        const archive::ReadProgress& progress = {},
                        const archive::ArchiveFile* held = nullptr);

// The pass of the search and the low-stock list, as ScanArchiveInParts makes it, with
// records that hold only the fields those lists read (the others are empty). When the
// companion of those fields beside the archive (archive/Companion.h) proves current, it is
// read instead of the archive, in parts; otherwise the archive is read in one pass, on the
// caller's thread, as ScanArchive reads it, and a new companion is made on the way for the
// next list. The cards, their order and their slots are the same either way. Should the
// companion fail while it is read, the archive is read after all: `begin` is then called
// again for part 0, and the part starts afresh, with nothing of what the companion gave
// joined.
// With `filter`, only the cards it wants are visited (it looks at them on its own fields
// first, which spares taking the others out of the companion).
bool ScanListFields(const QString& path, ScanSplit split, const PartedVisit& pass,
                    const archive::ReadProgress& progress = {},
                    const archive::CardFilter* filter = nullptr);

// Runs a pass read in one part (`read` answers as ScanArchive does) and then `join`s what it
// read, whether it reached the end or ended at a card that threw archive::ArchiveError or
// archive::ConversionError; the error is thrown again after the join. A pass called off
// joins nothing.
bool JoinOnePart(const std::function<bool()>& read, const std::function<void()>& join);

// The text padded with blanks and cut to exactly `width` characters.
QString Pad(const QString& text, int width);
// A field's text as the lists show it: decoded and trimmed.
QString Shown(const archive::recordtype& record, archive::Field field);

// The item texts of the search and low-stock lists, appended to `out` in UTF-8 straight
// from the record's bytes.
void AddSearchItem(const archive::recordtype& record, std::string& out);
void AddLowStockItem(const archive::recordtype& record, std::string& out);
// The inventory keeps its items compact (ui::ItemList(&ExpandInventoryItem)): the trimmed
// bytes of the six fields its line shows, each after its length, about a third of the
// line. ExpandInventoryItem makes the line from them, in UTF-8, when it is shown.
void AddInventoryFields(const archive::recordtype& record, std::string& out);
void ExpandInventoryItem(std::string_view stored, std::string& out);
// The start of that line, its code's column: what the list's sort looks at first.
void ExpandInventoryPrefix(std::string_view stored, std::string& out);
using ItemBuilder = void (*)(const archive::recordtype&, std::string&);
// Adds one item to a list being built.
void AddItem(ui::ItemList& items, ItemBuilder build, const archive::recordtype& record);

// A list's item text, with the width its items give the code at their start, so a chosen
// item's code can be read back from its text.
struct ItemKind {
    ItemBuilder build;
    int codeWidth;
};
extern const ItemKind kSearchItems;
extern const ItemKind kLowStockItems;

// The A-Z folding the lists use on Windows-1252 bytes: only the 26 ASCII capitals change.
std::string AsciiLowerBytes(std::string_view bytes);
// Whether `needle` (already folded) occurs in `haystack` once folded.
bool ContainsFolded(std::string_view haystack, const std::string& needle);

// The search criteria: up to ten fragments, each looked for in its own field. A fragment
// is active when it is not blank; it is used as typed, blanks kept, A-Z folded.
class SearchCriteria {
public:
    void add(archive::Field field, const QString& typed);
    int activeCount() const { return static_cast<int>(active_.size()); }
    // The fields of the active fragments.
    std::vector<archive::Field> fields() const;
    // Every active fragment occurs in its field.
    bool matches(const archive::recordtype& record) const;

private:
    struct Criterion {
        archive::Field field;
        std::string needle; // folded Windows-1252 bytes
        bool encodable;     // false: a character no card can hold, so it never matches
    };
    std::vector<Criterion> active_;
};

// Whether a card's stock has reached its low-stock threshold (stock <= threshold, both read
// as decimal numbers); nothing when either is not a number.
std::optional<bool> IsLowStock(const archive::recordtype& record);

// Whether a card belongs to the inventory of a category typed by the user: its category,
// not blank, contains the typed text (A-Z folded, blanks kept).
class CategoryFilter {
public:
    explicit CategoryFilter(const QString& typed);
    bool matches(const archive::recordtype& record) const;

private:
    std::string needle_;
    bool encodable_ = true;
};

// Find in list, shared by the three list windows. Selects the next item holding the find
// text (A-Z folded) after the selected one, wrapping at the end; a new text starts from
// the first item. `oldSearch` is the window's memory of the last text.
void FindInList(ui::ListBox& list, const QString& findText, QString& oldSearch,
                ui::Desktop& desktop);
inline const QString kEmptyListMessage =
    QStringLiteral("Ricerca non applicabile: la lista non contiene nessuna voce.");

// The way back from a list item to its card: the last record of the file whose item text
// equals the selected one (trimmed, case kept), so with equal items the last card of the
// file is the one chosen. `progress`, when given, hears how far the pass has got and can
// call it off. Throws archive::ArchiveError when the archive cannot be read.
struct ChosenCard {
    enum class Kind { Found, NotFound, Cancelled };
    Kind kind = Kind::NotFound;
    archive::recordtype record;
    qint64 slot = 0;
};
ChosenCard FindChosenCard(const QString& archivePath, const ItemKind& kind, const QString& selected,
                          const archive::ReadProgress& progress = {});

} // namespace lists
