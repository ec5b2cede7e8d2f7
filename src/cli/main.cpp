// stockaro-cli: the windows' own logic driven from the command line, for scripts and
// checks. It shows no window: messages go to standard error.

#include "BuildConfig.h"
#include "app/Backup.h"
#include "app/DataFiles.h"
#include "app/ProgramFolder.h"
#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "archive/Journal.h"
#include "archive/Record.h"
#include "card/CardStore.h"
#include "card/Importer.h"
#include "card/StockMoves.h"
#include "cli/MovementsReport.h"
#include "export/ArchiveExport.h"
#include "export/ExportWriter.h"
#include "export/SheetForms.h"
#include "export/TfrmExpMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "print/Labels.h"
#include "print/Printing.h"
#include "qt/PainterCanvas.h"
#include "root/Application.h"
#include "ui/Canvas.h"
#include "ui/UnattendedDesktop.h"
#include "window/Messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QString>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unistd.h>

namespace {

const char* const kUsage =
    "Uso: stockaro-cli [--cartella CARTELLA] COMANDO\n"
    "\n"
    "Comandi:\n"
    "  conta             stampa il numero di schede dell'archivio\n"
    "  scheda N          stampa la scheda numero N (1 = la prima) come oggetto JSON\n"
    "  importa [--aggiorna] [--prova] FILE\n"
    "                    inserisce in archivio una nuova scheda per ogni riga del\n"
    "                    primo foglio di FILE (.csv, .xlsx o .ods; nella prima riga\n"
    "                    le intestazioni delle colonne, come \"Codice articolo\");\n"
    "                    con --aggiorna una riga con il codice di una scheda già in\n"
    "                    archivio aggiorna quella scheda, nelle sole colonne del file;\n"
    "                    con --prova controlla ogni riga e dice cosa farebbe, senza\n"
    "                    scrivere nulla\n"
    "  cerca [--codice T] [--tipologia T] [--marca T] [--modello T] [--descrizione T]\n"
    "        [--accessori T] [--fornitore T] [--documento T] [--collocazione T]\n"
    "        [--note T]\n"
    "                    elenca le schede che contengono tutti i testi indicati,\n"
    "                    ciascuno nel suo campo, poi il numero delle schede trovate\n"
    "  sottoscorta       elenca le schede con giacenza pari o inferiore alla soglia\n"
    "                    di avviso sottoscorta\n"
    "  inventario [--tipologia T] [--al GG/MM/AAAA]\n"
    "                    elenca le schede (tutte, o quelle della tipologia indicata),\n"
    "                    poi il valore totale e il numero degli articoli; con --al,\n"
    "                    come erano alla fine di quel giorno secondo i movimenti\n"
    "  carico CODICE QUANTITÀ [--causale T]\n"
    "  scarico CODICE QUANTITÀ [--causale T]\n"
    "                    aggiunge o toglie la quantità (un intero positivo) alla\n"
    "                    giacenza dell'ultima scheda con quel codice e la salva\n"
    "  movimenti [--codice C] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]\n"
    "                    elenca i movimenti di magazzino (Movimenti.csv) in CSV\n"
    "  annulla N         riporta la scheda N com'era prima della sua ultima modifica\n"
    "                    registrata (una scheda cancellata torna com'era)\n"
    "  esporta [--file FILE]\n"
    "                    scrive tutte le schede nel foglio di calcolo FILE (senza,\n"
    "                    Magazzino.xls nella cartella del programma), come il\n"
    "                    pulsante Esporta archivio; l'estensione sceglie il formato:\n"
    "                    .xls (le colonne di sempre), .xlsx o .csv (tutti i campi\n"
    "                    della scheda); esce con 1 se l'archivio non è accessibile\n"
    "                    o il file non può essere scritto\n"
    "  stampa scheda N --pdf FILE\n"
    "  stampa cerca [criteri come per cerca] --pdf FILE\n"
    "  stampa sottoscorta --pdf FILE\n"
    "  stampa inventario [--tipologia T] [--al GG/MM/AAAA] --pdf FILE\n"
    "                    stampa una copia della scheda o dell'elenco, come il pulsante\n"
    "                    Stampa, nel file PDF indicato (pagine A4); esce con 1 se\n"
    "                    l'archivio non è accessibile, la scheda non esiste, l'elenco\n"
    "                    è vuoto o il file non può essere scritto\n"
    "  etichette [criteri come per cerca] [--formato F] [--copie N] [--inizio P]\n"
    "        --pdf FILE\n"
    "                    scrive nel file PDF indicato i fogli di etichette delle\n"
    "                    schede trovate (codice a barre, codice, descrizione e\n"
    "                    prezzo con IVA), N etichette per scheda (1 se manca);\n"
    "                    F è il formato dei fogli: 3x8 (A4, 70 x 37 mm, se manca),\n"
    "                    2x7 (A4, 99,1 x 38,1 mm) o 3x7 (A4, 63,5 x 38,1 mm); P è la\n"
    "                    posizione della prima etichetta sul primo foglio, per un\n"
    "                    foglio già in parte usato (1 = in alto a sinistra)\n"
    "  backup            copia subito l'archivio, la password e il registro dei\n"
    "                    movimenti nella cartella Backup/AAAA-MM-GG_hhmmss\n"
    "  ripristina CARTELLA [--si]\n"
    "                    rimette al loro posto i file della copia di sicurezza\n"
    "                    CARTELLA, dopo averne chiesto conferma (--si: senza\n"
    "                    chiedere) e dopo una copia di sicurezza dei file attuali\n"
    "  aiuto             mostra questo testo\n"
    "\n"
    "  --version         stampa la versione del programma\n"
    "\n"
    "--cartella sceglie la cartella dei dati, che contiene l'archivio\n"
    "Magazzino.pro. Senza, vale la cartella dell'eseguibile se contiene già\n"
    "Magazzino.pro (una copia portatile), altrimenti la cartella dei dati\n"
    "dell'utente, $XDG_DATA_HOME/Stockaro (di solito ~/.local/share/Stockaro),\n"
    "creata al primo uso.\n"
    "\n"
    "Codici di uscita: 0 riuscito, 1 archivio non accessibile, scheda inesistente\n"
    "o riga del file scartata, 2 uso errato (per importa: file illeggibile o\n"
    "intestazioni errate, e nulla viene inserito).\n";

// The one way a text reaches the terminal. A card's texts, an imported file's cells and
// the stock book may hold control characters (pasted escape sequences, a bell, a NUL):
// printed raw they would drive the terminal, so every one shows as "?". The C1 range counts
// too, since some terminals read U+009B as the start of a sequence. Messages keep their
// exact characters in the windows: here their line-break pairs become plain line breaks,
// the only control character let through.
bool IsControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString TerminalText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    for (QChar& c : text)
        if (c != QLatin1Char('\n') && IsControl(c.unicode())) c = QLatin1Char('?');
    return text;
}

