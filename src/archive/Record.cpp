#include "archive/Record.h"

#include "archive/Cp1252.h"
#include "archive/Numbers.h"

#include <algorithm>
#include <cstring>

namespace archive {

namespace {

// Widths and offsets are written out rather than computed so that the table reads as the
// file layout it is; the checks below keep the two honest.
constexpr std::array<FieldInfo, kFieldCount> kFields = {{
    {Field::varCodice, "varCodice", 30, 0},
    {Field::varTipologia, "varTipologia", 250, 31},
    {Field::varMarca, "varMarca", 250, 282},
    {Field::varModello, "varModello", 250, 533},
    {Field::varAccessori, "varAccessori", 250, 784},
    {Field::varDescrizione, "varDescrizione", 250, 1035},
    {Field::varFornitore, "varFornitore", 250, 1286},
    {Field::varRecapiti, "varRecapiti", 250, 1537},
    {Field::varData, "varData", 50, 1788},
    {Field::varCosto, "varCosto", 15, 1839},
    {Field::varValore, "varValore", 15, 1855},
    {Field::varDocumento, "varDocumento", 250, 1871},
    {Field::varOrdine, "varOrdine", 250, 2122},
    {Field::varPrezzo, "varPrezzo", 15, 2373},
    {Field::varPercIva, "varPercIva", 2, 2389},
    {Field::varPrezzo_con_Iva, "varPrezzo_con_Iva", 15, 2392},
    {Field::varCollocazione, "varCollocazione", 250, 2408},
    {Field::varGiacenza, "varGiacenza", 15, 2659},
    {Field::varSottoscorta, "varSottoscorta", 15, 2675},
    {Field::varNote, "varNote", 250, 2691},
    {Field::varFile01, "varFile01", 250, 2942},
    {Field::varFile02, "varFile02", 250, 3193},
    {Field::varFile03, "varFile03", 250, 3444},
    {Field::varDesc01, "varDesc01", 250, 3695},
    {Field::varDesc02, "varDesc02", 250, 3946},
    {Field::varDesc03, "varDesc03", 250, 4197},
    {Field::varCartella, "varCartella", 250, 4448},
    {Field::varCartellaDesc, "varCartellaDesc", 250, 4699},
}};

constexpr bool LayoutIsPacked() {
    int offset = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        if (static_cast<int>(kFields[i].field) != i || kFields[i].offset != offset) return false;
        if (kFields[i].width < 0 || kFields[i].width > 255) return false;
        offset += kFields[i].width + 1;
    }
    return offset == kRecordSize;
}
static_assert(LayoutIsPacked(), "fields must follow each other without gaps and fill the record");

} // namespace

const std::array<FieldInfo, kFieldCount>& Fields() {
    return kFields;
}

recordtype::recordtype() {
    bytes_.fill(0);
}

QString recordtype::get(Field f) const {
    const FieldInfo& info = Info(f);
    // A damaged file may claim more than the field holds: never read into the next field.
    const int length = std::min<int>(bytes_[info.offset], info.width);
    return DecodeCp1252(reinterpret_cast<const char*>(bytes_.data()) + info.offset + 1, length);
}

void recordtype::set(Field f, const QString& text) {
    const FieldInfo& info = Info(f);
    QByteArray encoded = EncodeCp1252(Trim(text));
    const int length = std::min<int>(encoded.size(), info.width);
    std::uint8_t* field = bytes_.data() + info.offset;
    field[0] = static_cast<std::uint8_t>(length);
    std::memcpy(field + 1, encoded.constData(), length);
    // Zero the rest so that a slot reused for a shorter text keeps nothing of the old one.
    std::memset(field + 1 + length, 0, info.width - length);
}

recordtype recordtype::blankCard() {
    recordtype r;
    r.set(Field::varCodice, kBlankCode);
    for (Field f : {Field::varCosto, Field::varValore, Field::varPrezzo, Field::varPrezzo_con_Iva})
        r.set(f, QStringLiteral("0,00"));
    for (Field f : {Field::varPercIva, Field::varGiacenza, Field::varSottoscorta})
        r.set(f, QStringLiteral("0"));
    r.set(Field::varNote, kBlankNote);
    return r;
}

} // namespace archive
