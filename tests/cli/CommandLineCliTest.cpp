// How stockaro-cli reads its command line, seen from outside: the help text every spelling
// of the help command prints, and the exact refusals of the options every command shares.

#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The expected help, compared byte for byte with standard output, so a change of wording, accent,
// space or line break in the tool's text has to be made here too. The raw string keeps quotes as
// they are and ends only at the parenthesis followed by the word help and a quote. The text starts
// right after the opening parenthesis, with no blank line first, and its last byte is the line end
// before the closing mark.
const QByteArray kHelp = R"help(Uso: stockaro-cli [--cartella CARTELLA] COMANDO

Comandi:
  conta             stampa il numero di schede dell'archivio
  scheda N          stampa la scheda numero N (1 = la prima) come oggetto JSON
  importa [--aggiorna] [--prova] FILE
                    inserisce in archivio una nuova scheda per ogni riga del
                    primo foglio di FILE (.csv, .xlsx o .ods; nella prima riga
                    le intestazioni delle colonne, come "Codice articolo");
                    con --aggiorna una riga con il codice di una scheda già in
                    archivio aggiorna quella scheda, nelle sole colonne del file;
                    con --prova controlla ogni riga e dice cosa farebbe, senza
                    scrivere nulla
  cerca [--codice T] [--tipologia T] [--marca T] [--modello T] [--descrizione T]
        [--accessori T] [--fornitore T] [--documento T] [--collocazione T]
        [--note T]
                    elenca le schede che contengono tutti i testi indicati,
                    ciascuno nel suo campo, poi il numero delle schede trovate
  sottoscorta       elenca le schede con giacenza pari o inferiore alla soglia
                    di avviso sottoscorta
  inventario [--tipologia T] [--al GG/MM/AAAA]
                    elenca le schede (tutte, o quelle della tipologia indicata),
                    poi il valore totale e il numero degli articoli; con --al,
                    come erano alla fine di quel giorno secondo i movimenti
  carico CODICE QUANTITÀ [--causale T]
  scarico CODICE QUANTITÀ [--causale T]
                    aggiunge o toglie la quantità (un intero positivo) alla
                    giacenza dell'ultima scheda con quel codice e la salva
  movimenti [--codice C] [--dal GG/MM/AAAA] [--al GG/MM/AAAA]
                    elenca i movimenti di magazzino (Movimenti.csv) in CSV
  annulla N         riporta la scheda N com'era prima della sua ultima modifica
                    registrata (una scheda cancellata torna com'era)
  esporta [--file FILE]
                    scrive tutte le schede nel foglio di calcolo FILE (senza,
                    Magazzino.xls nella cartella del programma), come il
                    pulsante Esporta archivio; l'estensione sceglie il formato:
                    .xls (le colonne di sempre), .xlsx o .csv (tutti i campi
                    della scheda); esce con 1 se l'archivio non è accessibile
                    o il file non può essere scritto
  stampa scheda N --pdf FILE
  stampa cerca [criteri come per cerca] --pdf FILE
  stampa sottoscorta --pdf FILE
  stampa inventario [--tipologia T] [--al GG/MM/AAAA] --pdf FILE
                    stampa una copia della scheda o dell'elenco, come il pulsante
                    Stampa, nel file PDF indicato (pagine A4); esce con 1 se
                    l'archivio non è accessibile, la scheda non esiste, l'elenco
                    è vuoto o il file non può essere scritto
  etichette [criteri come per cerca] [--formato F] [--copie N] [--inizio P]
        --pdf FILE
                    scrive nel file PDF indicato i fogli di etichette delle
                    schede trovate (codice a barre, codice, descrizione e
                    prezzo con IVA), N etichette per scheda (1 se manca);
                    F è il formato dei fogli: 3x8 (A4, 70 x 37 mm, se manca),
                    2x7 (A4, 99,1 x 38,1 mm) o 3x7 (A4, 63,5 x 38,1 mm); P è la
                    posizione della prima etichetta sul primo foglio, per un
                    foglio già in parte usato (1 = in alto a sinistra)
  backup            copia subito l'archivio, la password e il registro dei
                    movimenti nella cartella Backup/AAAA-MM-GG_hhmmss
  ripristina CARTELLA [--si]
                    rimette al loro posto i file della copia di sicurezza
                    CARTELLA, dopo averne chiesto conferma (--si: senza
                    chiedere) e dopo una copia di sicurezza dei file attuali
  aiuto             mostra questo testo

  --version         stampa la versione del programma

--cartella sceglie la cartella dei dati, che contiene l'archivio
Magazzino.pro. Senza, vale la cartella dell'eseguibile se contiene già
Magazzino.pro (una copia portatile), altrimenti la cartella dei dati
dell'utente, $XDG_DATA_HOME/Stockaro (di solito ~/.local/share/Stockaro),
creata al primo uso.

Codici di uscita: 0 riuscito, 1 archivio non accessibile, scheda inesistente
o riga del file scartata, 2 uso errato (per importa: file illeggibile o
intestazioni errate, e nulla viene inserito).
)help";

// The last line of standard error after a refusal. It carries its own line end, while the one
// between the reason and this hint is added where the two are joined.
const QByteArray kHint = "Usare \"stockaro-cli aiuto\" per l'elenco dei comandi.\n";

