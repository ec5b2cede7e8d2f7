#include "card/Importer.h"

#include <stdexcept>

#include "app/Messages.h"
#include "archive/ArchiveFile.h"
#include "archive/Numbers.h"
#include "card/EntryRules.h"
#include "card/TfrmMagazzino.h"

#include <QStringDecoder>

#include <array>

namespace card {

namespace {

// The column headings a spreadsheet may carry and the box each fills. The purchase
// document column is also accepted with the wording the export's own headings use, so a
// sheet that began as an export comes back in without renaming.
struct HeadingName {
    const char* heading; // UTF-8
    const char* box;
};

constexpr HeadingName kHeadings[] = {
    {"Codice articolo", "txtCodice"},
    {"Tipologia", "txtTipologia"},
    {"Marca", "txtMarca"},
    {"Modello", "txtModello"},
    {"Descrizione", "txtDescrizione"},
    {"Accessori", "txtAccessori"},
    {"Fornitore", "txtFornitore"},
    {"Recapiti", "txtRecapiti"},
    {"Data acquisto", "txtData"},
    {"Estremi documento acquisto", "txtDocumento"},
    {"Estremi documento di acquisto", "txtDocumento"},
    {"Modalità ordine merce", "txtOrdine"},
    {"Giacenza", "txtGiacenza"},
    {"Avviso sottoscorta", "txtSottoscorta"},
    {"Costo", "txtCosto"},
    {"Valore", "txtValore"},
    {"Prezzo senza IVA", "txtPrezzo"},
    {"Perc. IVA", "txtPercIva"},
    {"Prezzo con IVA", "txtPrezzo_con_Iva"},
    {"Collocazione in magazzino", "txtCollocazione"},
    {"Note", "txtNote"},
};

int BoxNamed(const char* name) {
    for (int i = 0; i < kBoxCount; ++i)
        if (qstrcmp(Box(i).name, name) == 0) return i;
    throw std::logic_error("import heading for a box the card does not have");
}

QString Quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool IsLineBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Reads CSV rows one at a time from decoded text, keeping count of physical lines.
class CsvCursor {
public:
    CsvCursor(const QString& text, QChar separator) : text_(text), separator_(separator) {}

    // The next row, skipping lines with nothing on them; nothing at the end of the text.
    std::optional<CsvRow> next() {
        while (pos_ < text_.size() && IsLineBreak(text_.at(pos_)))
            skipLineBreak();
        if (pos_ >= text_.size()) return std::nullopt;

        CsvRow row;
        row.line = line_;
        for (;;) {
            row.fields << field();
            if (pos_ >= text_.size()) break;
            if (text_.at(pos_) == separator_) {
                ++pos_;
                continue;
            }
            skipLineBreak(); // the only other way a field ends
            break;
        }
        return row;
    }

private:
    QChar at(qsizetype i) const { return i < text_.size() ? text_.at(i) : QChar(); }

    // One line break: CRLF, LF or a lone CR.
    void skipLineBreak() {
        if (text_.at(pos_) == QLatin1Char('\r') && at(pos_ + 1) == QLatin1Char('\n')) ++pos_;
        ++pos_;
        ++line_;
    }

    // One field, up to (not including) the separator or line break that ends it.
    QString field() {
        QString out;
        if (at(pos_) == QLatin1Char('"')) {
            const int opened = line_;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size())
                    throw ImportError(
                        QStringLiteral("Le virgolette aperte alla riga %1 non vengono mai chiuse.")
                            .arg(opened));
                const QChar c = text_.at(pos_);
                if (c == QLatin1Char('"')) {
                    if (at(pos_ + 1) != QLatin1Char('"')) {
                        ++pos_;
                        break;
                    }
                    out += c;
                    pos_ += 2;
                    continue;
                }
                // A break inside the quotes is part of the text, kept as written, but it
                // still moves the line count on for the rows after it.
                if (c == QLatin1Char('\n') ||
                    (c == QLatin1Char('\r') && at(pos_ + 1) != QLatin1Char('\n')))
                    ++line_;
                out += c;
                ++pos_;
            }
        }
        while (pos_ < text_.size() && text_.at(pos_) != separator_ && !IsLineBreak(text_.at(pos_)))
            out += text_.at(pos_++);
        return out;
    }

