#include "export/TfrmExpMagazzino.h"

#include "archive/ArchiveFile.h"
#include "archive/Cp1252.h"
#include "archive/ErrorLog.h"
#include "archive/JournalWrite.h"
#include "export/ArchiveExport.h"
#include "export/ExportWriter.h"
#include "help/HelpTopics.h"
#include "help/TMisc.h"
#include "help/TfrmGuida.h"
#include "ui/PassProgress.h"
#include "window/Messages.h"

#include <QDir>
#include <QFileInfo>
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

// The three forms in the order the choice and the save dialog list them, as they name
// them beside the extension.
struct FormKind {
    exporting::ExportFormat format;
    QString caption;
};
const std::array<FormKind, 3> kForms{{
    {exporting::ExportFormat::Xls, QStringLiteral("Excel 97-2003")},
    {exporting::ExportFormat::Xlsx, QStringLiteral("Excel")},
    {exporting::ExportFormat::Csv, QStringLiteral("CSV per altri programmi")},
}};

// "Excel (.xlsx)": how the choice and the save dialog list a form.
QString KindCaption(const FormKind& kind) {
    return kind.caption + QStringLiteral(" (") + exporting::Extension(kind.format) +
           QLatin1Char(')');
}

// "Magazzino" with a form's extension: the file of the export command, and the name the
// save dialog proposes.
QString DefaultName(exporting::ExportFormat format) {
    QString name = exporting::kExportFileName;
    name.chop(4); // ".xls"
    return name + exporting::Extension(format);
}

int FormIndex(exporting::ExportFormat format) {
    for (size_t i = 0; i < kForms.size(); ++i)
        if (kForms[i].format == format) return int(i);
    return 0;
}

// A path as the user reads it in a message.
QString Shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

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
        archive::OpenArchive(file_);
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
    std::vector<QString> items;
    for (const FormKind& k : kForms)
        items.push_back(KindCaption(k));
    cboFormato.setItems(std::move(items));
    cboFormato.setSelected(0);

    for (ui::Control* c : std::initializer_list<ui::Control*>{&cmdImporta, &cboFormato, &cmdEsporta,
                                                              &cmdSalvaConNome, &cmdGuida, &cmdEsci,
                                                              &grdRecords, &panInfo, &btnAnnulla})
        add(*c);
    btnAnnulla.setVisible(false);

    onShow = [this] { FormShow(); };
    cboFormato.onChange = [this] { cboFormatoChange(); };
    cmdEsporta.onClick = [this] { cmdEsportaClick(); };
    cmdSalvaConNome.onClick = [this] { cmdSalvaConNomeClick(); };
    cmdSalvaConNome.onMouseMove = [this] { cmdSalvaConNomeMouseMove(); };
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
    return chosen >= 0 && chosen < int(kForms.size()) ? kForms[size_t(chosen)].format
                                                      : exporting::ExportFormat::Xls;
}

QString TfrmExpMagazzino::exportPath() const {
    return app().filePath(DefaultName(chosenFormat()));
}

bool TfrmExpMagazzino::WriteGrid(const QString& path, const archive::ReadProgress& progress) const {
    const exporting::ExportFormat format =
        exporting::FormatOf(path).value_or(exporting::ExportFormat::Xls);
    return exporting::ExportPreview(app().archivePath(), path, format, cards_,
                                    grdRecords.setCellsOf(colAccessori), archive::PlainSaveFile,
                                    progress);
}

void TfrmExpMagazzino::cmdEsportaClick() {
    if (!desktop().confirm(ExportQuestion(chosenFormat()))) return;
    exportTo(exportPath());
}

void TfrmExpMagazzino::cmdSalvaConNomeClick() {
    const std::optional<QString> path = askSavePath();
    if (!path) return;
    // Choosing the file was the question: the export starts at once, and "Annulla" in
    // the status line still calls it off. The next save dialog opens where this file went.
    if (exportTo(*path)) app().saveFolder() = QFileInfo(*path).absolutePath();
}

