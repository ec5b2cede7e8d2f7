#include "lists/ListCore.h"

#include "archive/ArchiveFile.h"
#include "archive/Cp1252.h"
#include "archive/Numbers.h"

#include <algorithm>
#include <cstring>

using archive::Field;
using archive::recordtype;

namespace lists {

namespace {

// Records read at a time: a few megabytes keep the pass sequential and its memory small.
constexpr int kBlockRecords = 1024;

bool Encodable(const QString& text, const QByteArray& encoded) {
    // Only a character outside the code page turns into "?" without being one.
    return text.count(QLatin1Char('?')) == encoded.count('?');
}

} // namespace

void ScanArchive(const QString& path,
                 const std::function<bool(const recordtype&, qint64 slot)>& visit) {
    archive::ArchiveFile file(path);
    file.open();
    std::vector<recordtype> block;
    block.reserve(kBlockRecords);
    qint64 slot = 0;
    while (file.readMany(block, kBlockRecords) > 0) {
        for (const recordtype& r : block)
            if (!visit(r, ++slot)) return;
    }
}

QString Pad(const QString& text, int width) {
    if (text.size() >= width) return text.left(width);
    return text + QString(width - text.size(), QLatin1Char(' '));
}

QString Shown(const recordtype& record, Field field) {
    return archive::Trim(record.get(field));
}

namespace {
QString BrandAndModel(const recordtype& r) {
    return Shown(r, Field::varMarca) + QLatin1Char(' ') + Shown(r, Field::varModello);
}
} // namespace

// The code column of the lists' items: the search and low-stock lists give it the whole
// field, the inventory, which has more columns, less.
constexpr int kFullCode = 30;
constexpr int kShortCode = 20;

QString SearchItem(const recordtype& r) {
    return Pad(Shown(r, Field::varCodice), kFullCode) + QStringLiteral("  ") +
           Pad(BrandAndModel(r), 40) + QStringLiteral("  Prezzo: ") +
           Pad(Shown(r, Field::varPrezzo_con_Iva), 15) + QStringLiteral("  Giacenza: ") +
           Shown(r, Field::varGiacenza);
}

QString LowStockItem(const recordtype& r) {
    return Pad(Shown(r, Field::varCodice), kFullCode) + QStringLiteral("  ") +
           Pad(BrandAndModel(r), 40) + QStringLiteral("  Costo: ") +
           Pad(Shown(r, Field::varCosto), 15) + QStringLiteral("  Giacenza: ") +
           Shown(r, Field::varGiacenza);
}

QString InventoryItem(const recordtype& r) {
    return Pad(Shown(r, Field::varCodice), kShortCode) + QStringLiteral("  ") +
           Pad(BrandAndModel(r), 35) + QStringLiteral("  Costo: ") +
           Pad(Shown(r, Field::varCosto), 12) + QStringLiteral("  Giac. ") +
           Pad(Shown(r, Field::varGiacenza), 10) + QStringLiteral("  Valore: ") +
           Shown(r, Field::varValore);
}

std::string AsciiLowerBytes(std::string_view bytes) {
    std::string out(bytes);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

bool ContainsFolded(std::string_view haystack, const std::string& needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    // Fields hold at most 250 bytes: fold into a small buffer, then look.
    char folded[256];
    const size_t n = std::min(haystack.size(), sizeof folded);
    for (size_t i = 0; i < n; ++i) {
        const char c = haystack[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return std::search(folded, folded + n, needle.begin(), needle.end()) != folded + n;
}

void SearchCriteria::add(Field field, const QString& typed) {
    if (archive::Trim(typed).isEmpty()) return;
    const QByteArray encoded = archive::EncodeCp1252(typed);
    active_.push_back({field,
                       AsciiLowerBytes(std::string_view(encoded.constData(), encoded.size())),
                       Encodable(typed, encoded)});
}

bool SearchCriteria::matches(const recordtype& record) const {
    for (const Criterion& c : active_)
        if (!c.encodable || !ContainsFolded(record.raw(c.field), c.needle)) return false;
    return true;
}

std::optional<bool> IsLowStock(const recordtype& record) {
    const auto stock = archive::ParseDecimal(record.get(Field::varGiacenza));
    const auto threshold = archive::ParseDecimal(record.get(Field::varSottoscorta));
    if (!stock || !threshold) return std::nullopt;
    return *stock <= *threshold;
}

CategoryFilter::CategoryFilter(const QString& typed) {
    const QByteArray encoded = archive::EncodeCp1252(typed);
    needle_ = AsciiLowerBytes(std::string_view(encoded.constData(), encoded.size()));
    encodable_ = Encodable(typed, encoded);
}

bool CategoryFilter::matches(const recordtype& record) const {
    const std::string_view category = record.raw(Field::varTipologia);
    // A card without a category never belongs to a category's inventory.
    const bool blank = std::all_of(category.begin(), category.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 32; });
    return !blank && encodable_ && ContainsFolded(category, needle_);
}

void FindInList(ui::ListBox& list, const QString& findText, QString& oldSearch,
                ui::Desktop& desktop) {
    if (list.count() == 0) {
        desktop.message(kEmptyListMessage);
        return;
    }
    if (list.selected() < 0) list.setSelected(0);
    const QString search = archive::AsciiLower(findText);
    const auto found = [&](int i) {
        return !search.isEmpty() && archive::AsciiLower(list.item(i)).contains(search);
    };

    int start;
    int position;
    bool hit = false;
    if (search != oldSearch) {
        // A new text: the first item is tested at once.
        start = position = 0;
        hit = found(0);
    } else {
        // The same text again: go on from the selected item.
        start = position = list.selected();
    }
    while (!hit) {
        position = (position + 1) % list.count();
        hit = found(position);
        if (position == start) break;
    }
    if (hit) list.setSelected(position);
    oldSearch = search;
}

const ItemKind kSearchItems{&SearchItem, kFullCode};
const ItemKind kLowStockItems{&LowStockItem, kFullCode};

int LoadChosenCards(const QString& archivePath, const ItemKind& kind, const QString& selected,
                    const std::function<void(const recordtype&, qint64 slot)>& load) {
    const QString wanted = archive::Trim(selected);
    // An item starts with its card's code padded to a fixed width: only records with that
    // code can give the same text, so the rest are passed over without building theirs.
    const int codeWidth = kind.codeWidth;
    const QString code = archive::Trim(selected.left(codeWidth));
    int loaded = 0;
    ScanArchive(archivePath, [&](const recordtype& r, qint64 slot) {
        if (archive::Trim(Pad(Shown(r, Field::varCodice), codeWidth)) != code) return true;
        if (archive::Trim(kind.build(r)) == wanted) {
            load(r, slot);
            ++loaded;
        }
        return true;
    });
    return loaded;
}

} // namespace lists