void printTo(std::FILE* stream, const QString& text) {
    std::fputs(TerminalText(text).toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

void printErr(const QString& text) {
    printTo(stderr, text);
}

void printOut(const QString& text) {
    printTo(stdout, text);
}

// A list line stays one line: a break inside a card's text shows as "?" like the rest.
void printLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char('?'));
    text.replace(QLatin1Char('\r'), QLatin1Char('?'));
    printOut(text);
}

int usageError(const QString& why) {
    printErr(why);
    printErr(QStringLiteral("Usare \"stockaro-cli aiuto\" per l'elenco dei comandi."));
    return 2;
}

// "1 scheda", "2 schede": the tool's own summary lines read as Italian for every count.
QString Counted(qint64 n, const QString& one, const QString& many) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// Messages go to standard error; every question is answered No and every dialog
// cancelled, since nobody is there to answer.
class TerminalDesktop : public ui::UnattendedDesktop {
public:
    void message(const QString& text) override { printErr(text); }
    bool confirm(const QString& text) override {
        printErr(text);
        return false;
    }
    void showModal(ui::Form& form) override { form.close(); }
};

QString jsonString(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (IsControl(c.unicode()))
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

int count(Application& app) {
    const card::Result<qint64> cards = card::StoreOf(app)->count();
    if (!cards) {
        app.desktop().message(kAccessMessage);
        return 1;
    }
    printOut(QString::number(*cards));
    return 0;
}

// Reads card number N. Returns 0 and the card when it is there, otherwise the exit code,
// its message already given.
int loadCard(Application& app, const QString& number, card::StoredCard& out) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    QString significant = number;
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    if (!digits.match(number).hasMatch() || significant == QLatin1String("0"))
        return usageError(
            QStringLiteral("Il numero della scheda deve essere un intero positivo: \"%1\".")
                .arg(number));
    // A number too long for any archive names a card that is not there, like any other
    // number past the last card.
    if (significant.size() > 18) {
        printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(significant));
        return 1;
    }
    const qint64 slot = significant.toLongLong();
    const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
    const card::Result<std::optional<card::StoredCard>> read = store->load(slot);
    if (!read) {
        app.desktop().message(kAccessMessage);
        return 1;
    }
    if (!*read) {
        printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(slot));
        return 1;
    }
    out = **read;
    return 0;
}

int showCard(Application& app, const QString& number) {
    card::StoredCard stored;
    if (const int failed = loadCard(app, number, stored)) return failed;
    const card::Card shown = card::Card::FromRecord(stored.record);
    QStringList members;
    for (const archive::FieldInfo& f : archive::Fields())
        members << jsonString(card::ControlName(f.field)) + QStringLiteral(": ") +
                       jsonString(shown.text(f.field));
    members << jsonString(QStringLiteral("lblPosizione")) + QStringLiteral(": ") +
                   jsonString(QString::number(stored.slot));
    printOut(QStringLiteral("{\n  ") + members.join(QStringLiteral(",\n  ")) +
             QStringLiteral("\n}"));
    return 0;
}