    const QString& text_;
    QChar separator_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

// The heading row as one separator splits it, or nothing when the first line is empty.
std::optional<CsvRow> FirstRow(const QString& text, QChar separator) {
    if (text.isEmpty() || IsLineBreak(text.at(0))) return std::nullopt;
    return CsvCursor(text, separator).next();
}

bool AllKnown(const CsvRow& heading) {
    for (const QString& h : heading.fields)
        if (!HeadingBox(h)) return false;
    return true;
}

QChar ChooseSeparator(const QString& text) {
    const QChar semicolon = QLatin1Char(';');
    const QChar comma = QLatin1Char(',');
    const std::optional<CsvRow> bySemicolon = FirstRow(text, semicolon);
    const std::optional<CsvRow> byComma = FirstRow(text, comma);
    if (!bySemicolon || !byComma) return semicolon; // no headings at all: refused later
    const bool semicolonFits = AllKnown(*bySemicolon);
    const bool commaFits = AllKnown(*byComma);
    if (semicolonFits != commaFits) return semicolonFits ? semicolon : comma;
    // A semicolon outside quotes is exactly what makes the row split into more than one
    // field with it.
    return bySemicolon->fields.size() > 1 ? semicolon : comma;
}

} // namespace

std::vector<CsvRow> ParseCsv(const QString& text, QChar separator) {
    std::vector<CsvRow> rows;
    CsvCursor cursor(text, separator);
    while (std::optional<CsvRow> row = cursor.next())
        rows.push_back(std::move(*row));
    return rows;
}

CsvTable ReadCsv(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    // The mark has been dealt with above: a second one is text and will show as such.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw ImportError(QStringLiteral(
            "Il file non è un testo UTF-8: salvarlo dal foglio di calcolo nel formato "
            "\"CSV UTF-8\"."));
    if (text.isEmpty())
        throw ImportError(QStringLiteral("Il file è vuoto: manca la riga delle intestazioni."));

    CsvTable table;
    table.separator = ChooseSeparator(text);
    std::vector<CsvRow> rows = ParseCsv(text, table.separator);
    if (rows.empty() || rows.front().line != 1)
        throw ImportError(
            QStringLiteral("La prima riga del file, che deve contenere le intestazioni delle "
                           "colonne, è vuota."));
    table.heading = std::move(rows.front());
    table.rows.assign(std::make_move_iterator(rows.begin() + 1),
                      std::make_move_iterator(rows.end()));
    return table;
}

std::optional<int> HeadingBox(const QString& heading) {
    const QString h = heading.trimmed();
    for (const HeadingName& n : kHeadings)
        if (h == QString::fromUtf8(n.heading)) return BoxNamed(n.box);
    return std::nullopt;
}

QStringList KnownHeadings() {
    QStringList out;
    for (const HeadingName& n : kHeadings)
        out << QString::fromUtf8(n.heading);
    return out;
}

std::vector<int> MapHeadings(const CsvRow& heading) {
    bool allEmpty = true;
    for (const QString& h : heading.fields)
        if (!h.trimmed().isEmpty()) allEmpty = false;
    if (allEmpty)
        throw ImportError(
            QStringLiteral("La prima riga del file, che deve contenere le intestazioni delle "
                           "colonne, è vuota."));

    std::vector<int> columns;
    std::array<int, kBoxCount> columnOfBox;
    columnOfBox.fill(-1);
    for (int c = 0; c < int(heading.fields.size()); ++c) {
        const QString h = heading.fields[c].trimmed();
        if (h.isEmpty())
            throw ImportError(QStringLiteral("La colonna %1 non ha intestazione.").arg(c + 1));
        const std::optional<int> box = HeadingBox(h);
        if (!box) {
            QStringList known;
            for (const QString& k : KnownHeadings())
                known << Quoted(k);
            throw ImportError(QStringLiteral("Intestazione sconosciuta nella colonna %1: %2.\n"
                                             "Le intestazioni ammesse sono: %3.")
                                  .arg(c + 1)
                                  .arg(Quoted(h), known.join(QStringLiteral(", "))));
        }
        const int earlier = columnOfBox[size_t(*box)];
        if (earlier >= 0) {
            const QString first = heading.fields[earlier].trimmed();
            if (first == h)
                throw ImportError(
                    QStringLiteral("L'intestazione %1 compare più di una volta (colonne %2 e %3).")
                        .arg(Quoted(h))
                        .arg(earlier + 1)
                        .arg(c + 1));
            throw ImportError(QStringLiteral("Le intestazioni %1 (colonna %2) e %3 (colonna %4) "
                                             "indicano lo stesso campo della scheda.")
                                  .arg(Quoted(first))
                                  .arg(earlier + 1)
                                  .arg(Quoted(h))
                                  .arg(c + 1));
        }
        columnOfBox[size_t(*box)] = c;
        columns.push_back(*box);
    }
    return columns;
}

