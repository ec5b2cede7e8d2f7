#include "card/Card.h"

#include "archive/Numbers.h"
#include "card/EntryRules.h"

#include <stdexcept>
#include <utility>

namespace card {

using archive::Field;

namespace {

// The printed card's lines, top to bottom: the window's tab order without the threshold;
// the attachments and the slot number are not printed either.
constexpr Field kPrintOrder[] = {
    Field::varCodice,         Field::varTipologia,    Field::varMarca,     Field::varModello,
    Field::varDescrizione,    Field::varAccessori,    Field::varFornitore, Field::varRecapiti,
    Field::varData,           Field::varDocumento,    Field::varOrdine,    Field::varGiacenza,
    Field::varCosto,          Field::varValore,       Field::varPrezzo,    Field::varPercIva,
    Field::varPrezzo_con_Iva, Field::varCollocazione, Field::varNote,
};

} // namespace

Card::Card() {
    for (const archive::FieldInfo& f : archive::Fields())
        texts_[static_cast<size_t>(f.field)] = archive::ZeroText(f.field);
}

Card Card::FromRecord(const archive::recordtype& record) {
    Card card;
    for (const archive::FieldInfo& f : archive::Fields())
        card.setText(f.field, archive::Trim(record.get(f.field)));
    return card;
}

Card Card::Blanked() {
    Card card;
    card.setText(Field::varCodice, archive::kBlankCode);
    card.setText(Field::varNote, archive::kBlankNote);
    return card;
}

archive::recordtype Card::record() const {
    archive::recordtype record;
    for (const archive::FieldInfo& f : archive::Fields())
        record.set(f.field, text(f.field));
    return record;
}

QString Card::trimmed(Field field) const {
    return archive::Trim(text(field));
}

void Card::normalise() {
    for (const archive::FieldInfo& f : archive::Fields())
        setText(f.field, ExitText(f.kind, f.width, text(f.field)));
}

namespace {

std::optional<double> NumberOf(const QString& text) {
    const QString t = archive::Trim(text);
    return t.isEmpty() ? std::optional<double>(0) : archive::ParseDecimal(t);
}

} // namespace

void Card::completeForSave() {
    for (const archive::FieldInfo& f : archive::Fields())
        if (f.kind != archive::FieldKind::Text && trimmed(f.field).isEmpty())
            setText(f.field, archive::ZeroText(f.field));
    // A pasted quantity may still stand as typed when the box was never left.
    for (Field f : {Field::varGiacenza, Field::varSottoscorta})
        setText(f, archive::FormatDecimal(archive::Rounder(archive::RequireDecimal(text(f)), 0)));
    // A stored card always carries a price with VAT and a value worked out from it.
    workOutPriceWithVat();
    workOutValue();
}

namespace {

// A calculation's boxes: the blank ones get their zero text; when a number the calculation
// reads cannot be read, all of them go back to zero.
bool Settle(Card& card, std::initializer_list<Field> boxes, bool readable) {
    for (Field f : boxes)
        if (!readable || card.trimmed(f).isEmpty()) card.setText(f, archive::ZeroText(f));
    return readable;
}

} // namespace

bool Card::workOutValue() {
    const std::optional<double> cost = NumberOf(text(Field::varCosto));
    const std::optional<double> stock = NumberOf(text(Field::varGiacenza));
    if (!Settle(*this, {Field::varCosto, Field::varGiacenza, Field::varValore}, cost && stock))
        return false;
    setText(Field::varValore, archive::TwoDecimalText(*cost * *stock));
    return true;
}

bool Card::workOutPriceWithVat() {
    const std::optional<double> price = NumberOf(text(Field::varPrezzo));
    const std::optional<double> rate = NumberOf(text(Field::varPercIva));
    // Replaced at once, but a price with VAT that is not an amount is a sign that the
    // prices were mistyped.
    const std::optional<double> withVat = NumberOf(text(Field::varPrezzo_con_Iva));
    if (!Settle(*this, {Field::varPrezzo, Field::varPercIva, Field::varPrezzo_con_Iva},
                price && rate && withVat))
        return false;
    setText(Field::varPrezzo_con_Iva, archive::TwoDecimalText(*price + *price * *rate / 100));
    return true;
}

bool Card::sameAs(const Card& other) const {
    for (const archive::FieldInfo& f : archive::Fields()) {
        const QString now = trimmed(f.field);
        const QString was = other.trimmed(f.field);
        if (now == was) continue;
        if (f.kind == archive::FieldKind::Text) return false;
        const std::optional<double> a = NumberOf(now), b = NumberOf(was);
        if (!a || !b || *a != *b) return false;
    }
    return true;
}

std::optional<Refusal> SaveRefusal(const Card& card) {
    if (card.trimmed(Field::varCodice).isEmpty()) return Refusal{Field::varCodice, kNoCodeMessage};
    return NumberRefusal(card);
}

std::optional<Refusal> NumberRefusal(const Card& card) {
    // In tab order, so the first box the user meets is the one named.
    for (int i = 0; i < kBoxCount; ++i) {
        const BoxSpec& box = Box(i);
        if (box.kind == archive::FieldKind::Text || box.field == Field::varValore) continue;
        if (!NumberOf(card.text(box.field))) return Refusal{box.field, BadNumberMessage(BoxTitle(i))};
    }
    return std::nullopt;
}

std::optional<Refusal> PrepareForSave(Card& card) {
    if (std::optional<Refusal> refused = SaveRefusal(card)) return refused;
    Card tidied = card;
    tidied.normalise();
    // A number the leave rule writes back in a form it cannot read ("1e20" as "1E20,00")
    // would be zeroed by the calculations: the card is refused as it was given.
    if (std::optional<Refusal> refused = NumberRefusal(tidied)) return refused;
    tidied.completeForSave();
    card = std::move(tidied);
    return std::nullopt;
}

QString BadNumberMessage(const QString& boxTitle) {
    return QStringLiteral("Il valore del campo %1 non è un numero valido.").arg(boxTitle);
}

std::vector<print::LabelledValue> PrintedFields(const Card& card) {
    std::vector<print::LabelledValue> fields;
    for (Field field : kPrintOrder) {
        const char* label = archive::Info(field).printLabel;
        if (!label) throw std::logic_error("a field without a printed label in the print order");
        fields.push_back({QString::fromUtf8(label), card.text(field)});
    }
    return fields;
}

QString ControlName(Field field) {
    const archive::FieldInfo& f = archive::Info(field);
    if (f.box) return QString::fromUtf8(f.box);
    return QStringLiteral("lbl") + QString::fromUtf8(f.name).mid(3);
}

} // namespace card