// Rows done out of rows in the file, on one line of standard error that rewrites itself,
// only when standard error is a terminal: a script reading it wants the messages alone.
// Redrawn at most a few times a second, so a fast import is not slowed by its own progress.
class ImportProgress {
public:
    explicit ImportProgress(int total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {
        timer_.start();
    }
    void show(int done) {
        if (!shown_) return;
        if (done < total_ && drawn_ && timer_.elapsed() < 200) return;
        const QString text = QStringLiteral("Righe elaborate: %1 di %2").arg(done).arg(total_);
        std::fprintf(stderr, "\r%s", text.toUtf8().constData());
        std::fflush(stderr);
        width_ = int(text.size());
        drawn_ = true;
        timer_.restart();
    }
    // Removes the line, before a message or at the end.
    void clear() {
        if (!drawn_) return;
        std::fprintf(stderr, "\r%*s\r", width_, "");
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    int total_;
    bool shown_;
    bool drawn_ = false;
    int width_ = 0;
    QElapsedTimer timer_;
};

// Every row of the file goes through the card window as if typed and saved by hand (or,
// with --aggiorna, typed over the card with the same code). The file is read and every
// row checked before the archive is touched, so a refused row leaves nothing behind.
int importFile(const QString& folder, const QStringList& args) {
    card::ImportOptions options;
    QStringList files;
    for (const QString& a : args) {
        if (a == QLatin1String("--aggiorna"))
            options.update = true;
        else if (a == QLatin1String("--prova"))
            options.dryRun = true;
        else if (a.startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("Opzione sconosciuta: \"%1\".").arg(a));
        else
            files << a;
    }
    if (files.size() != 1)
        return usageError(QStringLiteral("Il comando importa vuole il nome del file (.csv, .xlsx "
                                         "o .ods)."));
    const QString path = files.first();
    const std::optional<sheets::SheetFormat> format = sheets::SheetFormatOf(path);
    if (!format) {
        if (const std::optional<QString> unread = sheets::UnreadSpreadsheetMessage(path)) {
            printErr(QStringLiteral("Il file \"%1\" non può essere importato.").arg(path));
            printErr(*unread);
            return 2;
        }
        return usageError(
            QStringLiteral("Il file \"%1\" deve terminare con .csv, .xlsx o .ods.").arg(path));
    }

    const QFileInfo info(path);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return usageError(QStringLiteral("Impossibile leggere il file \"%1\".").arg(path));

    card::ImportPlan plan;
    try {
        // Weighed before it is read: a file too large would fill the memory on its own.
        sheets::CheckImportFileSize(file.size());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return usageError(QStringLiteral("Impossibile leggere il file \"%1\".").arg(path));
        file.close();
        plan = card::PrepareImport(bytes, *format);
        plan.causale = card::ImportCausale(path);
    } catch (const sheets::ImportError& e) {
        printErr(QStringLiteral("Il file \"%1\" non può essere importato.").arg(path));
        printErr(e.message());
        return 2;
    }
    if (!plan.columnsWarning.isEmpty()) printErr(plan.columnsWarning);

    ui::UnattendedDesktop desktop;
    Application app(desktop, folder);
    const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
    ImportProgress progress(int(plan.rows.size()));
    const card::ImportResult result = card::RunImport(
        *store, plan, options, [&](const card::RowReport& row, qsizetype done) {
            if (!row.messages.isEmpty() || options.dryRun) progress.clear();
            if (options.dryRun && row.action == card::RowAction::Inserted)
                printOut(QStringLiteral("Riga %1: nuova scheda").arg(row.line));
            else if (options.dryRun && row.action == card::RowAction::Updated)
                printOut(row.slot > 0
                             ? QStringLiteral("Riga %1: aggiorna la scheda %2")
                                   .arg(row.line)
                                   .arg(row.slot)
                             : QStringLiteral("Riga %1: aggiorna la scheda di una riga precedente")
                                   .arg(row.line));
            for (const QString& m : row.messages)
                printErr(m.startsWith(QLatin1String("Riga "))
                             ? m
                             : QStringLiteral("Riga %1: ").arg(row.line) + m);
            progress.show(int(done));
        });
    progress.clear();
    if (result.stopped) {
        printErr(card::ImportStoppedMessage(result));
        return 1;
    }
    if (options.dryRun) printOut(QStringLiteral("Prova: nulla è stato scritto in archivio."));
    printOut(card::ImportSummary(result.inserted, result.updated, result.refused));
    return result.refused == 0 ? 0 : 1;
}

// The options of a list command: each "--name VALUE" or "--name=VALUE" for a known name.
struct Options {
    std::map<QString, QString> values;
    QString error;
};

Options ParseOptions(const QStringList& args, const QStringList& known) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else if (known.contains(name.mid(2))) {
            o.error = QStringLiteral("L'opzione %1 richiede un testo.").arg(name);
            return o;
        }
        if (!name.startsWith(QLatin1String("--")) || !known.contains(name.mid(2))) {
            o.error = QStringLiteral("Opzione sconosciuta: \"%1\".").arg(name);
            return o;
        }
        o.values[name.mid(2)] = value;
    }
    return o;
}

