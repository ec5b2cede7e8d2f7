/*
 * Builds the Italian texts of the help window's four topics out of paragraph functions, so that a
 * paragraph shared by two topics is written once. The paragraph functions return plain strings,
 * and each topic function puts them in reading order into a HelpTopic held in a function-local
 * static. The first call to a topic function builds its topic; later calls return a reference to
 * the same object. TfrmGuida::showTopic then shows the title and the paragraphs as joined by
 * HelpTopic::text(). The topic functions can be called in any order.
 */
#include "help/HelpTopics.h"

#include "BuildConfig.h"

// The texts are Italian with accented letters: this file is UTF-8 and every literal goes
// through QStringLiteral, so nothing depends on the locale the program runs in.

namespace {

// A paragraph made of its opening sentence and the sentences that complete it.
QString Paragraph(const QString& first, const QString& rest) {
    // One blank goes between the two parts and nothing is trimmed: "A." and "B." give "A. B.". If
    // first ended or rest began with a blank, two would show, and an empty rest would leave a
    // blank at the end.
    return first + QLatin1Char(' ') + rest;
}

// The card paragraphs, shown both in the card topic and in the overview.

QString CardCataloguing() {
    // Adjacent literals are merged by the compiler with nothing between them, so each piece
    // carries its own blank at the end; dropping one would run two words together. The same holds
    // for the texts below.
    return QStringLiteral(
        "La catalogazione della merce si effettua creando una scheda per ciascun prodotto "
        "nella quale bisogna indicare il codice dell'articolo, la tipologia merceologica di "
        "appartenenza, la marca e il modello, una descrizione delle caratteristiche principali, "
        "la presenza di eventuali elementi accessori, la sua ubicazione all'interno del "
        "magazzino, il nome del fornitore del bene con relativi recapiti, la data di acquisto e "
        "gli estremi del documento di compravendita.");
}

// The captions Nuovo, Salva, Cancella and Stampa are typed into the prose and not taken from the
// controls, so renaming a button does not change what the help says.
QString CardButtons() {
    return Paragraph(
        QStringLiteral("Per inserire la scheda di un prodotto nell'archivio del magazzino, bisogna "
                       "premere il pulsante Nuovo, descrivere la merce compilando le caselle che "
                       "interessano e fare clic su Salva."),
        QStringLiteral("Per aggiornare una scheda, bisogna richiamarla con la funzione di ricerca "
                       "o scorrendo le schede una alla volta, modificare i campi desiderati e "
                       "fare clic su Salva. Il pulsante Cancella elimina i dati del prodotto "
                       "visualizzato e libera il suo posto per un nuovo articolo, mentre il "
                       "pulsante Stampa consente di stampare la scheda selezionata."));
}

QString CardStock() {
    return Paragraph(
        QStringLiteral("Il campo Giacenza deve essere utilizzato per indicare la quantità del "
                       "materiale disponibile in magazzino."),
        QStringLiteral("La giacenza può essere aggiornata in qualsiasi momento con i pulsanti "
                       "più e meno, che servono ad aggiungere o sottrarre un determinato "
                       "quantitativo di merce."));
}

// The value described here is cost times stock: a cost of 2,50 and a stock of 4 give 10,00.
// InventoryList states the same product, so the two texts have to agree.
QString CardPrices() {
    return Paragraph(
        QStringLiteral("Il pulsante Calcola va usato per calcolare il prezzo IVA inclusa dopo "
                       "aver immesso il prezzo senza IVA e l'aliquota IVA negli appositi campi "
                       "di testo."),
        QStringLiteral("Il pulsante Calcola valore fornisce invece il valore complessivo della "
                       "merce in giacenza, ottenuto moltiplicando il costo di acquisto per la "
                       "quantità disponibile in magazzino."));
}

QString CardLowStock() {
    return Paragraph(
        QStringLiteral("Il campo Avviso sottoscorta permette di essere avvisati quando la "
                       "giacenza di un articolo in magazzino diventa inferiore al valore minimo "
                       "indicato."),
        QStringLiteral("L'elenco di tutti gli articoli in esaurimento si ottiene facendo clic "
                       "sul pulsante Sottoscorta."));
}

// Both the card topic and the inventory topic explain the category field; they open with
// different sentences but draw the same practical consequence.
QString SameCategoryAdvice() {
    // Equal values are enough to bring cards together, because CategoryFilter in ListCore.cpp
    // looks for the typed text inside the card's category and ignores the case of A-Z. A card
    // whose category is blank is left out by that filter, which is why the user is told to fill
    // the field in on each product.
    return QStringLiteral("Pertanto l'utente deve inserire lo stesso valore in questo campo "
                          "nella scheda di ogni prodotto che dovrà far parte di un determinato "
                          "inventario parziale.");
}

QString CardCategory() {
    return Paragraph(
        QStringLiteral("Il campo Tipologia è molto importante ai fini della creazione degli "
                       "inventari parziali, dal momento che serve ad associare l'articolo ad "
                       "una determinata categoria merceologica."),
        SameCategoryAdvice());
}

QString CardNotes() {
    return Paragraph(
        QStringLiteral("Il campo Note consente di registrare qualsiasi informazione aggiuntiva "
                       "utile per identificare l'articolo in archivio tramite l'avanzata "
                       "funzione di ricerca messa a disposizione dal programma."),
        QStringLiteral("Ad esempio, si può annotare che il prodotto è stato prenotato da un "
                       "acquirente, che è difettoso o danneggiato, e così via."));
}

// Describes what SearchCriteria::matches does: the typed text is looked for anywhere inside its
// field, and a card has to satisfy all the fields filled in, so one more field narrows the result.
// A field left blank sets no condition.
QString CardSearch() {
    return Paragraph(
        QStringLiteral("Le ricerche funzionano anche con chiave parziale, ossia indicando una o "
                       "più parole consecutive contenute in un qualsiasi campo."),
        QStringLiteral("È possibile usare contemporaneamente uno o più campi, per ottenere ad "
                       "esempio tutta la merce acquistata presso un certo fornitore o tutti i "
                       "materiali dotati di determinati accessori. I risultati della ricerca "
                       "possono essere stampati."));
}

QString CardWebSearch() {
    return QStringLiteral(
        "Il pulsante Cerca sul Web apre il motore di ricerca Google per trovare su Internet "
        "informazioni riguardanti il prodotto merceologico visualizzato in quel momento, usando "
        "come filtro i dati inseriti dall'utente nei campi relativi alla marca e al modello "
        "dell'articolo.");
}

// The limit of three files is part of the sentence and is not read from a constant, so changing
// the limit elsewhere leaves this text as it is.
QString CardAttachments() {
    return Paragraph(
        QStringLiteral("L'utente del software ha la possibilità di allegare fino a tre file "
                       "alla scheda di ciascun articolo."),
        QStringLiteral("Questa funzione può tornare utile, ad esempio, per annotare tutti i "
                       "carichi e gli scarichi dell'articolo in un documento di Word allegato "
                       "alla sua scheda."));
}

// The card window's wording; the export topic has its own, slightly different one.
QString CardExport() {
    return QStringLiteral(
        "Il pulsante Esporta archivio consente di esportare tutte le schede del magazzino in un "
        "foglio di lavoro di Microsoft Excel, che potrà essere aperto con qualsiasi software in "
        "grado di gestire i file in formato .XLS (ad esempio, con Open Office o Microsoft "
        "Office).");
}

// Eleven paragraphs in reading order: the stock field is introduced before CardPrices, whose value
// calculation relies on it. Adding, removing or moving a paragraph here changes the overview and
// the card topic together.
QStringList CardParagraphs() {
    return {CardCataloguing(), CardButtons(),     CardStock(), CardPrices(),
            CardLowStock(),    CardCategory(),    CardNotes(), CardSearch(),
            CardWebSearch(),   CardAttachments(), CardExport()};
}

// The inventory paragraphs, shown in the inventory topic and, in part, in the overview.

QString InventoryOpening() {
    // Begins at the button on the start screen, so it reads well both as the first paragraph of
    // the inventory topic and in the middle of the overview, where the inventory window has not
    // been described yet.
    return Paragraph(
        QStringLiteral("Per visualizzare l'inventario di tutti i prodotti del proprio magazzino "
                       "o soltanto di quelli appartenenti ad una tipologia, è sufficiente "
                       "servirsi del pulsante Visualizza inventario presente nella schermata di "
                       "partenza del programma, indicare una tipologia nell'apposito campo che "
                       "compare nella finestra successiva e premere il pulsante Visualizza."),
        QStringLiteral("Premendo il pulsante Visualizza senza indicare alcuna tipologia, si "
                       "ottiene l'inventario di tutti gli articoli."));
}

// The data are named in the order in which ListCore.cpp lays out an inventory line: code, brand,
// model, cost, stock, value. The capital is the sum of the values: two articles worth 10,00 and
// 25,50 give 35,50.
QString InventoryList() {
    return Paragraph(
        QStringLiteral("La finestra dell'inventario mostra in apertura l'elenco dettagliato "
                       "degli articoli, indicando per ciascuno di essi il codice identificativo, "
                       "la marca e il modello, il costo, la giacenza e il valore ottenuto "
                       "moltiplicando il costo per la giacenza."),
        QStringLiteral("In fondo alla finestra compare il capitale complessivo in magazzino, "
                       "pari alla somma dei valori di tutti gli articoli."));
}

// Unlike CardCategory, this text says on which screen the category field is found, since its
// reader has an inventory window in front of them and not the card.
QString InventoryCategory() {
    return Paragraph(
        QStringLiteral("Il campo Tipologia presente nella schermata per la registrazione degli "
                       "articoli in magazzino è molto importante ai fini della creazione degli "
                       "inventari parziali, dal momento che serve ad associare l'articolo ad "
                       "una determinata categoria merceologica."),
        SameCategoryAdvice());
}

// Has to read well in two positions: as the last paragraph of the inventory topic and, in the
// overview, as the sentence that follows InventoryList within one paragraph.
QString InventoryPrint() {
    return QStringLiteral("Il pulsante Stampa inventario permette di ottenere su carta l'elenco "
                          "della merce visualizzata in quel momento con l'indicazione in calce "
                          "del valore complessivo.");
}

} // namespace