std::optional<QString> TfrmExpMagazzino::askSavePath() {
    std::vector<ui::FileType> types;
    for (const FormKind& k : kForms)
        types.push_back({KindCaption(k), exporting::Extension(k.format)});
    const QString& lastFolder = app().saveFolder();
    const QString folder = lastFolder.isEmpty() ? desktop().documentsFolder() : lastFolder;
    const int preset = FormIndex(chosenFormat());
    const std::optional<ui::SaveChoice> choice =
        desktop().saveFile(kSaveAsTitle, folder, DefaultName(chosenFormat()), types, preset);
    if (!choice || choice->path.isEmpty()) return std::nullopt;

    QString path = choice->path;
    if (!exporting::FormatOf(path)) {
        // A name without the extension of a form gets the one of the kind chosen in the
        // dialog, which could not ask about a file of that name: this asks instead.
        const int type =
            choice->type >= 0 && choice->type < int(types.size()) ? choice->type : preset;
        if (path.endsWith(QLatin1Char('.'))) path.chop(1);
        path += types[size_t(type)].extension;
        if (QFileInfo::exists(path) && !desktop().confirm(ReplaceQuestion(path)))
            return std::nullopt;
    }
    return path;
}

bool TfrmExpMagazzino::exportTo(const QString& path) {
    // Never over one of the shop's data files, the default file included: a link put in
    // its place must not lead to the archive.
    if (const std::optional<QString> refused = app().refuseOutput(path)) {
        desktop().message(*refused);
        return false;
    }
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
        if (!written) return false;
        // Quoted: the folder may hold blanks.
        if (desktop().confirm(ExportDoneQuestion(path)))
            TMisc::Open(desktop(), QLatin1Char('"') + path + QLatin1Char('"'));
        return true;
    } catch (const exporting::TooManyRowsError& e) {
        archive::LogCaught("TfrmExpMagazzino::exportTo", e);
        desktop().message(exporting::kTooManyRowsMessage);
    } catch (const exporting::OldFileLostError& e) {
        archive::LogCaught("TfrmExpMagazzino::exportTo", e);
        desktop().message(exporting::OldFileLostMessage(path, e.copy()));
    } catch (const exporting::ExportError& e) {
        archive::LogCaught("TfrmExpMagazzino::exportTo", e);
        desktop().message(ExportFailedMessage(path));
    } catch (const archive::ArchiveError& e) {
        // The earlier file stays as it was: nothing half-read is written.
        archive::LogCaught("TfrmExpMagazzino::exportTo", e);
        desktop().message(kAccessMessage);
    }
    return false;
}

void TfrmExpMagazzino::cmdImportaClick() {
    app().openImport();
    // The cards the import wrote belong in the preview too.
    LoadArchive();
}

void TfrmExpMagazzino::cmdImportaMouseMove() {
    panInfo.setText(kImportHint);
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
    panInfo.setText(chosenFormat() == exporting::ExportFormat::Csv
                        ? QStringLiteral("Esporta l'archivio in formato CSV.")
                        : QStringLiteral("Esporta l'archivio in formato Microsoft Excel."));
}

void TfrmExpMagazzino::cmdSalvaConNomeMouseMove() {
    panInfo.setText(QStringLiteral(
        "Esporta l'archivio in un file di cui si scelgono il nome, la cartella e il formato."));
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

void TfrmExpMagazzino::cboFormatoChange() {
    panInfo.setText(chosenFormat() == exporting::ExportFormat::Csv ? kCsvInfo : QString());
}

QString ExportQuestion(exporting::ExportFormat format) {
    return QStringLiteral("L'esportazione dei dati in %1 può richiedere diversi minuti a "
                          "seconda del numero di schede presenti in archivio.\r\n\r\nSi vuole "
                          "esportare i dati adesso?")
        .arg(format == exporting::ExportFormat::Csv ? QStringLiteral("formato CSV")
                                                    : QStringLiteral("Excel"));
}

QString ExportDoneQuestion(const QString& path) {
    return QStringLiteral("Le schede in archivio sono state esportate con successo nel "
                          "file\r\n%1\r\n\r\nSi vuole aprire il file con il foglio di calcolo?")
        .arg(Shown(path));
}

QString ExportFailedMessage(const QString& path) {
    // The line breaks are a line feed followed by a carriage return, as this message has
    // always had them.
    return QStringLiteral("Attenzione: il sistema non permette di esportare i dati nel "
                          "file\n\r%1\n\r\n\rAccertarsi che il file non sia già aperto in un "
                          "altro programma e che la cartella non sia protetta da scrittura.")
        .arg(Shown(path));
}

QString ReplaceQuestion(const QString& path) {
    return QStringLiteral("Il file\r\n%1\r\nesiste già.\r\n\r\nSi vuole sostituirlo?")
        .arg(Shown(path));
}