void printItems(const ui::ListBox& list) {
    for (int i = 0; i < list.count(); ++i)
        printLine(list.item(i));
}

// The search options, in the order of the window's criteria boxes, as the field table
// names them.
const QStringList kSearchOptions = [] {
    QStringList out;
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i)
        out << QString::fromUtf8(archive::Info(TfrmTrovaMagazzino::CriterionField(i)).option);
    return out;
}();

// Types the criteria into the search window and runs its search, as "Cerca" does. False
// when the archive could not be read to the end (the window has said so).
bool runSearch(TfrmTrovaMagazzino& window, const Options& o) {
    window.show();
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i) {
        const auto it = o.values.find(kSearchOptions[i]);
        if (it != o.values.end()) window.criterion(i).setText(it->second);
    }
    window.btnCerca.mouseDown();
    return window.search().complete();
}

int search(Application& app, const QStringList& args) {
    const Options o = ParseOptions(args, kSearchOptions);
    if (!o.error.isEmpty()) return usageError(o.error);

    TfrmTrovaMagazzino window(app);
    if (!runSearch(window, o)) return 1;
    printItems(window.lstRecords);
    printLine(window.lblTrovate.text());
    return 0;
}

// Builds the low-stock list. False, after the access message, when the archive could not
// be read to the end: the window itself lists what it found without a word.
bool openLowStock(Application& app, TfrmSottoscorta& window) {
    if (!window.fillList().complete()) {
        app.desktop().message(kAccessMessage);
        return false;
    }
    return true;
}

int lowStock(Application& app) {
    TfrmSottoscorta window(app);
    if (!openLowStock(app, window)) return 1;
    printItems(window.lstRecords);
    return 0;
}

// Types the category and the day (if any) into the selection window and builds the
// inventory. False when it is incomplete (the window has said so).
bool openInventory(Application& app, const Options& o, TfrmRiepilogo& window) {
    const auto it = o.values.find(QStringLiteral("tipologia"));
    app.frmMenuRiepilogo().txtTipologia.setText(it == o.values.end() ? QString() : it->second);
    const auto day = o.values.find(QStringLiteral("al"));
    app.frmMenuRiepilogo().txtData.setText(day == o.values.end() ? QString() : day->second);
    const lists::ListResult list = window.fillList();
    // Where the stock comes from the journal, the window says since when it is recorded.
    if (!window.lblMovimenti.text().isEmpty()) printErr(window.lblMovimenti.text());
    return list.complete();
}

// A date option, checked: nothing when absent, an error text when it is not a day.
std::optional<QDate> dayOption(const Options& o, const QString& name, QString& error) {
    const auto it = o.values.find(name);
    if (it == o.values.end()) return std::nullopt;
    const std::optional<QDate> day = archive::ParseDay(it->second);
    if (!day)
        error = QStringLiteral("La data di --%1 deve essere nella forma GG/MM/AAAA: \"%2\".")
                    .arg(name, it->second);
    return day;
}

int inventory(Application& app, const QStringList& args) {
    const Options o = ParseOptions(args, {QStringLiteral("tipologia"), QStringLiteral("al")});
    if (!o.error.isEmpty()) return usageError(o.error);
    QString error;
    dayOption(o, QStringLiteral("al"), error);
    if (!error.isEmpty()) return usageError(error);

    TfrmRiepilogo window(app, app.frmMenuRiepilogo());
    // An incomplete inventory prints nothing on standard output: a total and a count that
    // are not the stock's would read as true to a script.
    if (!openInventory(app, o, window)) return 1; // the window has said why
    printItems(window.lstRecords);
    printLine(window.lblTotale.text());
    printLine(window.panInfo.text());
    return 0;
}

// One copy of a document straight into a PDF file, drawn by the same layout as a print
// from the window. The file is only replaced once the whole document is on the disk.
int printToPdf(const QString& file,
               const std::function<void(ui::Canvas&, const QDateTime&)>& drawCopy) {
    try {
        qtview::PdfFileCanvas canvas(file);
        print::PrintCopies(canvas, 1, drawCopy);
    } catch (const ui::PrintError& e) {
        archive::LogCaught("stampa", e);
        printErr(qtview::PdfFailure(file));
        return 1;
    }
    printOut(QStringLiteral("Stampa salvata nel file \"%1\".").arg(file));
    return 0;
}

// A list prints as its window prints it; an empty one is refused as the window refuses it.
int printList(Application& app, const ListWindow& window, const QString& file) {
    if (window.lstRecords.count() == 0) {
        app.desktop().message(print::kEmptyListMessage);
        return 1;
    }
    const print::ListDocument document = window.printDocument();
    return printToPdf(file, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawList(canvas, document, now);
    });
}

