#include "export/TfrmExpMagazzino.h"

#include "app/Application.h"
#include "archive/ArchiveFile.h"
#include "archive/Cp1252.h"
#include "archive/ErrorLog.h"
#include "card/TfrmImporta.h"
#include "export/ExportWriter.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "lists/ListCore.h"

#include <QHash>

#include <array>
#include <climits>
#include <exception>
#include <span>
#include <string_view>
#include <vector>

using archive::Field;

namespace {

struct ColumnInfo {
    int width;
    Field field; // what the column shows; the number column shows none
};

// The grid's columns: the number, then a field each, headed as the field table says.
constexpr std::array<ColumnInfo, TfrmExpMagazzino::kColumnCount> kColumns{{
    {60, Field::varCodice},        {150, Field::varCodice},    {150, Field::varTipologia},
    {150, Field::varMarca},        {150, Field::varModello},   {350, Field::varDescrizione},
    {350, Field::varAccessori},    {200, Field::varFornitore}, {250, Field::varRecapiti},
    {100, Field::varData},         {350, Field::varDocumento}, {250, Field::varOrdine},
    {100, Field::varGiacenza},     {100, Field::varCosto},     {100, Field::varValore},
    {100, Field::varPrezzo},       {50, Field::varPercIva},    {100, Field::varPrezzo_con_Iva},
    {300, Field::varCollocazione}, {350, Field::varNote},
}};

QString ColumnHeading(int column) {
    if (column == TfrmExpMagazzino::colNum) return QStringLiteral("N.");
    const archive::FieldInfo& f = archive::Info(kColumns[size_t(column)].field);
    return QString::fromUtf8(f.gridHeading ? f.gridHeading : f.heading);
}

// The card fields the grid leaves out, kept beside it for the full-card forms.
constexpr std::array<Field, 9> kHiddenFields{
    Field::varSottoscorta, Field::varFile01,   Field::varFile02,
    Field::varFile03,      Field::varDesc01,   Field::varDesc02,
    Field::varDesc03,      Field::varCartella, Field::varCartellaDesc,
};
constexpr int kHidden = int(kHiddenFields.size());
static_assert(TfrmExpMagazzino::kColumnCount - 1 + kHidden == archive::kFieldCount);

// The three forms in the order the choice lists them.
constexpr std::array<exporting::ExportFormat, 3> kFormats{
    exporting::ExportFormat::Xls, exporting::ExportFormat::Xlsx, exporting::ExportFormat::Csv};

// Every grid column after the number is one cell of a file row.
static_assert(TfrmExpMagazzino::kColumnCount - 1 == exporting::kDataColumns);

// The texts of one grid column. Cards repeat most of their texts (categories, suppliers,
// rates, places), so each text made once is shared by every cell that shows it: 100,000
// cards then cost a few thousand strings in such a column, not 100,000 copies. A column
// whose texts keep being new (codes, descriptions) soon stops looking.
class ColumnTexts {
public:
    QString text(std::string_view bytes) {
        if (bytes.empty()) return {}; // a null string: no memory of its own
        if (!pooling_) return Decode(bytes);
        ++lookups_;
        const QByteArray key = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        if (const auto it = pool_.constFind(key); it != pool_.constEnd()) {
            ++hits_;
            return *it;
        }
        QString made = Decode(bytes);
        if (lookups_ >= kTrial && hits_ * 2 < lookups_) {
            pooling_ = false;
            pool_ = {};
        } else if (pool_.size() < kMaxTexts) {
            pool_.insert(QByteArray(bytes.data(), qsizetype(bytes.size())), made);
        }
        return made;
    }

private:
    static QString Decode(std::string_view bytes) {
        return archive::DecodeCp1252(bytes.data(), qsizetype(bytes.size()));
    }
    static constexpr qint64 kTrial = 2048;
    static constexpr qsizetype kMaxTexts = 16384;
    QHash<QByteArray, QString> pool_;
    qint64 lookups_ = 0;
    qint64 hits_ = 0;
    bool pooling_ = true;
};

} // namespace

