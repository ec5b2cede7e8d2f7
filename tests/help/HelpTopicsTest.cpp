/*
 * Checks the built-in help texts: their shape, their fixed wording, the paragraphs they share and
 * where the first password is named. Two tables drive the parameterised tests, one row per topic
 * for title and paragraph count and one row per fixed paragraph for wording, and each row carries
 * the function that yields its topic. The plain tests after them compare topics with one another
 * by paragraph index. Those indexes count from zero and are written out here, so inserting or
 * removing a paragraph in a topic means updating the counts, the rows and the comparisons
 * together.
 */
#include "help/HelpTopics.h"
#include "BuildConfig.h"
#include "app/TCrypt.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace {

// Literals in this file are UTF-8; going through fromUtf8 keeps the accents comparable.
QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Comparing as std::string makes a failed expectation print readable text instead of a sequence of
// QChar values.
std::string Std(const QString& s) {
    return s.toStdString();
}

struct TopicShape {
    const char* name;
    // Held as a function and called only inside the test body, so building the parameter table
    // does not build any topic.
    std::function<const HelpTopic&()> topic;
    const char* title;
    qsizetype paragraphs;
};

class HelpTopicShape : public ::testing::TestWithParam<TopicShape> {};

TEST_P(HelpTopicShape, HasItsTitleAndParagraphCount) {
    const TopicShape& c = GetParam();
    const HelpTopic& t = c.topic();
    // The expected title goes through U first, so both sides are decoded text turned back to UTF-8
    // in the same way.
    EXPECT_EQ(Std(t.title), Std(U(c.title)));
    EXPECT_EQ(t.paragraphs.size(), c.paragraphs);
}

// The memo separates paragraphs itself; a stray line break or blank inside one would show
// as a broken line or an odd indent.
TEST_P(HelpTopicShape, ParagraphsAreSingleTrimmedLines) {
    const HelpTopic& t = GetParam().topic();
    for (const QString& p : t.paragraphs) {
        // Names the offending paragraph in each failure below, since one test walks through the
        // whole topic.
        SCOPED_TRACE(Std(p));
        EXPECT_FALSE(p.isEmpty());
        EXPECT_FALSE(p.contains(QLatin1Char('\r')) || p.contains(QLatin1Char('\n')));
        EXPECT_EQ(p, p.trimmed());
        // trimmed() looks only at the two ends, so a doubled blank between words needs a check of
        // its own.
        EXPECT_FALSE(p.contains(QStringLiteral("  ")));
        EXPECT_TRUE(p.endsWith(QLatin1Char('.'))) << "paragraph must end a sentence";
    }
    // Splitting must give back exactly the stored list, which shows that text() puts one separator
    // between paragraphs and none at the ends: a trailing one would add an empty last piece, four
    // instead of three for the export topic. It relies on the line break check above, as a break
    // inside a paragraph could be cut here too.
    EXPECT_EQ(t.text().split(QStringLiteral("\r\n\r\n")), t.paragraphs);
}

// The lambda turns each row's name into the last part of the test name, so names must be unique
// and hold only ASCII letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    AllTopics, HelpTopicShape,
    ::testing::Values(
        TopicShape{"Overview", OverviewTopic, "Uno sguardo a Stockaro.", 17},
        TopicShape{"Card", CardTopic, "Registrazione prodotti in magazzino.", 12},
        TopicShape{"Export", ExportTopic, "Esportazione archivio magazzino in Microsoft Excel.", 3},
        TopicShape{"Inventory", InventoryTopic, "Visualizzazione inventario merce.", 4}),
    [](const ::testing::TestParamInfo<TopicShape>& test) { return std::string(test.param.name); });

TEST(HelpTopicText, ExportTextIsThreeParagraphsWithEmptyLinesBetween) {
    const HelpTopic& t = ExportTopic();
    const QString text = t.text();
    const QString sep = QStringLiteral("\r\n\r\n");

    EXPECT_EQ(text, t.paragraphs[0] + sep + t.paragraphs[1] + sep + t.paragraphs[2]);
    EXPECT_EQ(text.count(sep), 2);
    // Two separators of two CR LF pairs each make four of either character; a higher count would
    // mean a line break somewhere other than between paragraphs.
    EXPECT_EQ(text.count(QLatin1Char('\r')), 4);
    EXPECT_EQ(text.count(QLatin1Char('\n')), 4);
    EXPECT_FALSE(text.startsWith(QLatin1Char('\r')) || text.startsWith(QLatin1Char('\n')));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\r')) || text.endsWith(QLatin1Char('\n')));
}

TEST(HelpTopicText, SingleParagraphHasNoSeparator) {
    // The title is "x" and the expected text lacks it, so this also pins that text() is made of
    // the paragraphs alone.
    HelpTopic t{QStringLiteral("x"), {QStringLiteral("Solo questo.")}};
    EXPECT_EQ(t.text(), QStringLiteral("Solo questo."));
}