// Takes "--pdf FILE" (or "--pdf=FILE") out of the arguments, wherever it stands among the
// command's own options. Empty when it is missing; an error text when its file is.
struct PdfArgument {
    QStringList rest;
    QString file;
    QString error;
};

PdfArgument TakePdfOption(const QStringList& args) {
    PdfArgument a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pdf")) {
            if (i + 1 >= args.size()) {
                a.error = QStringLiteral("L'opzione --pdf richiede il nome del file.");
                return a;
            }
            a.file = args[++i];
        } else if (args[i].startsWith(QLatin1String("--pdf="))) {
            a.file = args[i].mid(6);
        } else {
            a.rest << args[i];
        }
    }
    return a;
}

// "stampa DOCUMENTO [opzioni] --pdf FILE": one copy, no question and no dialog.
int printCommand(Application& app, const QStringList& args) {
    static const QStringList documents{"scheda", "cerca", "sottoscorta", "inventario"};
    if (args.isEmpty() || !documents.contains(args.first()))
        return usageError(QStringLiteral("Il comando stampa vuole il documento da stampare: "
                                         "scheda, cerca, sottoscorta o inventario."));
    const QString& document = args.first();

    const PdfArgument pdf = TakePdfOption(args.mid(1));
    if (!pdf.error.isEmpty()) return usageError(pdf.error);
    if (pdf.file.isEmpty())
        return usageError(
            QStringLiteral("Il comando stampa vuole il file da scrivere: --pdf FILE."));
    const QStringList& rest = pdf.rest;
    const QString* file = &pdf.file;
    if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), *file))
        return usageError(*refused);

    if (document == QLatin1String("scheda")) {
        if (rest.size() != 1)
            return usageError(QStringLiteral("Il comando stampa scheda vuole il numero della "
                                             "scheda."));
        card::StoredCard stored;
        if (const int failed = loadCard(app, rest.first(), stored)) return failed;
        const std::vector<print::LabelledValue> fields =
            card::PrintedFields(card::Card::FromRecord(stored.record));
        return printToPdf(*file, [&](ui::Canvas& canvas, const QDateTime& now) {
            print::DrawCard(canvas, fields, now);
        });
    }
    if (document == QLatin1String("cerca")) {
        const Options o = ParseOptions(rest, kSearchOptions);
        if (!o.error.isEmpty()) return usageError(o.error);
        TfrmTrovaMagazzino window(app);
        if (!runSearch(window, o)) return 1;
        return printList(app, window, *file);
    }
    if (document == QLatin1String("sottoscorta")) {
        if (!rest.isEmpty())
            return usageError(QStringLiteral("Il comando stampa sottoscorta vuole solo --pdf."));
        TfrmSottoscorta window(app);
        if (!openLowStock(app, window)) return 1;
        return printList(app, window, *file);
    }
    const Options o = ParseOptions(rest, {QStringLiteral("tipologia"), QStringLiteral("al")});
    if (!o.error.isEmpty()) return usageError(o.error);
    QString error;
    dayOption(o, QStringLiteral("al"), error);
    if (!error.isEmpty()) return usageError(error);
    TfrmRiepilogo window(app, app.frmMenuRiepilogo());
    // An incomplete inventory would print a total that is not the stock's value.
    if (!openInventory(app, o, window)) return 1; // the window has said why
    return printList(app, window, *file);
}

// A whole number of at least `least` for an option; nothing when the text is not one.
std::optional<int> WholeOption(const QString& text, int least) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int n = text.toInt();
    if (n < least) return std::nullopt;
    return n;
}

