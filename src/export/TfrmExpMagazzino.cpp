#include "export/TfrmExpMagazzino.h"

#include "archive/ArchiveFile.h"
#include "archive/Cp1252.h"
#include "archive/ErrorLog.h"
#include "export/ArchiveExport.h"
#include "export/ExportWriter.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <QScopeGuard>

#include <array>
#include <climits>
#include <exception>
#include <functional>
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

// The three forms in the order the choice lists them.
constexpr std::array<exporting::ExportFormat, 3> kFormats{
    exporting::ExportFormat::Xls, exporting::ExportFormat::Xlsx, exporting::ExportFormat::Csv};

// Every grid column after the number is one cell of a file row.
static_assert(TfrmExpMagazzino::kColumnCount - 1 == exporting::kDataColumns);

// Records read at a time when the preview shows a row: about a megabyte and a quarter, a
// few screens' worth either side.
constexpr int kBlockRecords = 256;

} // namespace

// The records the preview shows, read a block at a time as rows come into view and kept for
// the last two blocks, so scrolling back and forth over a block boundary reads nothing new.
class TfrmExpMagazzino::Records {
public:
    explicit Records(const QString& path) : file_(path) {}

    // Opens the archive (created empty when missing) and returns its number of records,
    // the only ones shown: a card appended meanwhile by another copy of the program waits
    // for the next opening.
    qint64 open() {
        file_.open();
        cards_ = file_.count();
        return cards_;
    }

    // The record of a row; an empty record for a row of a block that cannot be read (the
    // failure is logged once per block).
    const archive::recordtype& at(qint64 row) {
        const qint64 first = row - row % kBlockRecords;
        Block& block = blockAt(first);
        const size_t i = size_t(row - first);
        return i < block.records.size() ? block.records[i] : empty_;
    }

private:
    struct Block {
        qint64 first = -1;
        std::vector<archive::recordtype> records;
    };

    Block& blockAt(qint64 first) {
        // blocks_[0] is the one read last.
        if (blocks_[0].first == first) return blocks_[0];
        std::swap(blocks_[0], blocks_[1]);
        if (blocks_[0].first == first) return blocks_[0];
        // Now the older block is first: it is read over.
        Block& b = blocks_[0];
        b.first = first;
        b.records.clear();
        try {
            file_.seek(first);
            file_.readMany(b.records, int(std::min<qint64>(kBlockRecords, cards_ - first)));
        } catch (const archive::ArchiveError& e) {
            archive::LogCaught("TfrmExpMagazzino::Records", e);
            b.records.clear();
        }
        return b;
    }

    archive::ArchiveFile file_;
    qint64 cards_ = 0;
    std::array<Block, 2> blocks_;
    const archive::recordtype empty_;
};

TfrmExpMagazzino::TfrmExpMagazzino(Program& app)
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

    for (ui::Control* c :
         std::initializer_list<ui::Control*>{&cmdImporta, &cboFormato, &cmdEsporta, &cmdGuida,
                                             &cmdEsci, &grdRecords, &panInfo, &btnAnnulla})
        add(*c);
    btnAnnulla.setVisible(false);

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

TfrmExpMagazzino::~TfrmExpMagazzino() = default;

void TfrmExpMagazzino::FormShow() {
    // A failure is not reported: the grid shows what could be read.
    LoadArchive();
}

std::optional<qint64> TfrmExpMagazzino::LoadArchive() {
    auto records = std::make_unique<Records>(app().archivePath());
    qint64 total = 0;
    try {
        total = records->open();
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("TfrmExpMagazzino::LoadArchive", e);
        return std::nullopt;
    }
    if (total > INT_MAX) return std::nullopt; // no grid holds that many rows
    records_ = std::move(records);
    cards_ = total;
    if (total == 0) {
        // The empty rows of an empty archive, which the user may retouch and export too.
        grdRecords.setSource(kInitialRows, [](int, int) { return QString(); });
        return 0;
    }
    grdRecords.setSource(int(total), [this](int row, int col) {
        if (col == colNum) return QString::number(row + 1);
        const std::string_view bytes =
            exporting::TrimmedBytes(records_->at(row).raw(kColumns[size_t(col)].field));
        return archive::DecodeCp1252(bytes.data(), qsizetype(bytes.size()));
    });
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

bool TfrmExpMagazzino::WriteGrid(const QString& path, const archive::ReadProgress& progress) const {
    const exporting::ExportFormat format =
        exporting::FormatOf(path).value_or(exporting::ExportFormat::Xls);
    return exporting::ExportPreview(app().archivePath(), path, format, cards_,
                                    grdRecords.setCellsOf(colAccessori), archive::PlainSaveFile,
                                    progress);
}

void TfrmExpMagazzino::cmdEsportaClick() {
    if (!desktop().confirm(kExportQuestion)) return;
    const QString path = exportPath();
    try {
        bool written = false;
        {
            // For the length of the writing the status line tells how much is read, and
            // "Annulla" beside it calls the export off: the earlier file then stays.
            btnAnnulla.setVisible(true);
            const auto restore = qScopeGuard([this] { btnAnnulla.setVisible(false); });
            ui::PassProgress progress(desktop(), *this, panInfo, kWaitText, btnAnnulla);
            written = WriteGrid(path, std::ref(progress));
        }
        if (!written) return;
        if (!desktop().confirm(kExportDoneQuestion)) return;
        // Quoted: the program folder may hold blanks.
        TMisc::Open(desktop(), QLatin1Char('"') + path + QLatin1Char('"'));
    } catch (const exporting::TooManyRowsError& e) {
        archive::LogCaught("TfrmExpMagazzino::cmdEsportaClick", e);
        desktop().message(exporting::kTooManyRowsMessage);
    } catch (const exporting::OldFileLostError& e) {
        archive::LogCaught("TfrmExpMagazzino::cmdEsportaClick", e);
        desktop().message(exporting::OldFileLostMessage(path, e.copy()));
    } catch (const exporting::ExportError& e) {
        archive::LogCaught("TfrmExpMagazzino::cmdEsportaClick", e);
        desktop().message(kExportFailedMessage);
    } catch (const archive::ArchiveError& e) {
        // The earlier file stays as it was: nothing half-read is written.
        archive::LogCaught("TfrmExpMagazzino::cmdEsportaClick", e);
        desktop().message(kAccessMessage);
    }
}

void TfrmExpMagazzino::cmdImportaClick() {
    app().openImport();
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