ImportPlan PrepareImport(const QByteArray& bytes) {
    CsvTable table = ReadCsv(bytes);
    ImportPlan plan;
    plan.columns = MapHeadings(table.heading);
    plan.rows = std::move(table.rows);
    return plan;
}

QString TooManyFieldsMessage(int fields, int headings) {
    return QStringLiteral("La riga ha %1 campi ma le intestazioni sono %2: la riga non è stata "
                          "importata.")
        .arg(fields)
        .arg(headings);
}

std::vector<RowOutcome> ImportRows(TfrmMagazzino& window, RecordingDesktop& desktop,
                                   const ImportPlan& plan,
                                   const std::function<void(const RowOutcome&)>& onRow) {
    if (&window.desktop() != &desktop)
        throw std::logic_error("the card window does not report to the import's desktop");

    // Each row is a new card typed and saved by the import itself: nobody is asked about
    // the one left behind.
    TfrmMagazzino::NoQuestions quiet(window);
    std::vector<RowOutcome> outcomes;
    outcomes.reserve(plan.rows.size());
    const int headings = int(plan.columns.size());
    for (const CsvRow& row : plan.rows) {
        RowOutcome outcome;
        outcome.line = row.line;
        const int fields = int(row.fields.size());
        if (fields > headings) {
            // The cells cannot be told apart from the ones shifted into the wrong columns,
            // so none of them is typed.
            outcome.messages.push_back(TooManyFieldsMessage(fields, headings));
        } else {
            desktop.take(); // whatever the window said before this row is not this row's
            window.cmdNuovo.click();
            // Typed in tab order, whatever the order of the columns, each box left as the
            // user's Enter or Tab would leave it so that its exit rule has the last word.
            std::array<std::optional<QString>, kBoxCount> typed;
            for (int c = 0; c < headings; ++c)
                typed[size_t(plan.columns[size_t(c)])] = c < fields ? row.fields[c] : QString();
            for (int i = 0; i < kBoxCount; ++i) {
                if (!typed[size_t(i)]) continue;
                ui::Edit& box = window.box(i);
                box.setText(*typed[size_t(i)]);
                box.exit();
            }
            const TfrmMagazzino::SaveOutcome saved = window.save();
            using Kind = TfrmMagazzino::SaveOutcome::Kind;
            outcome.archiveFailed = saved.kind == Kind::ArchiveFailed;
            outcome.systemError = saved.systemError;
            for (QString& m : desktop.take()) {
                if (m == kInsertedMessage || m == kSavedMessage) continue;
                if (outcome.archiveFailed && m == kAccessMessage) continue;
                outcome.messages.push_back(std::move(m));
            }
            outcome.inserted = saved.kind == Kind::Inserted;
            if (outcome.inserted) {
                bool numeric = false;
                outcome.slot = archive::Trim(window.lblPosizione.text()).toLongLong(&numeric);
                if (!numeric) outcome.slot = 0;
            }
        }
        const bool stop = outcome.archiveFailed;
        if (onRow) onRow(outcome);
        outcomes.push_back(std::move(outcome));
        if (stop) break;
    }
    return outcomes;
}

QString ImportStoppedMessage(const RowOutcome& failed, int insertedBefore) {
    const QString saved =
        insertedBefore == 0   ? QStringLiteral("non è stata inserita nessuna scheda")
        : insertedBefore == 1 ? QStringLiteral("è stata inserita 1 scheda")
                              : QStringLiteral("sono state inserite %1 schede").arg(insertedBefore);
    return QStringLiteral("Importazione interrotta alla riga %1: l'archivio non è accessibile; "
                          "prima di questa riga %2.\nMotivo: %3.")
        .arg(failed.line)
        .arg(saved, archive::SystemReason(failed.systemError));
}

} // namespace card