// "etichette [criteri] [--formato F] [--copie N] [--inizio P] --pdf FILE": the label
// sheets of the cards the search finds, with no question and no dialog.
int labelsCommand(Application& app, const QStringList& args) {
    const PdfArgument pdf = TakePdfOption(args);
    if (!pdf.error.isEmpty()) return usageError(pdf.error);
    if (pdf.file.isEmpty())
        return usageError(
            QStringLiteral("Il comando etichette vuole il file da scrivere: --pdf FILE."));
    if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), pdf.file))
        return usageError(*refused);
    const Options o = ParseOptions(
        pdf.rest, kSearchOptions + QStringList{QStringLiteral("formato"), QStringLiteral("copie"),
                                               QStringLiteral("inizio")});
    if (!o.error.isEmpty()) return usageError(o.error);

    const print::LabelFormat* format = &print::LabelFormats().front();
    if (const auto it = o.values.find(QStringLiteral("formato")); it != o.values.end()) {
        format = print::FindLabelFormat(it->second);
        if (!format) {
            QStringList names;
            for (const print::LabelFormat& f : print::LabelFormats())
                names << f.name;
            return usageError(QStringLiteral("Formato di etichette sconosciuto: \"%1\" (i formati "
                                             "sono %2).")
                                  .arg(it->second, names.join(QStringLiteral(", "))));
        }
    }
    int copies = 1;
    if (const auto it = o.values.find(QStringLiteral("copie")); it != o.values.end()) {
        const std::optional<int> n = WholeOption(it->second, 1);
        if (!n)
            return usageError(QStringLiteral("Il numero di copie deve essere un intero "
                                             "positivo: \"%1\".")
                                  .arg(it->second));
        copies = *n;
    }
    int first = 1;
    if (const auto it = o.values.find(QStringLiteral("inizio")); it != o.values.end()) {
        const std::optional<int> n = WholeOption(it->second, 1);
        if (!n || *n > format->perSheet())
            return usageError(QStringLiteral("La posizione della prima etichetta deve essere "
                                             "un numero da 1 a %1: \"%2\".")
                                  .arg(format->perSheet())
                                  .arg(it->second));
        first = *n;
    }

    TfrmTrovaMagazzino window(app);
    Options criteria;
    for (const QString& name : kSearchOptions)
        if (const auto it = o.values.find(name); it != o.values.end())
            criteria.values[name] = it->second;
    if (!runSearch(window, criteria)) return 1;
    if (window.lstRecords.count() == 0) {
        app.desktop().message(print::kEmptyListMessage);
        return 1;
    }
    std::vector<print::LabelContent> labels;
    try {
        labels = window.labelContents().value();
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("etichette", e);
        app.desktop().message(kAccessMessage);
        return 1;
    }
    if (labels.empty()) {
        app.desktop().message(print::kNoLabelsMessage);
        return 1;
    }
    if (const std::optional<QString> refused = print::TooManyLabels(qint64(labels.size()), copies)) {
        printErr(*refused);
        return 2;
    }
    labels = print::RepeatLabels(labels, copies);
    try {
        qtview::PdfFileCanvas canvas(pdf.file);
        print::PrintLabels(canvas, *format, labels, first - 1);
    } catch (const ui::PrintError& e) {
        archive::LogCaught("etichette", e);
        printErr(QStringLiteral("Impossibile scrivere il file \"%1\".").arg(pdf.file));
        return 1;
    }
    const int places = first - 1 + static_cast<int>(labels.size());
    const int sheets = (places + format->perSheet() - 1) / format->perSheet();
    printOut(QStringLiteral("%1 etichette su %2 fogli salvate nel file \"%3\".")
                 .arg(labels.size())
                 .arg(sheets)
                 .arg(pdf.file));
    return 0;
}

// The export window's file, with no question asked.
int exportArchive(Application& app, const QStringList& args) {
    const Options o = ParseOptions(args, {QStringLiteral("file")});
    if (!o.error.isEmpty()) return usageError(o.error);
    TfrmExpMagazzino window(app);
    QString path = window.exportPath();
    if (const auto it = o.values.find(QStringLiteral("file")); it != o.values.end()) {
        if (it->second.isEmpty()) return usageError(QStringLiteral("Manca il nome del file."));
        path = it->second;
        if (const std::optional<QString> refused = RefuseOutputPath(app.folder(), path))
            return usageError(*refused);
        if (!exporting::FormatOf(path))
            return usageError(QStringLiteral("Il file \"%1\" deve terminare con .xls, .xlsx o "
                                             ".csv, che scelgono il formato.")
                                  .arg(path));
    }
    // Straight from the records to the file: the window's preview would hold every card.
    qint64 records = 0;
    try {
        records = exporting::ExportArchive(
            app.archivePath(), path,
            exporting::FormatOf(path).value_or(exporting::ExportFormat::Xls));
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("esporta", e);
        app.desktop().message(kAccessMessage);
        return 1;
    } catch (const exporting::TooManyRowsError&) {
        printErr(exporting::kTooManyRowsMessage);
        return 1;
    } catch (const exporting::OldFileLostError& e) {
        printErr(exporting::OldFileLostMessage(path, e.copy()));
        return 1;
    } catch (const exporting::ExportError&) {
        printErr(QStringLiteral("Impossibile scrivere il file \"%1\": l'esportazione non è "
                                "avvenuta e un file già presente resta com'era.")
                     .arg(path));
        return 1;
    }
    printOut(
        Counted(records, QStringLiteral("scheda esportata"), QStringLiteral("schede esportate")) +
        QStringLiteral(" in ") + path);
    return 0;
}

// What a movement or an undo that failed leaves: nothing, and the user is told so, that a
// second try is safe.
const QString kMoveNotSavedMessage =
    QStringLiteral("Il movimento non è stato registrato: la scheda e il registro dei movimenti "
                   "restano com'erano.");
const QString kUndoNotSavedMessage =
    QStringLiteral("L'annullamento non è stato registrato: la scheda e il registro dei movimenti "
                   "restano com'erano.");