QString HelpTopic::text() const {
    // There is one separator fewer than there are paragraphs: the four of the inventory topic get
    // three. An empty list gives an empty text, while an empty paragraph in the middle would put
    // two separators side by side and widen the gap.
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

const HelpTopic& OverviewTopic() {
    // The lambda is run on the spot, so the topic can be filled step by step and still be const
    // afterwards. The language runs this initialiser once, even if several threads make the first
    // call together. The other topics are built the same way.
    static const HelpTopic topic = [] {
        HelpTopic t;
        t.title = QStringLiteral("Uno sguardo a Stockaro.");
        t.paragraphs << QStringLiteral(
            "Stockaro è un software facile e intuitivo studiato per catalogare beni, derrate, "
            "mercanzie e quant'altro venga commercializzato dalla propria ditta, visualizzare un "
            "elenco di tutti i prodotti in esaurimento, ottenere l'inventario parziale o totale "
            "della merce in magazzino con il valore complessivo del capitale in deposito, "
            "esportare in Microsoft Excel l'intero archivio degli articoli.");
        // Streaming one QStringList into another appends its elements one by one, so the card
        // paragraphs stay separate and text() can put an empty line between them. With the opening
        // before them and the five paragraphs after them, the overview has 1 + 11 + 5 = 17.
        t.paragraphs << CardParagraphs();
        t.paragraphs << InventoryOpening();
        // Here the category field is already explained by the card paragraphs above, so the
        // overview only tells, in one paragraph, what the inventory shows and how to print it.
        t.paragraphs << Paragraph(InventoryList(), InventoryPrint());
        // The password comes from the build settings when the topic is first built, so the text
        // keeps naming the first-access one even after the user has chosen another. The escaped
        // quotes set it off from the sentence, and the words in brackets tell the user not to type
        // them.
        t.paragraphs << Paragraph(
            QStringLiteral("L'accesso al software è protetto da una password aggiornabile "
                           "dall'utente che può essere cambiata tutte le volte che si desidera."),
            QStringLiteral("Per il primo accesso al programma, bisogna utilizzare la parola "
                           "chiave \"") +
                QString::fromUtf8(buildconfig::kFirstPassword) +
                QStringLiteral("\" (scritta senza le virgolette)."));
        t.paragraphs << Paragraph(
            QStringLiteral("Stockaro può essere utilizzato anche su chiavetta USB o in una rete "
                           "locale se si ha necessità di condividere l'archivio fra più "
                           "postazioni di lavoro."),
            QStringLiteral("A tale scopo è sufficiente copiare la cartella del programma su una "
                           "chiavetta USB o in una cartella condivisa in rete e fare doppio clic "
                           "sull'icona dell'applicazione."));
        // Closes the overview: "quindi" draws a conclusion from what comes before, so a new
        // paragraph belongs above this one.
        t.paragraphs << Paragraph(
            QStringLiteral("Stockaro è quindi lo strumento ideale per chi vuole gestire in "
                           "maniera veloce e professionale il magazzino della merce disponibile e "
                           "in esaurimento, ottenendo con pochi clic l'inventario parziale e "
                           "totale del materiale al fine di monitorare la giacenza di ogni "
                           "singolo prodotto."),
            QStringLiteral("L'utente rimarrà piacevolmente sorpreso dal poco tempo necessario "
                           "per imparare a usare il software."));
        return t;
    }();
    return topic;
}

const HelpTopic& CardTopic() {
    static const HelpTopic topic = [] {
        HelpTopic t;
        t.title = QStringLiteral("Registrazione prodotti in magazzino.");
        // This opening replaces the overview's general presentation and names the button that
        // leads to the card window. With the eleven shared paragraphs after it, the topic has
        // twelve.
        t.paragraphs << QStringLiteral(
            "Il pulsante Registra prodotti presente nella schermata di avvio del programma dà "
            "accesso all'ambiente di lavoro dedicato all'archiviazione della merce in "
            "magazzino.");
        t.paragraphs << CardParagraphs();
        return t;
    }();
    return topic;
}

const HelpTopic& ExportTopic() {
    static const HelpTopic topic = [] {
        HelpTopic t;
        t.title = QStringLiteral("Esportazione archivio magazzino in Microsoft Excel.");
        // Not the card paragraph on exporting: this window's wording reads "ad esempio,
        // Open Office" without "con", and the two must stay as they are.
        t.paragraphs << QStringLiteral(
            "Il pulsante Esporta archivio consente di esportare tutte le schede del magazzino "
            "in un foglio di lavoro di Microsoft Excel, che potrà essere aperto con qualsiasi "
            "software in grado di gestire i file in formato .XLS (ad esempio, Open Office o "
            "Microsoft Office).");
        // Follows the order of the user's steps: open the grid, click the icon, answer the
        // question. Saving under another name is given last, as the alternative that lets the user
        // choose folder, name and format.
        t.paragraphs << Paragraph(
            QStringLiteral("Dopo aver aperto la finestra contenente la griglia dei dati, bisogna "
                           "fare clic sull'icona di Excel."),
            QStringLiteral("In questo modo viene creato all'istante un file in formato .XLS "
                           "contenente le schede archiviate, che potrà essere aperto subito "
                           "rispondendo Sì alla domanda successiva. Con Salva con nome… si "
                           "scelgono invece la cartella, il nome e il formato del file: .xlsx "
                           "per aprirlo con un foglio di calcolo, .csv per passarlo ad altri "
                           "programmi."));
        // "A questo punto" refers back to the file made in the paragraph above, so this one has to
        // stay after it.
        t.paragraphs << QStringLiteral("A questo punto è sufficiente salvare il file sul "
                                       "proprio disco fisso assegnandogli un nome qualsiasi.");
        return t;
    }();
    return topic;
}

const HelpTopic& InventoryTopic() {
    static const HelpTopic topic = [] {
        HelpTopic t;
        t.title = QStringLiteral("Visualizzazione inventario merce.");
        // InventoryList and InventoryPrint are separate paragraphs here, where the overview merges
        // them, and the category explanation stands between them because this topic does not
        // include the card paragraphs.
        t.paragraphs << InventoryOpening() << InventoryList() << InventoryCategory()
                     << InventoryPrint();
        return t;
    }();
    return topic;
}