// Paragraphs given in full by the wording fixed for this program, and paragraphs of which
// only the opening sentence is fixed (the rest is free prose after one blank).
struct FixedWording {
    const char* name;
    std::function<const HelpTopic&()> topic;
    // Zero-based position in the topic's paragraphs.
    qsizetype index;
    // True when the wording is the complete paragraph, false when it is only the opening, written
    // without the blank that follows it.
    bool whole;
    const char* wording;
};

class HelpTopicWording : public ::testing::TestWithParam<FixedWording> {};

TEST_P(HelpTopicWording, MatchesFixedWording) {
    const FixedWording& c = GetParam();
    const QStringList& paragraphs = c.topic().paragraphs;
    // Stops the test before the paragraph is fetched, so a shortened topic fails here rather than
    // being read past its end.
    ASSERT_LT(c.index, paragraphs.size());
    const QString p = paragraphs[c.index];
    const QString wording = U(c.wording);
    if (c.whole) {
        EXPECT_EQ(Std(p), Std(wording));
    } else {
        EXPECT_TRUE(p.startsWith(wording + QLatin1Char(' '))) << Std(p);
        // The length beyond the opening must be at least 21, which is the blank plus 20 characters
        // of prose. Sizes count UTF-16 units, so an accented letter such as è counts once although
        // it takes two bytes in the literal.
        EXPECT_GT(p.size(), wording.size() + 20) << "the summarised remainder is missing";
    }
}

// Expected at index 1 of both the card topic and the overview.
const char* const kCataloguing =
    "La catalogazione della merce si effettua creando una scheda per ciascun prodotto nella quale "
    "bisogna indicare il codice dell'articolo, la tipologia merceologica di appartenenza, la "
    "marca e il modello, una descrizione delle caratteristiche principali, la presenza di "
    "eventuali elementi accessori, la sua ubicazione all'interno del magazzino, il nome del "
    "fornitore del bene con relativi recapiti, la data di acquisto e gli estremi del documento "
    "di compravendita.";
// Expected at index 11 of both the card topic and the overview. The export topic words it without
// "con" before "Open Office", so its row spells the text out separately.
const char* const kCardExport =
    "Il pulsante Esporta archivio consente di esportare tutte le schede del magazzino in un "
    "foglio di lavoro di Microsoft Excel, che potrà essere aperto con qualsiasi software in "
    "grado di gestire i file in formato .XLS (ad esempio, con Open Office o Microsoft Office).";

// Indexes must stay within the counts of the shape table: 11 is the last paragraph of the card
// topic, 2 of the export topic and 3 of the inventory topic. Paragraphs without a row, such as
// index 16 of the overview, have no wording fixed here.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, HelpTopicWording,
    ::testing::Values(
        FixedWording{"OverviewIntro", OverviewTopic, 0, true,
                     "Stockaro è un software facile e intuitivo studiato per catalogare beni, "
                     "derrate, mercanzie e quant'altro venga commercializzato dalla propria ditta, "
                     "visualizzare un elenco di tutti i prodotti in esaurimento, ottenere "
                     "l'inventario parziale o totale della merce in magazzino con il valore "
                     "complessivo del capitale in deposito, esportare in Microsoft Excel l'intero "
                     "archivio degli articoli."},
        FixedWording{"OverviewCataloguing", OverviewTopic, 1, true, kCataloguing},
        FixedWording{"CardCataloguing", CardTopic, 1, true, kCataloguing},
        FixedWording{"CardExport", CardTopic, 11, true, kCardExport},
        FixedWording{"OverviewExport", OverviewTopic, 11, true, kCardExport},
        FixedWording{"ExportWindowExport", ExportTopic, 0, true,
                     "Il pulsante Esporta archivio consente di esportare tutte le schede del "
                     "magazzino in un foglio di lavoro di Microsoft Excel, che potrà essere aperto "
                     "con qualsiasi software in grado di gestire i file in formato .XLS (ad "
                     "esempio, Open Office o Microsoft Office)."},
        FixedWording{"ExportExcelIcon", ExportTopic, 1, false,
                     "Dopo aver aperto la finestra contenente la griglia dei dati, bisogna fare "
                     "clic sull'icona di Excel."},
        FixedWording{"ExportSave", ExportTopic, 2, true,
                     "A questo punto è sufficiente salvare il file sul proprio disco fisso "
                     "assegnandogli un nome qualsiasi."},
        FixedWording{"CardIntro", CardTopic, 0, true,
                     "Il pulsante Registra prodotti presente nella schermata di avvio del "
                     "programma dà accesso all'ambiente di lavoro dedicato all'archiviazione "
                     "della merce in magazzino."},
        FixedWording{"CardStock", CardTopic, 3, false,
                     "Il campo Giacenza deve essere utilizzato per indicare la quantità del "
                     "materiale disponibile in magazzino."},
        FixedWording{"CardCategory", CardTopic, 6, false,
                     "Il campo Tipologia è molto importante ai fini della creazione degli "
                     "inventari parziali, dal momento che serve ad associare l'articolo ad una "
                     "determinata categoria merceologica."},
        FixedWording{"InventoryCategory", InventoryTopic, 2, false,
                     "Il campo Tipologia presente nella schermata per la registrazione degli "
                     "articoli in magazzino è molto importante ai fini della creazione degli "
                     "inventari parziali, dal momento che serve ad associare l'articolo ad una "
                     "determinata categoria merceologica."},
        FixedWording{"InventoryPrint", InventoryTopic, 3, true,
                     "Il pulsante Stampa inventario permette di ottenere su carta l'elenco della "
                     "merce visualizzata in quel momento con l'indicazione in calce del valore "
                     "complessivo."},
        FixedWording{"OverviewPassword", OverviewTopic, 14, false,
                     "L'accesso al software è protetto da una password aggiornabile dall'utente "
                     "che può essere cambiata tutte le volte che si desidera."},
        FixedWording{"OverviewUsbDrive", OverviewTopic, 15, false,
                     "Stockaro può essere utilizzato anche su chiavetta USB o in una rete locale "
                     "se si ha necessità di condividere l'archivio fra più postazioni di "
                     "lavoro."}),
    [](const ::testing::TestParamInfo<FixedWording>& test) {
        return std::string(test.param.name);
    });