// "carico/scarico CODICE QUANTITÀ [--causale T]": the card window's stock dialog and Save,
// without the window.
int moveStock(const QString& folder, const QString& command, const QStringList& args) {
    if (args.size() < 2)
        return usageError(
            QStringLiteral("Il comando %1 vuole il codice e la quantità.").arg(command));
    const Options o = ParseOptions(args.mid(2), {QStringLiteral("causale")});
    if (!o.error.isEmpty()) return usageError(o.error);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(args[1]).hasMatch() || args[1].toLongLong() < 1)
        return usageError(
            QStringLiteral("La quantità deve essere un numero intero positivo: \"%1\".")
                .arg(args[1]));
    const qint64 quantity = args[1].toLongLong();
    const auto causale = o.values.find(QStringLiteral("causale"));

    ui::UnattendedDesktop desktop;
    Application app(desktop, folder);
    const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
    const bool in = command == QLatin1String("carico");
    const card::StockMove move =
        card::MoveStock(*store, args[0], in ? quantity : -quantity,
                        causale == o.values.end() ? QString() : causale->second);
    switch (move.outcome) {
    case card::StockMove::Outcome::NoCard:
        printErr(QStringLiteral("Nessuna scheda ha il codice \"%1\".").arg(args[0]));
        return 1;
    case card::StockMove::Outcome::Refused:
        printErr(move.refusal->message);
        printErr(kMoveNotSavedMessage);
        return 1;
    case card::StockMove::Outcome::Failed:
        printErr(AccessMessageFor(move.systemError, app.folder()));
        printErr(kMoveNotSavedMessage);
        return 1;
    case card::StockMove::Outcome::Saved:
        break;
    }
    printOut(QStringLiteral("Scheda %1: %2 di %3, giacenza %4.")
                 .arg(move.slot)
                 .arg(in ? QStringLiteral("carico") : QStringLiteral("scarico"))
                 .arg(quantity)
                 .arg(move.stock));
    return 0;
}

int movements(Application& app, const QStringList& args) {
    const Options o =
        ParseOptions(args, {QStringLiteral("codice"), QStringLiteral("dal"), QStringLiteral("al")});
    if (!o.error.isEmpty()) return usageError(o.error);
    cli::MovementFilter filter;
    QString error;
    filter.from = dayOption(o, QStringLiteral("dal"), error);
    filter.to = dayOption(o, QStringLiteral("al"), error);
    if (!error.isEmpty()) return usageError(error);
    if (const auto it = o.values.find(QStringLiteral("codice")); it != o.values.end())
        filter.code = it->second;
    try {
        // Opening the archive first finishes a change a crash may have cut short.
        archive::ArchiveFile file(app.archivePath());
        archive::OpenArchive(file);
        // The book's texts came from the cards and the imports: they pass through the same
        // writer as everything else. Each row ends with a line break already.
        QString csv = QString::fromUtf8(cli::MovementsCsv(app.archivePath(), filter));
        csv.chop(1);
        printOut(csv);
    } catch (const archive::ArchiveError& e) {
        archive::LogCaught("movimenti", e);
        app.desktop().message(kAccessMessage);
        return 1;
    }
    return 0;
}

int undo(Application& app, const QStringList& args) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (args.size() != 1 || !digits.match(args[0]).hasMatch() || args[0].toLongLong() < 1)
        return usageError(QStringLiteral("Il comando annulla vuole il numero della scheda."));
    const qint64 slot = args[0].toLongLong();
    const std::unique_ptr<card::CardStore> store = card::StoreOf(app);
    const auto failed = [&](int systemError) {
        app.desktop().message(AccessMessageFor(systemError, app.folder()));
        printErr(kUndoNotSavedMessage);
        return 1;
    };
    const card::Result<qint64> count = store->count();
    if (!count) return failed(count.systemError());
    if (slot > *count) {
        printErr(QStringLiteral("La scheda %1 non esiste nell'archivio.").arg(slot));
        return 1;
    }
    const card::Result<std::optional<card::StoredCard>> undone = store->undo(slot);
    if (!undone) return failed(undone.systemError());
    if (!*undone) {
        printErr(QStringLiteral("La scheda %1 non ha modifiche registrate da annullare.").arg(slot));
        return 1;
    }
    printOut(
        QStringLiteral("Scheda %1 riportata com'era prima della sua ultima modifica.").arg(slot));
    return 0;
}

int makeBackup(const QString& folder) {
    try {
        const QString made = backup::MakeNow(folder, QDateTime::currentDateTime());
        printOut(QStringLiteral("Copia di sicurezza creata nella cartella \"%1\".").arg(made));
        return 0;
    } catch (const backup::BackupError& e) {
        printErr(e.message());
        return 1;
    }
}