TfrmExpMagazzino::TfrmExpMagazzino(Application& app)
    : Window(app, QStringLiteral("frmExpMagazzino"),
             QStringLiteral(" Esporta archivio magazzino in Microsoft Excel")) {
    grdRecords.setColCount(kColumnCount);
    for (int c = 0; c < kColumnCount; ++c) {
        grdRecords.setHeading(c, ColumnHeading(c));
        grdRecords.setColWidth(c, kColumns[c].width);
    }
    grdRecords.setRowCount(kInitialRows);
    // Only the accessories may be retouched before an export; the archive never sees it.
    grdRecords.setEditableCol(colAccessori);
    panInfo.setText(kExportInitialInfo);
    cboFormato.setItems({QStringLiteral("Excel 97-2003 (.xls)"), QStringLiteral("Excel (.xlsx)"),
                         QStringLiteral("CSV (.csv)")});
    cboFormato.setSelected(0);

    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &cmdImporta, &cboFormato, &cmdEsporta, &cmdGuida, &cmdEsci, &grdRecords, &panInfo})
        add(*c);

    onShow = [this] { FormShow(); };
    cmdEsporta.onClick = [this] { cmdEsportaClick(); };
    cmdImporta.onClick = [this] { cmdImportaClick(); };
    cmdImporta.onMouseMove = [this] { cmdImportaMouseMove(); };
    cmdGuida.onClick = [this] { cmdGuidaClick(); };
    cmdEsci.onClick = [this] { cmdEsciClick(); };
    cmdEsporta.onMouseMove = [this] { cmdEsportaMouseMove(); };
    cmdGuida.onMouseMove = [this] { cmdGuidaMouseMove(); };
    cmdEsci.onMouseMove = [this] { cmdEsciMouseMove(); };
    onMouseMove = [this] { FormMouseMove(); };
    // The status text sits on the bottom band, which empties the line like the rest.
    panInfo.onMouseMove = [this] { FormMouseMove(); };
}

void TfrmExpMagazzino::FormShow() {
    // A failure is not reported: the grid shows what could be read.
    LoadArchive();
}

std::optional<qint64> TfrmExpMagazzino::LoadArchive() {
    const QString path = app().archivePath();
    qint64 total = 0;
    try {
        archive::ArchiveFile file(path);
        file.open(); // creates a missing archive, as every command does
        total = file.count();
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmExpMagazzino::LoadArchive", e);
        return std::nullopt;
    }
    cards_ = 0;
    hidden_.clear();
    if (total == 0) return 0;
    if (total > INT_MAX / kColumnCount) return std::nullopt; // no grid holds that many rows

    std::vector<QString> cells(static_cast<size_t>(total) * kColumnCount);
    std::vector<QString> hidden(static_cast<size_t>(total) * kHidden);
    std::array<ColumnTexts, kHidden> hiddenTexts;
    std::array<ColumnTexts, kColumnCount> texts;
    qint64 filled = 0;
    try {
        // Only the records counted above: a card appended meanwhile by another copy of the
        // program waits for the next opening.
        lists::ScanArchive(path, [&](const archive::recordtype& record, qint64 slot) {
            if (slot > total) return false;
            QString* row = cells.data() + static_cast<size_t>(slot - 1) * kColumnCount;
            row[colNum] = QString::number(slot);
            for (int c = colCodice; c < kColumnCount; ++c)
                row[c] = texts[c].text(exporting::TrimmedBytes(record.raw(kColumns[c].field)));
            QString* more = hidden.data() + static_cast<size_t>(slot - 1) * kHidden;
            for (int h = 0; h < kHidden; ++h)
                more[h] = hiddenTexts[size_t(h)].text(
                    exporting::TrimmedBytes(record.raw(kHiddenFields[size_t(h)])));
            filled = slot;
            return true;
        });
    } catch (const archive::ArchiveError& e) {
        // Falls through: the rows read so far are shown, the others stay empty.
        archive::LogCaught("TfrmExpMagazzino::LoadArchive", e);
    }
    grdRecords.setRows(static_cast<int>(total), std::move(cells));
    hidden_ = std::move(hidden);
    cards_ = total;
    if (filled < total) return std::nullopt;
    return total;
}

