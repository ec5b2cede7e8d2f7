#include "card/Importer.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/JournalWrite.h"
#include "archive/Memory.h"
#include "archive/Numbers.h"
#include "card/EntryRules.h"
#include "window/Messages.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace card {

using archive::Field;

namespace {

// A heading reduced to what matching looks at: case, surrounding blanks and runs of blanks
// inside do not count.
QString HeadingKey(const QString& heading) {
    return heading.simplified().toCaseFolded();
}

// Every name a column of a field may go by: the spreadsheets' heading, the export window's
// grid heading where it differs, and the card's own label without its colon.
const QHash<QString, Field>& HeadingTable() {
    static const QHash<QString, Field> table = [] {
        QHash<QString, Field> t;
        for (const archive::FieldInfo& f : archive::Fields()) {
            t.insert(HeadingKey(QString::fromUtf8(f.heading)), f.field);
            if (f.gridHeading) t.insert(HeadingKey(QString::fromUtf8(f.gridHeading)), f.field);
            if (f.caption) {
                QString caption = QString::fromUtf8(f.caption);
                if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
                t.insert(HeadingKey(caption), f.field);
            }
        }
        return t;
    }();
    return table;
}

BoxKind KindOf(Field field) {
    return archive::Info(field).kind;
}

// Data rows a plan keeps as they were written, for the import window's preview.
constexpr size_t kPreviewRows = 10;

} // namespace

QString Quoted(const QString& text) {
    constexpr int kMax = 60;
    const QString shown = text.size() > kMax ? text.left(kMax) + QChar(0x2026) : text;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

namespace {

// Whether a number is already written as the card writes it, "-12", "3,5": an optional minus,
// digits, and at most one comma with digits on both sides. Nearly every number cell reads so.
bool InCardForm(const QString& text) {
    qsizetype i = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const qsizetype n = text.size();
    qsizetype digits = 0;
    bool comma = false;
    for (; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            ++digits;
        } else if (c == u',' && !comma && digits > 0) {
            comma = true;
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

} // namespace

std::optional<QString> ReadWrittenNumber(const QString& text) {
    if (InCardForm(text)) {
        if (!archive::ParseDecimal(text)) return std::nullopt;
        return text;
    }
    QString t;
    for (QChar c : text)
        if (!c.isSpace() && c != QChar(0x20AC) && c != QLatin1Char('%')) t += c;
    t.remove(QLatin1String("EUR"), Qt::CaseInsensitive);
    if (t.isEmpty()) return std::nullopt;

    QString sign;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        if (t.at(0) == QLatin1Char('-')) sign = QStringLiteral("-");
        t.remove(0, 1);
    }
    bool plain = !t.isEmpty();
    bool digit = false;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 0x80)
            digit = true;
        else if (c != QLatin1Char('.') && c != QLatin1Char(','))
            plain = false;
    }
    if (!plain || !digit) {
        // Only the card's own exponent form is left to try ("1E5", "1,5E-3").
        if (archive::ParseDecimal(sign + t)) return sign + t;
        return std::nullopt;
    }

    const qsizetype commas = t.count(QLatin1Char(','));
    const qsizetype points = t.count(QLatin1Char('.'));
    if (commas > 1) return std::nullopt; // "1,234,567": thousands the English way, unreadable here
    if (commas == 1 && points > 0) {
        // The point separates thousands, so none may come after the decimal comma.
        if (t.lastIndexOf(QLatin1Char('.')) > t.indexOf(QLatin1Char(','))) return std::nullopt;
        t.remove(QLatin1Char('.'));
    } else if (points > 0) {
        const QStringList groups = t.split(QLatin1Char('.'));
        bool thousands = !groups.first().isEmpty() && groups.first().size() <= 3 &&
                         !(groups.first().startsWith(QLatin1Char('0')));
        for (qsizetype g = 1; g < groups.size(); ++g)
            if (groups[g].size() != 3) thousands = false;
        if (thousands)
            t.remove(QLatin1Char('.'));
        else if (points == 1)
            t.replace(QLatin1Char('.'), QLatin1Char(','));
        else
            return std::nullopt;
    }
    if (t.startsWith(QLatin1Char(','))) t.prepend(QLatin1Char('0'));
    if (t.endsWith(QLatin1Char(','))) t.chop(1);
    const QString out = sign + t;
    if (!archive::ParseDecimal(out)) return std::nullopt;
    return out;
}