// "ripristina CARTELLA [--si]": the question is asked on the terminal; anything but a yes
// (or no terminal to answer) leaves everything as it is.
int restoreBackup(const QString& folder, const QStringList& args) {
    QStringList rest = args;
    const bool yes = rest.removeAll(QStringLiteral("--si")) > 0;
    if (rest.size() != 1 || rest.first().isEmpty() || rest.first().startsWith(QLatin1String("--")))
        return usageError(
            QStringLiteral("Il comando ripristina vuole la cartella della copia di sicurezza."));
    const QString from = rest.first();
    if (!QFileInfo(from).isDir())
        return usageError(QStringLiteral("La cartella \"%1\" non esiste.").arg(from));
    // A folder that is not a backup of this program's is refused before the question.
    if (const std::optional<QString> refused = backup::CheckBackupFolder(from)) {
        printErr(*refused);
        return 1;
    }
    if (!yes) {
        printErr(QStringLiteral("I file dei dati saranno sostituiti con quelli della copia \"%1\"; "
                                "quelli attuali saranno prima copiati nella cartella %2.\n"
                                "Procedere con il ripristino? [s/N] ")
                     .arg(from, backup::kBackupFolder));
        char answer[16] = {};
        if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 's' && answer[0] != 'S')) {
            printErr(QStringLiteral("Ripristino annullato: nessun file è stato modificato."));
            return 1;
        }
    }
    try {
        const QString saved = backup::Restore(folder, from, QDateTime::currentDateTime());
        printOut(QStringLiteral("Copia \"%1\" ripristinata. I file sostituiti sono nella "
                                "cartella \"%2\".")
                     .arg(from, saved));
        return 0;
    } catch (const backup::BackupError& e) {
        printErr(e.message());
        return 1;
    }
}

} // namespace

static int run(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const FolderChoice choice = ChooseProgramFolder(args);

    // Printing draws text, which takes Qt Gui and its fonts, but never a screen; every other
    // command stays on Qt Core and needs nothing of the desktop.
    const bool printing = choice.error.isEmpty() && !choice.remaining.isEmpty() &&
                          (choice.remaining.first() == QLatin1String("stampa") ||
                           choice.remaining.first() == QLatin1String("etichette"));
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error is for this tool's own messages: Qt's notes on the environment (no
    // runtime folder, font fallbacks) would read as failures to a script.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) printErr(text);
    });
    std::unique_ptr<QCoreApplication> qapp;
    if (printing)
        qapp = std::make_unique<QGuiApplication>(argc, argv);
    else
        qapp = std::make_unique<QCoreApplication>(argc, argv);

    if (!choice.error.isEmpty()) return usageError(choice.error);
    const QStringList& rest = choice.remaining;
    if (rest.isEmpty()) return usageError(QStringLiteral("Manca il comando."));

    const QString& command = rest.first();
    if (command == QLatin1String("aiuto") || command == QLatin1String("--help") ||
        command == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::printf("stockaro-cli %s\n", buildconfig::kVersion);
        return 0;
    }

    // A folder used for the first time gets its first password store here as well, so the
    // first password works in the windows whichever program came first. The commands do
    // not need the password: a folder that cannot take the store is still read.
    if (PrepareDataFolder(choice.folder) == FolderState::NotCreated) {
        printErr(FolderStateMessage(FolderState::NotCreated, choice.folder));
        return 1;
    }

    if (command == QLatin1String("importa")) return importFile(choice.folder, rest.mid(1));

    if (command == QLatin1String("backup")) {
        if (rest.size() != 1)
            return usageError(QStringLiteral("Il comando backup non vuole argomenti."));
        return makeBackup(choice.folder);
    }
    if (command == QLatin1String("ripristina")) return restoreBackup(choice.folder, rest.mid(1));

    if (command == QLatin1String("carico") || command == QLatin1String("scarico"))
        return moveStock(choice.folder, command, rest.mid(1));

    TerminalDesktop desktop;
    Application app(desktop, choice.folder);
    if (command == QLatin1String("conta")) {
        if (rest.size() != 1)
            return usageError(QStringLiteral("Il comando conta non vuole argomenti."));
        return count(app);
    }
    if (command == QLatin1String("scheda")) {
        if (rest.size() != 2)
            return usageError(QStringLiteral("Il comando scheda vuole il numero della scheda."));
        return showCard(app, rest[1]);
    }
    if (command == QLatin1String("cerca")) return search(app, rest.mid(1));
    if (command == QLatin1String("sottoscorta")) {
        if (rest.size() != 1)
            return usageError(QStringLiteral("Il comando sottoscorta non vuole argomenti."));
        return lowStock(app);
    }
    if (command == QLatin1String("inventario")) return inventory(app, rest.mid(1));
    if (command == QLatin1String("stampa")) return printCommand(app, rest.mid(1));
    if (command == QLatin1String("esporta")) return exportArchive(app, rest.mid(1));
    if (command == QLatin1String("etichette")) return labelsCommand(app, rest.mid(1));
    if (command == QLatin1String("movimenti")) return movements(app, rest.mid(1));
    if (command == QLatin1String("annulla")) return undo(app, rest.mid(1));
    return usageError(QStringLiteral("Comando sconosciuto: \"%1\".").arg(command));
}

// The tool's boundary: an error no command expected (a bug) ends the run with its detail
// and exit code 1, instead of aborting.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        printErr(QStringLiteral("Si è verificato un errore imprevisto. L'operazione è stata "
                                "interrotta.\nDettagli: %1")
                     .arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
}