// Each spelling runs in a new folder, so an archive made by one cannot be blamed on the next. The
// checks are EXPECT and not ASSERT: a spelling that fails still lets the others run, and the word
// in the message tells which one it was.
TEST(CliHelp, EverySpellingPrintsTheWholeTextAndTouchesNoFolder) {
    for (const char* word : {"aiuto", "--help", "-h"}) {
        TempFolder folder;
        const CliRun r = RunCliIn(folder, {word});
        EXPECT_EQ(r.exitCode, 0) << word << "\n" << r;
        // Equality and not a search: a line missing, added or printed twice fails as well.
        EXPECT_EQ(r.out, kHelp) << word;
        EXPECT_TRUE(r.err.isEmpty()) << word << "\n" << r;
        EXPECT_FALSE(folder.archiveExists()) << word;
    }
}

// Every refusal of the command line: exit 2, the reason and the hint, nothing printed on
// standard output and no archive made. "PDF" stands for a file in the test's folder.
TEST(CliOptions, ARefusedCommandLineSaysWhyAndOpensNothing) {
    // One refused command line and the reason it must give.
    struct Case {
        // The arguments after the program's name, one per string. An empty list is the tool
        // started with nothing.
        QStringList args;
        // The reason alone, without line end or hint, which the loop adds for every row.
        QByteArray why;
    };
    // The rows cover both ways of giving a value, as the next argument and after an equals sign.
    // An option followed by another option counts as having no text: in "--tipologia --pdf PDF"
    // the reason names --tipologia, and --pdf is not taken as its value. Values sit just outside
    // their range: January has no day 32, no copies is too few, and a 3x8 sheet has 24 places, so
    // 25 is the first position refused.
    const Case cases[] = {
        {{}, "Manca il comando."},
        {{"elenca"}, "Comando sconosciuto: \"elenca\"."},
        {{"cerca", "--colore=rosso"}, "Opzione sconosciuta: \"--colore\"."},
        {{"cerca", "rosso"}, "Opzione sconosciuta: \"rosso\"."},
        {{"cerca", "--note"}, "L'opzione --note richiede un testo."},
        {{"movimenti", "--codice"}, "L'opzione --codice richiede un testo."},
        {{"carico", "VITE", "1", "--causale"}, "L'opzione --causale richiede un testo."},
        {{"esporta", "--file"}, "L'opzione --file richiede un testo."},
        // The inventory's options read the same in the list and in its print.
        {{"inventario", "--al", "32/01/2026"},
         "La data di --al deve essere nella forma GG/MM/AAAA: \"32/01/2026\"."},
        {{"stampa", "inventario", "--al=32/01/2026", "--pdf", "PDF"},
         "La data di --al deve essere nella forma GG/MM/AAAA: \"32/01/2026\"."},
        {{"stampa", "inventario", "--tipologia", "--pdf", "PDF"},
         "L'opzione --tipologia richiede un testo."},
        {{"stampa", "inventario", "prese", "--pdf=PDF"}, "Opzione sconosciuta: \"prese\"."},
        {{"stampa", "--pdf", "PDF"},
         "Il comando stampa vuole il documento da stampare: scheda, cerca, sottoscorta o "
         "inventario."},
        {{"stampa", "sottoscorta", "--pdf"}, "L'opzione --pdf richiede il nome del file."},
        {{"stampa", "sottoscorta", "--tipologia", "x", "--pdf", "PDF"},
         "Il comando stampa sottoscorta vuole solo --pdf."},
        {{"etichette", "--copie", "0", "--pdf", "PDF"},
         "Il numero di copie deve essere un intero positivo: \"0\"."},
        {{"etichette", "--formato", "3x8", "--inizio=25", "--pdf", "PDF"},
         "La posizione della prima etichetta deve essere un numero da 1 a 24: \"25\"."},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // A copy, because the table is const and the next step changes the strings in place.
        QStringList args = c.args;
        // The folder's path is new at every turn, so the table can only hold a mark for it.
        const QString pdf = folder.file(QStringLiteral("uscita.pdf"));
        // Replaces the mark inside strings too: "--pdf=PDF" becomes "--pdf=" and the path. The
        // match minds capitals, which leaves the option's own name alone. A new row with "PDF" in
        // some other argument would be changed as well, and the expected reason is not, so it
        // cannot quote the path.
        args.replaceInStrings(QStringLiteral("PDF"), pdf);
        const CliRun r = RunCliIn(folder, args);
        // Taken after the replacement, so a failure shows the arguments as they were run. It is
        // empty for the first row.
        const std::string what = args.join(' ').toStdString();
        // 2 is the code for wrong use; 1 would mean that the command line was accepted and the
        // work failed later.
        EXPECT_EQ(r.exitCode, 2) << what << "\n" << r;
        // The whole of standard error, so a second reason or a stray warning fails too. The first
        // row expects "Manca il comando.", a line end, then the hint.
        EXPECT_EQ(r.err, c.why + '\n' + kHint) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what << "\n" << r;
        // The folder began without an archive, so one found here was made by this run.
        EXPECT_FALSE(folder.archiveExists()) << what;
    }
}

} // namespace