std::optional<Field> HeadingField(const QString& heading) {
    const auto& table = HeadingTable();
    const auto it = table.constFind(HeadingKey(heading));
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

ImportColumns MapHeadings(const QStringList& headings) {
    ImportColumns out;
    std::array<int, archive::kFieldCount> columnOf;
    columnOf.fill(-1);
    bool any = false;
    for (int c = 0; c < headings.size(); ++c) {
        const QString h = archive::Trim(headings[c]);
        const std::optional<Field> field = h.isEmpty() ? std::nullopt : HeadingField(h);
        out.fields.push_back(field);
        if (!field) {
            if (!h.isEmpty()) out.unknown << h;
            continue;
        }
        any = true;
        int& earlier = columnOf[size_t(*field)];
        if (earlier >= 0)
            throw sheets::ImportError(
                QStringLiteral("Le colonne %1 e %2 (%3 e %4) indicano lo stesso "
                               "campo della scheda: il file non può essere "
                               "importato.")
                    .arg(earlier + 1)
                    .arg(c + 1)
                    .arg(Quoted(archive::Trim(headings[earlier])), Quoted(h)));
        earlier = c;
    }
    if (!any)
        throw sheets::ImportError(QStringLiteral(
            "Nessuna colonna del file ha un'intestazione della scheda (come \"Codice articolo\", "
            "\"Marca\", \"Giacenza\", \"Costo\"): il file non può essere importato."));
    return out;
}

namespace {

// Every line break as the card window stores it, CR LF: the spreadsheets hand them over as
// LF (a workbook's cell, the paragraphs of an OpenDocument cell), CR LF or a lone CR (CSV).
QString CardLineBreaks(const QString& text) {
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Checks one cell of a known column and puts it in the card's form; the refusal, when it
// cannot go into the card as it is, in `refusal`.
void PrepareCell(ImportRow& row, Field field, const QString& heading, const QString& cell) {
    const QString text = CardLineBreaks(archive::Trim(cell));
    const BoxKind kind = KindOf(field);
    const int width = archive::Info(field).width;
    if (field == Field::varFile01 || field == Field::varFile02 || field == Field::varFile03) {
        if (const std::optional<QString> refused = AttachmentRefusal(text)) {
            row.refusal = QStringLiteral("Riga %1, colonna %2: %3")
                              .arg(row.line)
                              .arg(Quoted(heading), *refused);
            return;
        }
    }
    if (kind == BoxKind::Text || text.isEmpty()) {
        if (text.size() > width)
            row.warnings << QStringLiteral("Riga %1, colonna %2: il testo è stato tagliato ai "
                                           "primi %3 caratteri.")
                                .arg(row.line)
                                .arg(Quoted(heading))
                                .arg(width);
        row.values.emplace_back(field, text);
        return;
    }
    std::optional<QString> number = ReadWrittenNumber(text);
    if (!number) {
        row.refusal = QStringLiteral("Riga %1, colonna %2: il valore %3 non è un numero.")
                          .arg(row.line)
                          .arg(Quoted(heading), Quoted(text));
        return;
    }
    if (kind == BoxKind::Whole) {
        const double value = archive::RequireDecimal(*number);
        const double whole = archive::Rounder(value, 0);
        const QString rounded = archive::FormatDecimal(whole);
        if (whole != value)
            row.warnings << QStringLiteral("Riga %1, colonna %2: %3 arrotondato a %4%5.")
                                .arg(row.line)
                                .arg(Quoted(heading), *number, rounded,
                                     field == Field::varPercIva ? QString()
                                                                : QStringLiteral(" pezzi"));
        number = rounded;
    }
    if (number->size() > width) {
        row.refusal = QStringLiteral("Riga %1, colonna %2: il valore %3 è troppo lungo per la "
                                     "scheda (al massimo %4 caratteri).")
                          .arg(row.line)
                          .arg(Quoted(heading), Quoted(text))
                          .arg(width);
        return;
    }
    row.values.emplace_back(field, *number);
}

} // namespace

namespace {

bool KnownHeading(const QString& heading) {
    return HeadingField(heading).has_value();
}

// A data row of the sheet prepared for the card: each cell of a known column checked and put
// in the card's form, or the row's refusal.
ImportRow PrepareRow(const sheets::SheetRow& source, const ImportPlan& plan,
                     const QStringList& headings, bool hasCode) {
    const int columns = int(plan.headings.size());
    ImportRow row;
    row.line = source.line;
    int extra = 0;
    for (int c = columns; c < source.cells.size(); ++c)
        if (!archive::Trim(source.cells[c]).isEmpty()) extra = c + 1;
    if (extra > 0) {
        row.refusal = QStringLiteral("Riga %1: la riga ha %2 campi ma le intestazioni sono "
                                     "%3.")
                          .arg(row.line)
                          .arg(extra)
                          .arg(columns);
        return row;
    }
    for (int c = 0; c < columns && row.refusal.isEmpty(); ++c) {
        const std::optional<Field> field = plan.columns.fields[size_t(c)];
        if (!field) continue;
        const QString& heading = headings[c];
        if (std::find(source.noResult.begin(), source.noResult.end(), c) !=
            source.noResult.end()) {
            row.refusal = QStringLiteral("Riga %1, colonna %2: la cella contiene una formula "
                                         "senza risultato salvato; aprire il file nel foglio "
                                         "di calcolo e salvarlo di nuovo.")
                              .arg(row.line)
                              .arg(Quoted(heading));
            break;
        }
        // A text field takes a number as its format shows it ("00012"), a number field
        // the value.
        const auto shown = source.shown.find(c);
        const QString cell = shown != source.shown.end() && KindOf(*field) == BoxKind::Text
                                 ? shown->second
                             : c < source.cells.size() ? source.cells[c]
                                                       : QString();
        PrepareCell(row, *field, heading, cell);
        if (field == Field::varCodice) row.code = CardLineBreaks(archive::Trim(cell));
    }
    if (row.refusal.isEmpty() && row.code.isEmpty())
        row.refusal = hasCode ? QStringLiteral("Riga %1: manca il codice articolo, senza il "
                                               "quale la scheda non può essere salvata.")
                                    .arg(row.line)
                              : QStringLiteral("Riga %1: il file non ha la colonna \"Codice "
                                               "articolo\", senza la quale la scheda non può "
                                               "essere salvata.")
                                    .arg(row.line);
    if (!row.refusal.isEmpty()) {
        row.values.clear();
        row.warnings.clear();
    }
    return row;
}

// What a file on disk is when it is checked: a file that differs later is not the one checked.
std::pair<qint64, QDateTime> FileStamp(const QString& path) {
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

// The pass that checks the file through, keeping only what the window and the command show
// before anything is written: the headings, the first rows, the count, the ignored columns.
std::optional<ImportPlan> CheckFile(ImportPlan plan, const sheets::SheetProgress& progress) {
    // The columns without a heading, and those of them found holding something.
    std::vector<bool> filled;
    bool first = true;
    try {
        sheets::ReadSheetRows(
            plan.file, plan.format, KnownHeading,
            [&](sheets::SheetRow&& row) {
                if (first) {
                    first = false;
                    plan.headings = std::move(row.cells);
                    for (const QString& h : plan.headings)
                        filled.push_back(!archive::Trim(h).isEmpty());
                    return true;
                }
                ++plan.rowCount;
                // A column without a heading is ignored without a word when it is empty all
                // the way down (a separator at the end of every line), and named when it
                // holds something.
                for (size_t c = 0; c < filled.size() && c < size_t(row.cells.size()); ++c)
                    if (!filled[c] && !archive::Trim(row.cells[qsizetype(c)]).isEmpty())
                        filled[c] = true;
                if (plan.firstRows.size() < kPreviewRows) plan.firstRows.push_back(std::move(row));
                return true;
            },
            // Texts, and numbers as they show, for the headings and the preview alone.
            progress, sheets::ShownCells{qint64(1 + kPreviewRows), {}}, qint64(1 + kPreviewRows));
    } catch (const sheets::ReadCalledOff&) {
        return std::nullopt;
    }
    if (first)
        throw sheets::ImportError(
            QStringLiteral("Il file è vuoto: manca la riga delle intestazioni."));

    plan.columns = MapHeadings(plan.headings);
    QStringList ignored = plan.columns.unknown;
    for (size_t c = 0; c < filled.size(); ++c)
        if (archive::Trim(plan.headings[qsizetype(c)]).isEmpty() && filled[c])
            ignored << QStringLiteral("(colonna %1 senza intestazione)").arg(c + 1);
    if (!ignored.isEmpty()) {
        QStringList shown;
        for (const QString& h : ignored)
            shown << (h.startsWith(QLatin1Char('(')) ? h : Quoted(h));
        plan.columnsWarning =
            (ignored.size() == 1 ? QStringLiteral("Colonna ignorata perché sconosciuta: %1.")
                                 : QStringLiteral("Colonne ignorate perché sconosciute: %1."))
                .arg(shown.join(QStringLiteral(", ")));
    }
    return plan;
}

} // namespace

ImportPlan PrepareImport(const QByteArray& bytes, sheets::SheetFormat format) {
    std::optional<ImportPlan> plan = PrepareImport(bytes, format, {});
    // Nothing calls the reading off.
    return std::move(*plan);
}

std::optional<ImportPlan> PrepareImport(const QByteArray& bytes, sheets::SheetFormat format,
                                        const sheets::SheetProgress& progress) {
    sheets::CheckImportFileSize(bytes.size());
    ImportPlan plan;
    plan.file = sheets::SheetFile::InMemory(bytes);
    plan.format = format;
    return CheckFile(std::move(plan), progress);
}

std::optional<ImportPlan> PrepareImportFile(const QString& path, sheets::SheetFormat format,
                                            const sheets::SheetProgress& progress) {
    // The check reads the whole file as the import will: made ready for it.
    archive::KeepFreedMemory();
    ImportPlan plan;
    plan.file = sheets::SheetFile::OnDisk(path);
    plan.format = format;
    std::tie(plan.fileSize, plan.fileModified) = FileStamp(path);
    return CheckFile(std::move(plan), progress);
}

bool ForEachImportRow(const ImportPlan& plan, const std::function<bool(ImportRow&&)>& each) {
    if (!plan.file.inMemory && FileStamp(plan.file.path) != std::pair(plan.fileSize, plan.fileModified))
        throw sheets::ImportError(kImportFileChangedMessage);
    bool hasCode = false;
    for (const std::optional<Field>& f : plan.columns.fields)
        if (f == Field::varCodice) hasCode = true;
    // The headings as the messages name them, trimmed once and not for every cell.
    QStringList headings;
    for (const QString& h : plan.headings)
        headings << archive::Trim(h);
    // Numbers as they show, in the columns of text fields alone (see PrepareRow).
    sheets::ShownCells shown;
    for (const std::optional<Field>& f : plan.columns.fields)
        shown.columns.push_back(f && KindOf(*f) == BoxKind::Text);
    bool first = true;
    return sheets::ReadSheetRows(plan.file, plan.format, KnownHeading,
                                 [&](sheets::SheetRow&& source) {
                                     if (first) {
                                         first = false;
                                         if (source.cells != plan.headings)
                                             throw sheets::ImportError(kImportFileChangedMessage);
                                         return true;
                                     }
                                     return each(PrepareRow(source, plan, headings, hasCode));
                                 },
                                 {}, shown);
}

std::vector<ImportRow> ImportRows(const ImportPlan& plan) {
    std::vector<ImportRow> rows;
    ForEachImportRow(plan, [&](ImportRow&& row) {
        rows.push_back(std::move(row));
        return true;
    });
    return rows;
}

qsizetype ImportPlan::refusedRows() const {
    qsizetype n = 0;
    ForEachImportRow(*this, [&](ImportRow&& row) {
        if (!row.refusal.isEmpty()) ++n;
        return true;
    });
    return n;
}

QString ImportCausale(const QString& filePath) {
    return QStringLiteral("Importazione ") + QFileInfo(filePath).fileName();
}

QString ImportSummary(int inserted, int updated, int refused) {
    return QStringLiteral("%1, %2, %3.")
        .arg(Plural(inserted, QStringLiteral("scheda inserita"), QStringLiteral("schede inserite")),
             Plural(updated, QStringLiteral("aggiornata"), QStringLiteral("aggiornate")),
             Plural(refused, QStringLiteral("riga scartata"), QStringLiteral("righe scartate")));
}

namespace {

// The row of a plan in a dry run: what it would come to, nothing written.
RowReport PlanRow(const ImportRow& row, const ImportOptions& options,
                  QHash<QString, qint64>& lastSlot) {
    RowReport report;
    report.line = row.line;
    if (!row.refusal.isEmpty()) {
        report.messages << row.refusal;
        return report;
    }
    report.messages = row.warnings;
    const bool known = options.update && lastSlot.contains(row.code);
    report.action = known ? RowAction::Updated : RowAction::Inserted;
    report.slot = known ? lastSlot.value(row.code) : 0;
    // A later row with the same code would find this one's card.
    if (!known) lastSlot.insert(row.code, 0);
    return report;
}

// The row's values typed over `card` and the card made ready by its rules, as Save does; the
// refusal, if Save would refuse it.
std::optional<QString> TypeRow(Card& card, const ImportRow& row) {
    for (const auto& [field, text] : row.values)
        card.setText(field, text);
    if (const std::optional<Refusal> refusal = PrepareForSave(card)) return refusal->message;
    return std::nullopt;
}

// A row read ahead of the saving, on the reading thread. A row that can only become a new
// card (not updating) comes with that card already made by the card's rules, or with its
// refusal. The card is held apart: a row read for updating then takes no room for one, and a
// few thousand rows are ahead or in a batch at a time.
struct FedRow {
    ImportRow row;
    bool made = false;
    std::unique_ptr<archive::recordtype> card;
    QString refusal;
};

// Makes the cards of rows that can only become new cards, by the card's own rules: each row
// gets its card, or the refusal Save would give. A card of `spare` is filled again where
// there is one.
void MakeCards(std::vector<FedRow>& rows,
               std::vector<std::unique_ptr<archive::recordtype>>& spare) {
    for (FedRow& fed : rows) {
        if (!fed.row.refusal.isEmpty()) continue;
        Card card;
        if (const std::optional<QString> refusal = TypeRow(card, fed.row)) {
            fed.refusal = *refusal;
        } else if (spare.empty()) {
            fed.card = std::make_unique<archive::recordtype>(card.record());
        } else {
            fed.card = std::move(spare.back());
            spare.pop_back();
            *fed.card = card.record();
        }
        fed.made = true;
    }
}

// The rows of a file read and prepared on a thread of their own, a few hundred rows ahead of
// the saving: reading and saving then take turns on two processors instead of one. Where
// rows can only become new cards, making those cards is the third part of the work, and it
// goes to the thread that has time for it. The reading makes the cards of the rows it hands
// over, unless the saving was found waiting for rows: then it leaves them to the saving,
// which makes the cards of the rows it takes when nobody has; and it helps with the newest
// rows ahead when more than one lot is left to the saving. A CSV file, quick to read, has its
// cards made mostly by the reading; a workbook, slow to read, much of them by the saving. The
// rows come out in the file's order; what the reading throws comes out in their place, after
// the rows read before it.
class RowFeed {
public:
    RowFeed(const ImportPlan& plan, bool makeCards)
        : makeCards_(makeCards), thread_([this, &plan] { read(plan); }) {}
    ~RowFeed() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    RowFeed(const RowFeed&) = delete;
    RowFeed& operator=(const RowFeed&) = delete;

    // The next row; nothing at the end of the file.
    std::optional<FedRow> next() {
        if (!current_ || at_ == current_->rows.size()) {
            std::unique_lock lock(mutex_);
            // Found waiting, the saving has time to make cards; found rows ready, it has not.
            hungry_ = ready_.empty() && !done_;
            changed_.wait(lock, [&] { return !ready_.empty() || done_; });
            if (ready_.empty()) {
                if (error_) std::rethrow_exception(error_);
                return std::nullopt;
            }
            current_ = std::move(ready_.front());
            ready_.pop_front();
            at_ = 0;
            changed_.notify_all();
            if (!current_->claimed) {
                current_->claimed = true;
                make(lock, *current_);
            } else {
                // The reading makes them; a reading that failed meanwhile left them unmade.
                changed_.wait(lock, [&] { return current_->made || done_; });
                if (!current_->made) {
                    if (error_) std::rethrow_exception(error_);
                    make(lock, *current_);
                }
            }
        }
        return std::move(current_->rows[at_++]);
    }

    // Gives rows saved back to the reading thread, which made their texts: it frees them, and
    // fills their cards again for the rows still to come instead of making new ones. Memory
    // freed by the thread that did not take it costs both threads a lock on the other's,
    // row after row.
    void giveBack(std::vector<FedRow>& rows) {
        const std::lock_guard lock(mutex_);
        for (FedRow& fed : rows) {
            if (fed.card) spare_.push_back(std::move(fed.card));
            saved_.push_back(std::move(fed));
        }
        rows.clear();
    }

private:
    static constexpr size_t kChunk = 256;
    static constexpr size_t kAhead = 4;

    struct Chunk {
        std::vector<FedRow> rows;
        bool claimed = false; // a thread makes, or has made, its cards (or it has none)
        bool made = false;    // its cards are made
    };

    // Makes the cards of a chunk claimed with the lock held, outside the lock, with as many
    // cards given back as it needs; with the lock held again on return.
    void make(std::unique_lock<std::mutex>& lock, Chunk& chunk) {
        std::vector<std::unique_ptr<archive::recordtype>> spare;
        while (!spare_.empty() && spare.size() < chunk.rows.size()) {
            spare.push_back(std::move(spare_.back()));
            spare_.pop_back();
        }
        lock.unlock();
        MakeCards(chunk.rows, spare);
        lock.lock();
        for (std::unique_ptr<archive::recordtype>& card : spare)
            spare_.push_back(std::move(card));
        chunk.made = true;
        changed_.notify_all();
    }

    // With the lock held: the newest chunk ahead whose cards nobody makes yet, when the
    // saving has more than one such chunk to come; that one is then claimed.
    Chunk* claimNewest() {
        Chunk* newest = nullptr;
        int unclaimed = 0;
        for (const std::unique_ptr<Chunk>& chunk : ready_)
            if (!chunk->claimed) {
                ++unclaimed;
                newest = chunk.get();
            }
        if (unclaimed < 2) return nullptr;
        newest->claimed = true;
        return newest;
    }

    void read(const ImportPlan& plan) {
        auto chunk = std::make_unique<Chunk>();
        // Hands the chunk over, helping with the cards ahead while the saving is behind, and
        // waiting while enough are ahead; false once the saving stopped.
        const auto hand = [&] {
            {
                // The rows the saving gave back, freed here where their texts were made.
                std::vector<FedRow> saved;
                const std::lock_guard taking(mutex_);
                saved.swap(saved_);
            }
            std::unique_lock lock(mutex_);
            if (!makeCards_) chunk->claimed = chunk->made = true;
            for (;;) {
                if (stop_) return false;
                if (Chunk* behind = claimNewest()) {
                    make(lock, *behind);
                    continue;
                }
                if (ready_.size() < kAhead) break;
                changed_.wait(lock);
            }
            Chunk& handed = *ready_.emplace_back(std::move(chunk));
            chunk = std::make_unique<Chunk>();
            chunk->rows.reserve(kChunk);
            changed_.notify_all();
            // Its cards are left to the saving while that one waits for rows.
            if (!handed.claimed && !hungry_) {
                handed.claimed = true;
                make(lock, handed);
            }
            return true;
        };
        std::exception_ptr error;
        try {
            chunk->rows.reserve(kChunk);
            const bool whole = ForEachImportRow(plan, [&](ImportRow&& row) {
                chunk->rows.emplace_back().row = std::move(row);
                return chunk->rows.size() < kChunk || hand();
            });
            if (whole && !chunk->rows.empty()) hand();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex_);
        done_ = true;
        error_ = error;
        changed_.notify_all();
    }

    const bool makeCards_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Chunk>> ready_;
    std::vector<std::unique_ptr<archive::recordtype>> spare_;
    std::vector<FedRow> saved_;
    bool stop_ = false;
    bool done_ = false;
    bool hungry_ = false; // the saving waited for rows when it last came for them
    std::exception_ptr error_;
    // The saving thread's own: the chunk it takes rows from.
    std::unique_ptr<Chunk> current_;
    size_t at_ = 0;
    // Last, so that everything above is there before the reading starts.
    std::thread thread_;
};

// Saves rows of a batch from `first` on as one write by the card's own rules: each a new
// card, or with `update` the card with its code (the stored ones read for the batch at once),
// the file's columns over it. A row whose code an earlier row of the batch updates goes over
// the card as that row leaves it, in the same write. A row whose code an earlier row of the
// batch makes into a new card waits, with the rows after it, for the next write: its card's
// slot is known only once that one is written. The reports of the rows saved, in order (as
// many as the rows taken), or the store's failure, when nothing was saved.
Result<std::vector<RowReport>> SaveBatch(CardStore& store, std::vector<FedRow>& rows,
                                         size_t first, const QString& causale,
                                         const ImportOptions& options,
                                         QHash<QString, qint64>& lastSlot) {
    const auto knownSlot = [&](const ImportRow& row) -> std::optional<qint64> {
        if (!options.update || !row.refusal.isEmpty()) return std::nullopt;
        const auto known = lastSlot.constFind(row.code);
        if (known == lastSlot.constEnd()) return std::nullopt;
        return *known;
    };
    // The rows this write takes: up to the first whose code an earlier one makes new. For
    // each, the card its code names, when updating.
    size_t last = rows.size();
    std::vector<std::optional<qint64>> slotOf;
    slotOf.reserve(rows.size() - first);
    QSet<QString> made;
    for (size_t r = first; r < rows.size(); ++r) {
        const ImportRow& row = rows[r].row;
        const std::optional<qint64> slot = knownSlot(row);
        if (options.update && row.refusal.isEmpty() && !slot) {
            if (made.contains(row.code)) {
                last = r;
                break;
            }
            made.insert(row.code);
        }
        slotOf.push_back(slot);
    }
    std::vector<qint64> wanted;
    for (const std::optional<qint64>& slot : slotOf)
        if (slot) wanted.push_back(*slot);
    std::vector<std::optional<StoredCard>> stored;
    if (!wanted.empty()) {
        Result<std::vector<std::optional<StoredCard>>> loaded = store.loadMany(wanted);
        if (!loaded) return StoreFailure{loaded.systemError(), loaded.cancelled()};
        stored = std::move(*loaded);
    }

    std::vector<RowReport> reports;
    reports.reserve(last - first);
    std::vector<CardWrite> writes;
    writes.reserve(last - first);
    // For each write, the report it completes.
    std::vector<size_t> reportOf;
    // The write of this batch that last went over a stored card, by its slot: rows with the
    // same code name the same card.
    QHash<qint64, size_t> writeOf;
    size_t nextStored = 0;
    for (size_t r = first; r < last; ++r) {
        FedRow& fed = rows[r];
        const ImportRow& row = fed.row;
        RowReport& report = reports.emplace_back();
        report.line = row.line;
        if (!row.refusal.isEmpty()) {
            report.messages << row.refusal;
            continue;
        }
        report.messages = row.warnings;
        if (fed.made) {
            // A new card, made while the file was read.
            if (!fed.refusal.isEmpty()) {
                report.messages << fed.refusal;
                continue;
            }
            writes.push_back({std::nullopt, std::move(*fed.card), archive::Intent::Save, {}});
            reportOf.push_back(reports.size() - 1);
            continue;
        }
        // The card with the code when updating, as an earlier row of the batch leaves it or
        // as stored (a card gone meanwhile makes the row a new one), else a blank card; then
        // the file's columns over it.
        Card card;
        std::optional<qint64> slot;
        std::optional<archive::recordtype> expected;
        if (const std::optional<qint64> known = slotOf[r - first]) {
            const std::optional<StoredCard>& found = stored[nextStored++];
            if (const auto earlier = writeOf.constFind(*known); earlier != writeOf.constEnd()) {
                const CardWrite& before = writes[*earlier];
                slot = before.slot;
                // A row that changed no text leaves the card as stored, to the byte: nothing
                // of it is written (a file written elsewhere may hold bytes past a text that
                // the card's own writing zeroes).
                expected = before.expected && archive::SameTexts(before.card, *before.expected)
                               ? before.expected
                               : std::optional(before.card);
            } else if (found) {
                slot = found->slot;
                expected = found->record;
            }
        }
        if (expected) card = Card::FromRecord(*expected);
        if (const std::optional<QString> refusal = TypeRow(card, row)) {
            report.messages << *refusal;
            continue;
        }
        if (slot) writeOf.insert(*slot, writes.size());
        writes.push_back({slot, card.record(), archive::Intent::Save, std::move(expected)});
        reportOf.push_back(reports.size() - 1);
    }
    if (writes.empty()) return reports;
    const Result<std::vector<Written>> written = store.writeMany(writes, causale);
    if (!written) return StoreFailure{written.systemError(), written.cancelled()};
    for (size_t w = 0; w < writes.size(); ++w) {
        const Written& done = (*written)[w];
        RowReport& report = reports[reportOf[w]];
        if (done.changedElsewhere) {
            report.messages << kImportChangedElsewhereMessage.arg(done.slot);
            continue;
        }
        report.action = done.inserted ? RowAction::Inserted : RowAction::Updated;
        report.slot = done.slot;
        // An updated card keeps its slot: only a new one changes what its code names.
        if (options.update && done.inserted)
            lastSlot.insert(rows[first + reportOf[w]].row.code, done.slot);
    }
    return reports;
}

} // namespace

ImportResult RunImport(CardStore& store, const ImportPlan& plan, const ImportOptions& options,
                       const std::function<void(const RowReport&, qsizetype)>& onRow,
                       const ImportSteps& steps) {
    ImportResult result;
    archive::KeepFreedMemory();
    const int firstLine = plan.firstRows.empty() ? 0 : plan.firstRows.front().line;
    QHash<QString, qint64> lastSlot;
    if (options.update || options.dryRun) {
        Result<QHash<QString, qint64>> codes = store.codeSlots(steps.codes);
        if (!codes) {
            result.cancelled = codes.cancelled();
            result.stopped = !codes.cancelled();
            result.systemError = codes.systemError();
            result.stoppedLine = firstLine;
            return result;
        }
        lastSlot = std::move(*codes);
    }

    const qint64 total = plan.rowCount;
    // One report a row, made room for at once: grown by doubling, the list of a large file
    // would hold as much again in room it never uses.
    result.rows.reserve(size_t(total));
    if (total > 0 && steps.rows && !steps.rows(0, total)) {
        result.cancelled = true;
        result.stoppedLine = firstLine;
        return result;
    }
    // The rows are read again from the file and saved a batch at a time. A batch ends at its
    // size, or at the row after which the user called the import off: the rows before stay
    // saved, the rest are left untried. Updating, a batch is written in more than one go
    // when a row of it must find the new card an earlier row of it makes (SaveBatch).
    const size_t batchRows = std::max<size_t>(options.batchRows, 1);
    std::vector<FedRow> batch;
    batch.reserve(batchRows);
    qint64 read = 0;
    bool calledOff = false;
    // Cards are made ahead only where nothing in the archive can change them.
    RowFeed feed(plan, !options.update && !options.dryRun);
    // Saves the batch; false when the store failed and the import stops.
    const auto flush = [&]() -> bool {
        size_t done = 0;
        while (done < batch.size()) {
            std::vector<RowReport> reports;
            if (options.dryRun) {
                for (; done < batch.size(); ++done)
                    reports.push_back(PlanRow(batch[done].row, options, lastSlot));
            } else {
                Result<std::vector<RowReport>> saved =
                    SaveBatch(store, batch, done, plan.causale, options, lastSlot);
                if (!saved) {
                    // Nothing of this write was saved: the import stops at its first row.
                    result.stopped = true;
                    result.stoppedLine = batch[done].row.line;
                    result.systemError = saved.systemError();
                    batch.erase(batch.begin(), batch.begin() + qsizetype(done));
                    return false;
                }
                reports = std::move(*saved);
                done += reports.size();
            }
            for (RowReport& report : reports) {
                switch (report.action) {
                case RowAction::Inserted:
                    ++result.inserted;
                    break;
                case RowAction::Updated:
                    ++result.updated;
                    break;
                case RowAction::Refused:
                    ++result.refused;
                    break;
                }
                result.rows.push_back(std::move(report));
                if (onRow) onRow(result.rows.back(), qsizetype(result.rows.size()));
            }
        }
        feed.giveBack(batch);
        batch.clear();
        return true;
    };
    try {
        bool whole = true;
        while (std::optional<FedRow> fed = feed.next()) {
            if (calledOff) {
                result.cancelled = true;
                result.stoppedLine = fed->row.line;
                whole = false;
                break;
            }
            batch.push_back(std::move(*fed));
            ++read;
            if (steps.rows && !steps.rows(read, total) && read < total) calledOff = true;
            if ((batch.size() >= batchRows || calledOff) && !flush()) {
                whole = false;
                break;
            }
        }
        if (whole) flush();
    } catch (const sheets::ImportError& e) {
        // The file could not be read again as it was checked: what was saved stays.
        result.stopped = true;
        result.fileError = e.message();
        result.stoppedLine = batch.empty() ? 0 : batch.front().row.line;
    }
    return result;
}

namespace {

// What an import saved before it stopped: "sono state inserite 2 schede e ne è stata
// aggiornata 1".
QString SavedBefore(const ImportResult& result) {
    const QString inserted =
        result.inserted == 0 ? QStringLiteral("non è stata inserita nessuna scheda")
        : result.inserted == 1
            ? QStringLiteral("è stata inserita 1 scheda")
            : QStringLiteral("sono state inserite %1 schede").arg(result.inserted);
    const QString updated =
        result.updated == 0 ? QString()
        : result.updated == 1
            ? QStringLiteral(" e ne è stata aggiornata 1")
            : QStringLiteral(" e ne sono state aggiornate %1").arg(result.updated);
    return inserted + updated;
}

} // namespace

QString ImportStoppedMessage(const ImportResult& result) {
    if (!result.fileError.isEmpty()) {
        const QString where = result.stoppedLine > 0
                                  ? QStringLiteral(" alla riga %1").arg(result.stoppedLine)
                                  : QString();
        return QStringLiteral("Importazione interrotta%1: il file non è più quello controllato; "
                              "finora %2.\nMotivo: %3")
            .arg(where, SavedBefore(result), result.fileError);
    }
    return QStringLiteral("Importazione interrotta alla riga %1: l'archivio non è accessibile; "
                          "prima di questa riga %2.\nMotivo: %3.")
        .arg(result.stoppedLine)
        .arg(SavedBefore(result), archive::SystemReason(result.systemError));
}

QString ImportCancelledMessage(const ImportResult& result) {
    return QStringLiteral("Importazione annullata alla riga %1: prima di questa riga %2; questa "
                          "riga e le seguenti non sono state importate.")
        .arg(result.stoppedLine)
        .arg(SavedBefore(result));
}

} // namespace card
