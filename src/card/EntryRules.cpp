#include "card/EntryRules.h"

#include "archive/Numbers.h"

#include <array>
#include <stdexcept>

namespace card {

using archive::Field;

namespace {

// A numeric box is emptied by the next key press once its text has grown past this, also
// the VAT box whose field holds only two characters.
constexpr int kNumericKeyLimit = 15;

constexpr std::array<BoxSpec, kBoxCount> kBoxes{{
    {"txtCodice", Field::varCodice, BoxKind::Text, 30, "Codice articolo:"},
    {"txtTipologia", Field::varTipologia, BoxKind::Text, 250, "Tipologia:"},
    {"txtMarca", Field::varMarca, BoxKind::Text, 250, "Marca:"},
    {"txtModello", Field::varModello, BoxKind::Text, 250, "Modello:"},
    {"txtDescrizione", Field::varDescrizione, BoxKind::Text, 250, "Descrizione:"},
    {"txtAccessori", Field::varAccessori, BoxKind::Text, 250, "Accessori:"},
    {"txtFornitore", Field::varFornitore, BoxKind::Text, 250, "Fornitore:"},
    {"txtRecapiti", Field::varRecapiti, BoxKind::Text, 250, "Recapiti:"},
    {"txtData", Field::varData, BoxKind::Text, 50, "Data di acquisto:"},
    {"txtDocumento", Field::varDocumento, BoxKind::Text, 250, "Estremi documento di acquisto:"},
    {"txtOrdine", Field::varOrdine, BoxKind::Text, 250, "Modalità di ordine merce:"},
    {"txtGiacenza", Field::varGiacenza, BoxKind::Whole, 15, "Giacenza:"},
    {"txtSottoscorta", Field::varSottoscorta, BoxKind::Whole, 15, "Avviso sottoscorta n."},
    {"txtCosto", Field::varCosto, BoxKind::Money, 15, "Costo:"},
    {"txtValore", Field::varValore, BoxKind::Money, 15, "Valore (costo x giacenza):"},
    {"txtPrezzo", Field::varPrezzo, BoxKind::Money, 15, "Prezzo senza IVA:"},
    {"txtPercIva", Field::varPercIva, BoxKind::Whole, 2, "Perc. IVA:"},
    {"txtPrezzo_con_Iva", Field::varPrezzo_con_Iva, BoxKind::Money, 15, "Prezzo con IVA:"},
    {"txtCollocazione", Field::varCollocazione, BoxKind::Text, 250, "Collocazione in magazzino:"},
    {"txtNote", Field::varNote, BoxKind::Text, 250, "Note:"},
}};

} // namespace

const BoxSpec& Box(int index) {
    return kBoxes.at(static_cast<size_t>(index));
}

int NextBox(int index) {
    return (index + 1) % kBoxCount;
}

QString BoxTitle(int index) {
    QString caption = QString::fromUtf8(Box(index).caption);
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption;
}

QString ZeroText(BoxKind kind) {
    switch (kind) {
    case BoxKind::Money:
        return QStringLiteral("0,00");
    case BoxKind::Whole:
        return QStringLiteral("0");
    case BoxKind::Text:
        break;
    }
    return {};
}

QString CapLength(const QString& text, int width) {
    return text.size() > width ? archive::LeftStr(text, static_cast<quint16>(width)) : text;
}

bool NumericKeyDown(BoxKind kind, ui::Key& key, QChar& keyChar, const QString& text) {
    using namespace ui::keys;
    if (key == Backspace || key == Delete || key == Left || key == Right) return false;
    // Italian keypads and many scanners send the keypad's decimal key for the comma;
    // the main keyboard's point stays refused.
    if (key == Decimal && kind == BoxKind::Money) keyChar = QLatin1Char(',');

    const bool digit = keyChar >= QLatin1Char('0') && keyChar <= QLatin1Char('9');
    const bool comma = kind == BoxKind::Money && keyChar == QLatin1Char(',');
    if (!digit && !comma) {
        key = 0;
        keyChar = QChar();
    }
    return !archive::Trim(text).isEmpty() && text.size() > kNumericKeyLimit;
}

QString ExitText(BoxKind kind, int width, const QString& text) {
    switch (kind) {
    case BoxKind::Text:
        return CapLength(text, width);
    case BoxKind::Money:
        return archive::NormalizeMoneyText(text);
    case BoxKind::Whole:
        return archive::NormalizeWholeText(text, width);
    }
    return text;
}

} // namespace card