exporting::ExportFormat TfrmExpMagazzino::chosenFormat() const {
    const int chosen = cboFormato.selected();
    return chosen >= 0 && chosen < int(kFormats.size()) ? kFormats[size_t(chosen)]
                                                        : exporting::ExportFormat::Xls;
}

QString TfrmExpMagazzino::exportPath() const {
    QString name = exporting::kExportFileName;
    name.chop(4); // ".xls"
    return app().filePath(name + exporting::Extension(chosenFormat()));
}

exporting::SheetRow TfrmExpMagazzino::sheetRow(int row) const {
    exporting::SheetRow out;
    const auto& columns = exporting::SheetColumns();
    for (int s = 0; s < exporting::kSheetColumns; ++s) {
        const Field field = columns[size_t(s)].field;
        for (int c = colCodice; c < kColumnCount; ++c)
            if (kColumns[size_t(c)].field == field) out[size_t(s)] = grdRecords.cell(row, c);
        for (int h = 0; h < kHidden; ++h)
            if (kHiddenFields[size_t(h)] == field)
                out[size_t(s)] = hidden_[static_cast<size_t>(row) * kHidden + size_t(h)];
    }
    return out;
}

void TfrmExpMagazzino::WriteGrid(const QString& path) const {
    const exporting::ExportFormat format =
        exporting::FormatOf(path).value_or(exporting::ExportFormat::Xls);
    if (format != exporting::ExportFormat::Xls) {
        exporting::WriteSheet(format, path, cards_,
                              [this](qsizetype r) { return sheetRow(static_cast<int>(r)); });
        return;
    }
    exporting::WriteExport(path, grdRecords.rowCount(), [this](qsizetype r) {
        return std::span<const QString>(grdRecords.row(static_cast<int>(r)) + colCodice,
                                        exporting::kDataColumns);
    });
}

void TfrmExpMagazzino::cmdEsportaClick() {
    if (!desktop().confirm(kExportQuestion)) return;
    try {
        const QString path = exportPath();
        WriteGrid(path);
        if (!desktop().confirm(kExportDoneQuestion)) return;
        // Quoted: the program folder may hold blanks.
        TMisc::Open(desktop(), QLatin1Char('"') + path + QLatin1Char('"'));
    } catch (const exporting::ExportError& e) {
        archive::LogCaught("TfrmExpMagazzino::cmdEsportaClick", e);
        desktop().message(kExportFailedMessage);
    }
}

void TfrmExpMagazzino::cmdImportaClick() {
    {
        TfrmImporta importa(app());
        desktop().showModal(importa);
    }
    // The cards the import wrote belong in the preview too.
    LoadArchive();
}

void TfrmExpMagazzino::cmdImportaMouseMove() {
    panInfo.setText(
        QStringLiteral("Importa le schede da un foglio di calcolo (.xlsx, .ods o .csv)."));
}

void TfrmExpMagazzino::cmdGuidaClick() {
    TfrmGuida guida(app());
    guida.showTopic(ExportTopic());
    desktop().showModal(guida);
}

void TfrmExpMagazzino::cmdEsciClick() {
    close();
}

void TfrmExpMagazzino::cmdEsportaMouseMove() {
    panInfo.setText(QStringLiteral("Esporta l'archivio in formato Microsoft Excel."));
}

void TfrmExpMagazzino::cmdGuidaMouseMove() {
    panInfo.setText(QStringLiteral("Visualizza la pagina della guida sensibile al contesto."));
}

void TfrmExpMagazzino::cmdEsciMouseMove() {
    panInfo.setText(QStringLiteral("Esci da questo ambiente di lavoro."));
}

void TfrmExpMagazzino::FormMouseMove() {
    panInfo.setText(QString());
}