TEST(HelpTopicSharing, CardParagraphsAreTheSameInCardAndOverview) {
    const QStringList& card = CardTopic().paragraphs;
    const QStringList& overview = OverviewTopic().paragraphs;
    // mid(1, 11) takes indexes 1 to 11, which for the 12 card paragraphs is everything after the
    // introduction. The introductions must differ, as the next line checks.
    EXPECT_EQ(card.mid(1, 11), overview.mid(1, 11));
    EXPECT_NE(card[0], overview[0]);
}

TEST(HelpTopicSharing, ExportWindowKeepsItsOwnWordingOfTheExportParagraph) {
    const QString cardExport = CardTopic().paragraphs[11];
    const QString exportFirst = ExportTopic().paragraphs[0];
    // Needed beside the comparison below: if the card text lost its "con ", the replacement would
    // change nothing and the two could still be equal.
    EXPECT_NE(cardExport, exportFirst);
    // replace() edits in place, hence the copy of the const string. Only "ad esempio, con Open
    // Office" becomes "ad esempio, Open Office"; the earlier "con qualsiasi" stays, because the
    // search text includes "ad esempio, ".
    EXPECT_EQ(QString(cardExport)
                  .replace(QStringLiteral("ad esempio, con "), QStringLiteral("ad esempio, ")),
              exportFirst);
}

TEST(HelpTopicSharing, OverviewReusesInventoryParagraphs) {
    const QStringList& inventory = InventoryTopic().paragraphs;
    const QStringList& overview = OverviewTopic().paragraphs;
    EXPECT_EQ(overview[12], inventory[0]);
    // The overview joins two inventory paragraphs into one with a single blank and skips
    // inventory[2], the one about the category field.
    EXPECT_EQ(overview[13], inventory[1] + QLatin1Char(' ') + inventory[3]);
}

TEST(HelpTopicSharing, BothCategoryParagraphsEndWithTheSameAdvice) {
    const QString card = CardTopic().paragraphs[6];
    const QString inventory = InventoryTopic().paragraphs[2];
    const QString marker = QStringLiteral("merceologica. ");
    // Keeps what follows the first marker, whose own trailing blank is dropped with it. The marker
    // is expected to be present because the CardCategory and InventoryCategory rows fix openings
    // that end in "merceologica." followed by a blank.
    const QString cardRest = card.mid(card.indexOf(marker) + marker.size());
    const QString inventoryRest = inventory.mid(inventory.indexOf(marker) + marker.size());
    // Two empty remainders would compare equal, so one of them must be shown to hold text.
    EXPECT_FALSE(cardRest.isEmpty());
    EXPECT_EQ(cardRest, inventoryRest);
}

TEST(HelpTopicPassword, OverviewAnnouncesTheFirstAccessPassword) {
    // The password is a setting of the build: the guide names whichever was chosen.
    const QString first = QString::fromUtf8(buildconfig::kFirstPassword);
    const QString p = OverviewTopic().paragraphs[14];
    // The OverviewPassword row fixes how this same paragraph opens; here its ending is fixed, with
    // the build's password put in place of %1 between the quotes.
    EXPECT_TRUE(p.endsWith(U(" Per il primo accesso al programma, bisogna utilizzare la parola "
                             "chiave \"%1\" (scritta senza le virgolette).")
                               .arg(first)))
        << Std(p);
}

// These are plain substring searches over the full texts, so the password chosen for a build must
// not occur in the ordinary prose. With "merce", for instance, the card topic would fail, since
// its cataloguing paragraph contains that word.
TEST(HelpTopicPassword, OnlyTheOverviewMentionsThePassword) {
    EXPECT_FALSE(CardTopic().text().contains(FirstAccessPassword()));
    EXPECT_FALSE(ExportTopic().text().contains(FirstAccessPassword()));
    EXPECT_FALSE(InventoryTopic().text().contains(FirstAccessPassword()));
    // Exactly one occurrence, so the password may not be repeated elsewhere in the overview
    // either.
    EXPECT_EQ(OverviewTopic().text().count(FirstAccessPassword()), 1);
}

} // namespace
