/*
 * Fills a stock archive with invented cards, and counts the records in an existing file.
 * MakeArchive owns one generator and one vocabulary and hands both to MakeCard, slot after slot,
 * so the file comes from a single stream of draws: adding, removing or reordering a draw, or a row
 * in a table, changes the cards that follow. Amounts are whole ten-thousandths while they are
 * computed and become text only when a field is set. Finished records are written as raw bytes in
 * blocks, to a temporary file that takes the final name at the very end.
 */
#include "ArchiveMaker.h"

#include "archive/Record.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

using archive::Field;
using archive::recordtype;

namespace bench {

namespace {

// A small generator of our own rather than <random>: the distributions of the standard
// library may differ between library versions, and the archive must not.
class Random {
public:
    // Any seed will do, 0 included, because the state is advanced before it is mixed.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    // The state moves on by a fixed odd step and the mixing works on a copy, so the n-th result
    // depends on the seed and n alone. The arithmetic is unsigned, where overflow wraps by
    // definition.
    std::uint64_t next() {
        // splitmix64
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        // A multiplication carries only towards the higher bits, so each shift first brings the
        // high bits down. The low bits matter here: below() takes a remainder, which for an even n
        // leans on them.
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // lo .. hi, both included
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // true with the given chance in a thousand
    bool perMille(int chance) { return below(1000) < chance; }

    // Costs one draw. The vector must not be empty, or below() would divide by zero. The reference
    // points into the vector and lasts only as long as the vector stays unchanged.
    template <typename T> const T& pick(const std::vector<T>& from) {
        return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
    }

private:
    // All that the generator remembers. Copying a Random would repeat the same draws, which is why
    // the functions below take it by reference.
    std::uint64_t state_;
};

// The literals hold accented letters and the euro sign as UTF-8, so they go through fromUtf8;
// reading them as Latin-1 would split each such character into two or three.
std::vector<QString> Texts(std::initializer_list<const char*> utf8) {
    std::vector<QString> out;
    out.reserve(utf8.size());
    for (const char* s : utf8)
        out.push_back(QString::fromUtf8(s));
    return out;
}

// Name, prefix and goods stay together so that the code, the type and the description of a card
// agree with each other.
struct Category {
    QString name;
    QString prefix; // of the item codes
    // Needs at least one entry, since MakeCard picks from it without looking at the size.
    std::vector<QString> goods;
};

// Converts the table once into QStrings. Rows are picked by position, so even swapping two of them
// gives different cards for the same seed.
std::vector<Category> Categories() {
    // An initializer_list only refers to its elements and does not own them, so the lists are read
    // while raw is alive and copied into the vectors of Category.
    struct Raw {
        const char* name;
        const char* prefix;
        std::initializer_list<const char*> goods;
    };
    // Tables, one entry a line, are kept out of the formatter's hands here and below.
    // clang-format off
    const Raw raw[] = {
        {"Viteria", "VIT", {"Vite autofilettante", "Vite per legno", "Vite mordente", "Tassello"}},
        {"Bulloneria", "BUL", {"Bullone a testa esagonale", "Dado autobloccante", "Rondella piana"}},
        {"Cavi elettrici", "CEL", {"Cavo unipolare", "Cavo tripolare", "Cavo schermato", "Cordina"}},
        {"Cavi di rete", "CRT", {"Cavo patch Cat. 6", "Cavo UTP Cat. 5e", "Bobina cavo FTP"}},
        {"Utensili manuali", "UMA", {"Cacciavite a taglio", "Pinza universale", "Martello", "Chiave a bussola"}},
        {"Utensili elettrici", "UEL", {"Trapano avvitatore", "Smerigliatrice angolare", "Seghetto alternativo"}},
        {"Saldatura", "SAL", {"Elettrodo rutilo", "Filo per saldatura", "Maschera per saldatore"}},
        {"Ferramenta", "FER", {"Cerniera", "Maniglia", "Catenaccio", "Staffa angolare"}},
        {"Serrature", "SER", {"Cilindro europeo", "Serratura da infilare", "Lucchetto"}},
        {"Idraulica", "IDR", {"Rubinetto a sfera", "Valvola di ritegno", "Miscelatore"}},
        {"Raccorderia", "RAC", {"Raccordo a gomito", "Manicotto", "Nipplo", "Raccordo a T"}},
        {"Tubi in rame", "TRA", {"Tubo in rame ricotto", "Tubo in rame crudo", "Curva in rame"}},
        {"Guarnizioni", "GUA", {"O-ring", "Guarnizione piana", "Anello di tenuta"}},
        {"Cuscinetti", "CUS", {"Cuscinetto a sfere", "Cuscinetto a rulli", "Supporto ritto"}},
        {"Cinghie di trasmissione", "CIN", {"Cinghia trapezoidale", "Cinghia dentata", "Puleggia"}},
        {"Lubrificanti", "LUB", {"Olio idraulico", "Grasso al litio", "Sbloccante spray"}},
        {"Vernici", "VER", {"Smalto all'acqua", "Antiruggine", "Vernice per legno", "Diluente"}},
        {"Colle e sigillanti", "COL", {"Silicone acetico", "Colla vinilica", "Sigillante poliuretanico"}},
        {"Abrasivi", "ABR", {"Disco da taglio", "Carta vetrata", "Mola lamellare"}},
        {"Abbigliamento da lavoro", "ABB", {"Giubbotto", "Pantalone multitasche", "Tuta intera"}},
        {"Dispositivi di protezione", "DPI", {"Guanti in nitrile", "Occhiali protettivi", "Cuffia antirumore", "Scarpa antinfortunistica"}},
        {"Pulizia e igiene", "PUL", {"Detergente sgrassante", "Panno in microfibra", "Sacchi per rifiuti"}},
        {"Cancelleria", "CAN", {"Risma di carta A4", "Penna a sfera", "Raccoglitore ad anelli"}},
        {"Imballaggi", "IMB", {"Scatola in cartone", "Nastro adesivo", "Film estensibile", "Pluriball"}},
        {"Componenti elettronici", "ELN", {"Resistenza", "Condensatore", "Relè", "Scheda di controllo"}},
        {"Batterie e pile", "BAT", {"Pila alcalina AA", "Batteria al litio", "Accumulatore al piombo"}},
        {"Illuminazione", "ILL", {"Lampada LED", "Plafoniera", "Faro da esterno", "Tubo LED"}},
        {"Prese e interruttori", "PRE", {"Presa schuko", "Interruttore unipolare", "Deviatore"}},
        {"Quadri elettrici", "QEL", {"Interruttore magnetotermico", "Differenziale", "Centralino da parete"}},
        {"Condizionamento", "CON", {"Filtro per split", "Staffa per condizionatore", "Gas refrigerante"}},
        {"Riscaldamento", "RIS", {"Radiatore in alluminio", "Valvola termostatica", "Termostato"}},
        {"Giardinaggio", "GIA", {"Tubo da giardino", "Cesoia", "Irrigatore", "Rastrello"}},
        {"Sicurezza e antifurto", "SIC", {"Sensore di movimento", "Sirena da esterno", "Telecamera"}},
        {"Minuteria metallica", "MIN", {"Chiodo", "Rivetto", "Graffetta", "Molla"}},
        {"Materiali edili", "EDI", {"Sacco di cemento", "Malta premiscelata", "Mattone forato"}},
        {"Legname", "LEG", {"Listello in abete", "Pannello multistrato", "Tavola grezza"}},
        {"Ricambi auto", "AUT", {"Filtro olio", "Pastiglie freno", "Spazzola tergicristallo"}},
        {"Pneumatica", "PNE", {"Raccordo rapido", "Tubo in poliuretano", "Cilindro pneumatico"}},
        {"Oleodinamica", "OLE", {"Tubo flessibile", "Pompa a ingranaggi", "Distributore"}},
        {"Informatica", "INF", {"Mouse ottico", "Tastiera", "Chiavetta USB", "Toner"}},
    };
    // clang-format on
    std::vector<Category> out;
    for (const Raw& r : raw) {
        Category c{QString::fromUtf8(r.name), QString::fromUtf8(r.prefix), {}};
        for (const char* g : r.goods)
            c.goods.push_back(QString::fromUtf8(g));
        // Moved because c is not used again, which spares a copy of its goods.
        out.push_back(std::move(c));
    }
    return out;
}

// Name, mail domain and area code are drawn as one, so a supplier shows the same domain and area
// on each of its cards; only the phone number varies.
struct Supplier {
    QString name;
    QString mail; // the domain of its order address
    // Kept without the leading zero, which MakeCard puts in front: 2 becomes 02 and 51 becomes
    // 051. Written as 051 in the source it would be octal, that is 41.
    int areaCode;
};

std::vector<Supplier> Suppliers() {
    const std::pair<const char*, const char*> raw[] = {
        {"Forniture Industriali Bianchi S.r.l.", "bianchiforniture.it"},
        {"Rossi & C. S.n.c.", "rossiecsnc.it"},
        {"Distribuzione Elettrica Nord S.p.A.", "elettricanord.it"},
        {"Ferramenta Colombo", "ferramentacolombo.it"},
        {"Idrotermica Ricci S.r.l.", "idroricci.it"},
        {"Commerciale Marino", "commercialemarino.it"},
        {"Grossi Utensileria", "grossiutensili.it"},
        {"Emporio Gallo & Figli", "emporiogallo.it"},
        {"Costa Forniture Edili", "costaedilizia.it"},
        {"Fratelli Bruno S.n.c.", "fratellibruno.it"},
        {"Tecnoforniture Conti", "tecnoconti.it"},
        {"Giordano Imballaggi S.r.l.", "giordanoimballaggi.it"},
        {"Elettroforniture De Luca", "delucaelettro.it"},
        {"Mancini Ricambi", "manciniricambi.it"},
        {"Lombardi Sicurezza S.r.l.", "lombardisicurezza.it"},
        {"Moretti Vernici", "morettivernici.it"},
        {"Barbieri Cuscinetti S.p.A.", "barbiericuscinetti.it"},
        {"Fontana Idraulica", "fontanaidraulica.it"},
        {"Santoro Informatica", "santoroinformatica.it"},
        {"Cooperativa Agricola Rinaldi", "coop-rinaldi.it"},
        {"Caruso Pneumatica S.r.l.", "carusopneumatica.it"},
        {"Ferrara Legnami", "ferraralegnami.it"},
        {"Galli Antinfortunistica", "galliantinfortunistica.it"},
        {"Martini Oleodinamica", "martinioleodinamica.it"},
        {"Leone Cancelleria", "leonecancelleria.it"},
    };
    // There are fewer codes than suppliers, so they are dealt out in turn and start over: the
    // sixteenth supplier gets 2 again. The 15 in the remainder below must follow the length of
    // this list.
    const int areas[] = {2, 6, 11, 10, 51, 55, 41, 45, 81, 91, 71, 30, 35, 80, 95};
    std::vector<Supplier> out;
    int i = 0;
    for (const auto& [name, mail] : raw)
        out.push_back({QString::fromUtf8(name), QString::fromUtf8(mail), areas[i++ % 15]});
    return out;
}

// Everything the cards are made of, built once.
// clang-format off
struct Vocabulary {
    // The member initialisers do the building, so constructing a Vocabulary is all it takes.
    // MakeCard holds references into these lists, so they must stay unchanged while cards are
    // made.
    std::vector<Category> categories = Categories();
    std::vector<Supplier> suppliers = Suppliers();
    std::vector<QString> brands = Texts({
        "Tecnoviti", "Lombarda Utensili", "Officine Ferraresi", "Brixia Tools", "Veneta Cavi",
        "Saldatecnica", "Emiliana Colori", "Ligure Guarnizioni", "Torinese Meccanica",
        "Partenope Elettrica", "Adriatica Imballaggi", "Sicula Ricambi", "Alpina Sicurezza",
        "Stella Illuminazione", "Punto Luce", "Dalla Costa & Figli", "Ital-Tec",
        "Nordest Forniture", "Mecca Plast", "Officina Galli", "Lux Italia", "Termoidraulica Conti",
        "Casa del Bullone", "Brianza Cablaggi", "Toscana Abrasivi", "Idrotherm", "Friulana Legno",
        "Umbra Lubrificanti", "Marca Propria", "Sannio Pneumatica"});
    std::vector<QString> qualities = Texts({
        "zincato", "in acciaio inox", "professionale", "ad alta resistenza", "per uso esterno",
        "di qualità superiore", "uso intensivo", "con certificazione CE", "in confezione da 10",
        "in confezione da 100", "colore nero", "colore bianco", "economico", "a norma UNI",
        "per interni", "già montato", "resistente all'umidità", "più durevole"});
    // One of the entries says in words that there is no accessory. That is different from a card
    // whose field was not set at all, and MakeCard produces both.
    std::vector<QString> accessories = Texts({
        "Nessuno", "Custodia", "Manuale d'uso e certificato di garanzia", "Kit di fissaggio",
        "Batteria di ricambio", "Caricabatterie", "Valigetta in plastica", "Adattatori assortiti",
        "Viti e tasselli a corredo"});
    std::vector<QString> orders = Texts({
        "Ordine telefonico", "Ordine via e-mail", "Sito web del fornitore", "Agente di zona",
        "Ordine via fax", "Catalogo cartaceo, ordine telefonico", "Portale acquisti"});
    std::vector<QString> notes = Texts({
        "Riordinare prima che finisca in magazzino", "Verificare la giacenza a magazzino ogni mese",
        "Tenere una scorta in magazzino per i clienti abituali",
        "Merce già controllata al ricevimento", "Prodotto di qualità, molto richiesto",
        "Prezzo in € comprensivo di trasporto", "Fornitore alternativo disponibile",
        "Articolo in promozione fino a fine mese", "Chiedere sconto per quantità",
        "Consegna in 5 giorni lavorativi", "Fragile: maneggiare con cura",
        "Sostituisce il codice precedente, ormai fuori produzione",
        "Spostato nel magazzino esterno", "Non più a catalogo: esaurire le scorte"});
    std::vector<QString> fileDescriptions = Texts({
        "Scheda tecnica", "Certificato di conformità", "Foto dell'articolo", "Manuale d'uso",
        "Listino del fornitore", "Scheda di sicurezza"});
};
// clang-format on

QString TwoDigits(int n) {
    // Pads but does not cut: 7 gives 07, while a number of three digits would come out whole.
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// The draws are taken one per statement throughout: the order in which the operands of one
// expression are evaluated is up to the compiler, and the archive must not depend on it.
QString DateText(Random& rnd) {
    // Stopping at 28 makes the day valid in each month, February included, with no need for month
    // lengths.
    const int day = rnd.between(1, 28);
    const int month = rnd.between(1, 12);
    const int year = rnd.between(2012, 2024);
    // Day 5, month 3 and year 2019 give 05/03/2019. MakeCard takes the last four characters as the
    // year, so the year has to stay at the end.
    return TwoDigits(day) + QLatin1Char('/') + TwoDigits(month) + QLatin1Char('/') +
           QString::number(year);
}

// An amount held in ten-thousandths, written as the card editor writes money: a comma,
// two decimals, or four when the last two are not zero.
QString MoneyText(std::int64_t tenThousandths) {
    // The sign is set aside so that quotient and remainder work on the magnitude. For -5000 the
    // quotient alone is 0 and would lose the minus; this way the text is -0,50.
    const bool negative = tenThousandths < 0;
    const std::int64_t a = negative ? -tenThousandths : tenThousandths;
    QString text = (negative ? QStringLiteral("-") : QString()) + QString::number(a / 10000) +
                   QLatin1Char(',');
    const int fraction = static_cast<int>(a % 10000);
    // The fraction runs from 0 to 9999. For 123400 it is 3400, giving 12,34; for 123456 it is
    // 3456, giving 12,3456. The padding keeps the zeros that count: 120005 gives 12,0005 and not
    // 12,5.
    if (fraction % 100 == 0)
        text += TwoDigits(fraction / 100);
    else
        text += QString::number(fraction).rightJustified(4, QLatin1Char('0'));
    return text;
}

// Rounded to whole cents, halves away from zero, still in ten-thousandths.
std::int64_t ToCents(std::int64_t tenThousandths) {
    const std::int64_t a = tenThousandths < 0 ? -tenThousandths : tenThousandths;
    // Adding half a cent before the truncating division does the rounding: 12349 becomes 12300 and
    // 12350 becomes 12400. Working on the magnitude makes -12350 become -12400 in the same way.
    const std::int64_t rounded = (a + 50) / 100 * 100;
    return tenThousandths < 0 ? -rounded : rounded;
}

// Joins a series, a dash or a space, a number and sometimes a letter from A to F, as in EVO-250C.
// The letter costs a draw only when it is present.
QString ModelText(Random& rnd) {
    static const char* const series[] = {"TX", "PRO", "EVO", "MAX", "S", "HD", "K", "Serie"};
    // The bound must equal the number of entries in series.
    const char* s = series[rnd.below(8)];
    const bool dash = rnd.perMille(500);
    const int number = rnd.between(10, 9999);
    QString model =
        QString::fromLatin1(s) + QLatin1Char(dash ? '-' : ' ') + QString::number(number);
    if (rnd.perMille(300)) model += QChar(u'A' + rnd.below(6));
    return model;
}

// Builds one live card. Fields that depend on each other are computed from shared values:
// category, supplier, date, cost, stock and threshold. The serial uses no draw, but optional
// fields draw only when they are present, so the number of draws varies; card n cannot be made
// alone, without first making those before it.
recordtype MakeCard(Random& rnd, const Vocabulary& v, std::int64_t serial) {
    recordtype r;
    const Category& category = rnd.pick(v.categories);
    const Supplier& supplier = rnd.pick(v.suppliers);

    // Serial 42 in the category with prefix VIT gives VIT-000042. Serials differ within an
    // archive, so the codes do too, even though prefixes repeat. Past 999999 the number just grows
    // longer.
    r.set(Field::varCodice, category.prefix + QLatin1Char('-') +
                                QString::number(serial).rightJustified(6, QLatin1Char('0')));
    r.set(Field::varTipologia, category.name);
    r.set(Field::varMarca, rnd.pick(v.brands));
    r.set(Field::varModello, ModelText(rnd));
    // When the chance fails, the field stays as the default recordtype has it.
    if (rnd.perMille(600)) r.set(Field::varAccessori, rnd.pick(v.accessories));
    // Drawn from the goods of the category chosen above, so the article fits its code and type.
    const QString& goods = rnd.pick(category.goods);
    QString description = goods + QLatin1Char(' ') + rnd.pick(v.qualities);
    if (rnd.perMille(400)) description += QStringLiteral(", misura %1 mm").arg(rnd.between(2, 120));
    r.set(Field::varDescrizione, description);
    r.set(Field::varFornitore, supplier.name);
    // Each arg() fills the lowest numbered marker still open, so the calls must keep this order.
    // Area code 51 with number 1234567 starts the text as Tel. 051 1234567.
    r.set(Field::varRecapiti, QStringLiteral("Tel. 0%1 %2 - ordini@%3")
                                  .arg(supplier.areaCode)
                                  .arg(rnd.between(1000000, 9999999))
                                  .arg(supplier.mail));
    // Kept in a variable because the document below quotes the same date.
    const QString date = DateText(rnd);
    r.set(Field::varData, date);

    // Most costs are round cents; a few carry four decimals, as the card editor allows.
    std::int64_t cost = std::int64_t(rnd.between(10, 20000)) * 100;
    // The round cost above, from 0,10 to 200,00, has already been drawn and is simply replaced
    // here. The last digit added is 1 to 9 and not 0, so four decimals are certain: 12345 and 7
    // give 123457, written 12,3457.
    if (rnd.perMille(100)) {
        const std::int64_t tenths = rnd.between(1000, 200000);
        cost = tenths * 10 + rnd.between(1, 9);
    }
    // Four decimals survive this, because the last two digits become a nonzero digit and a zero:
    // 123457 turns into 1234570, written 123,4570.
    if (rnd.perMille(100)) cost *= 10; // a few dear items

    // About one card in ten has reached its threshold, a few have gone below zero.
    const int threshold = rnd.between(0, 50);
    // With a threshold of 20 the three cases give -20 to -1, 0 to 20, and 21 to 420. The threshold
    // itself belongs to the second case, so the third is strictly above it. The second chance is
    // drawn only when the first fails, and so applies to the remaining 995 in a thousand.
    int stock;
    if (rnd.perMille(5))
        stock = -rnd.between(1, 20);
    else if (rnd.perMille(95))
        stock = rnd.between(0, threshold);
    else
        stock = threshold + rnd.between(1, 400);

    // The chances are nested: 5% of the cards get 4, then 16% of the other 95%, about 15% of the
    // total, get 10, and the rest get 22.
    const int vat = rnd.perMille(50) ? 4 : rnd.perMille(160) ? 10 : 22;
    // The price is 130 to 250 percent of the cost. A cost of 123457 at 150 percent gives 185185,
    // rounded to 185200, which is 18,52. A dear item times 250 can pass five thousand million, so
    // the product needs 64 bits.
    const std::int64_t price = ToCents(cost * rnd.between(130, 250) / 100);
    // Starts from the rounded price, so the two amounts on the card agree: 185200 with 22 percent
    // is 225944, rounded to 22,59.
    const std::int64_t priceWithVat = ToCents(price * (100 + vat) / 100);

    r.set(Field::varCosto, MoneyText(cost));
    // Follows the sign of the stock: 123457 times -3 is -370371, which becomes -37,04.
    r.set(Field::varValore, MoneyText(ToCents(cost * stock)));
    // Either form takes one draw for its number. An invoice also repeats the year cut from the
    // date, as in 812/2019 del 05/03/2019.
    r.set(Field::varDocumento,
          rnd.perMille(700)
              ? QStringLiteral("Fattura n. %1/%2 del %3")
                    .arg(rnd.between(1, 3000))
                    .arg(date.right(4), date)
              : QStringLiteral("DDT n. %1 del %2").arg(rnd.between(1, 9999)).arg(date));
    r.set(Field::varOrdine, rnd.pick(v.orders));
    r.set(Field::varPrezzo, MoneyText(price));
    r.set(Field::varPercIva, QString::number(vat));
    r.set(Field::varPrezzo_con_Iva, MoneyText(priceWithVat));
    // The shelf takes three draws in one expression, yet their order is fixed: since C++17 each
    // call in such a chain is evaluated before the arguments of the next. Letter, number and level
    // are drawn from left to right.
    r.set(Field::varCollocazione,
          rnd.perMille(850) ? QStringLiteral("Scaffale %1%2, ripiano %3")
                                  .arg(QChar(u'A' + rnd.below(12)))
                                  .arg(rnd.between(1, 40))
                                  .arg(rnd.between(1, 6))
                            : QStringLiteral("Deposito esterno, corsia %1").arg(rnd.between(1, 9)));
    r.set(Field::varGiacenza, QString::number(stock));
    r.set(Field::varSottoscorta, QString::number(threshold));
    if (rnd.perMille(650)) r.set(Field::varNote, rnd.pick(v.notes));
    // The paths are only text on the card; no such file is created. The name uses the lower-case
    // prefix and the unpadded serial, so card VIT-000042 refers to vit42.pdf.
    if (rnd.perMille(60)) {
        const QString code = category.prefix.toLower() + QString::number(serial);
        r.set(Field::varFile01,
              QStringLiteral("C:\\Documenti\\Magazzino\\Schede\\%1.pdf").arg(code));
        r.set(Field::varDesc01, rnd.pick(v.fileDescriptions));
        // Nested in the first attachment, so the second is not filled without it. About 18 cards
        // in a thousand have both.
        if (rnd.perMille(300)) {
            r.set(Field::varFile02,
                  QStringLiteral("C:\\Documenti\\Magazzino\\Foto\\%1.jpg").arg(code));
            r.set(Field::varDesc02, QStringLiteral("Foto dell'articolo"));
        }
    }
    return r;
}

} // namespace

// Looks only at the size and does not open the file, so it costs the same for any archive.
std::int64_t CardsIn(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The division drops a partial record at the end. An empty file gives 0, which stays distinct
    // from the -1 of a failed call.
    return std::int64_t(st.st_size) / archive::kRecordSize;
}

// Slots are filled in order, a block at a time. With a count of 0 the loop does not run and an
// empty file is put in place, which counts as success.
bool MakeArchive(const QString& path, std::int64_t cards, std::uint64_t seed, QString* error) {
    // Returns false so that each failing step can clean up and leave in one statement. The caller
    // may pass a null error.
    const auto fail = [&](const QString& what) {
        if (error) *error = what;
        return false;
    };
    // Lies beside the target, so the rename stays within one file system; rename cannot move a
    // file across two.
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray native = QFile::encodeName(temporary);
    std::FILE* out = std::fopen(native.constData(), "wb");
    if (!out) return fail(QStringLiteral("impossibile creare %1").arg(temporary));

    const Vocabulary vocabulary;
    Random rnd(seed);
    // Made once and copied into each deleted slot.
    const recordtype blank = recordtype::blankCard();
    // Whole blocks of records per write: the file is written at disk speed, not call speed.
    constexpr std::int64_t kBlock = 2048;
    std::vector<recordtype> block;
    // clear() keeps the capacity, so this one allocation serves all the blocks.
    block.reserve(kBlock);
    // There is no step here because the inner loop advances done. For 5000 cards the passes write
    // 2048, 2048 and 904 records.
    for (std::int64_t done = 0; done < cards;) {
        block.clear();
        // A blank slot takes one draw and still uses up its number, so the serial in a live card's
        // code is its position in the file, counted from 1.
        for (; done < cards && std::int64_t(block.size()) < kBlock; ++done) {
            // About one slot in a hundred was deleted and left as the blank card.
            block.push_back(rnd.perMille(10) ? blank : MakeCard(rnd, vocabulary, done + 1));
        }
        // The records go out as they lie in memory. CardsIn divides by kRecordSize, so
        // sizeof(recordtype) has to equal it for the count to come out right.
        if (std::fwrite(block.data(), sizeof(recordtype), block.size(), out) != block.size()) {
            std::fclose(out);
            std::remove(native.constData());
            return fail(QStringLiteral("impossibile scrivere %1").arg(temporary));
        }
    }
    // The last buffered bytes may reach the system only here, so a full disk can first show up at
    // this point. The stream is gone even when the call fails and must not be closed again.
    if (std::fclose(out) != 0) {
        std::remove(native.constData());
        return fail(QStringLiteral("impossibile chiudere %1").arg(temporary));
    }
    // On POSIX systems this replaces an existing archive in one step. Until then the old one is
    // untouched, whatever failed above.
    if (std::rename(native.constData(), QFile::encodeName(path).constData()) != 0) {
        std::remove(native.constData());
        return fail(QStringLiteral("impossibile rinominare %1 in %2").arg(temporary, path));
    }
    return true;
}

} // namespace bench
