/*
 * Holds the constant table that gives each field its place in the 4950-byte record, and moves
 * texts in and out of a record by it. Info() finds a row by using the field's number as index, so
 * the order of the rows matters as much as their offsets; checks run at compile time stop the
 * build when a row breaks the layout, lacks a name or has the wrong blank text. Writing goes from
 * set(), which trims and encodes, to setStored(), which cuts, sets the length byte and clears the
 * rest. get() decodes what is stored there, while SameTexts() compares the undecoded bytes.
 */
#include "archive/Record.h"

#include "archive/Cp1252.h"
#include "archive/Numbers.h"

#include <algorithm>
#include <cstring>

namespace archive {

namespace {

// Each field's layout, kind and blank text, then its box, caption and printed label, then
// its heading, grid heading and search option. Widths and offsets are written out rather
// than computed so that the table reads as the file layout it is; the checks below keep the
// two honest.
// clang-format off
constexpr std::array<FieldInfo, kFieldCount> kFields = {{
    {Field::varCodice, "varCodice", 30, 0, FieldKind::Text, "",
     "txtCodice", "Codice articolo:", "Codice articolo:",
     "Codice articolo", nullptr, "codice"},
    {Field::varTipologia, "varTipologia", 250, 31, FieldKind::Text, "",
     "txtTipologia", "Tipologia:", "Tipologia:",
     "Tipologia", nullptr, "tipologia"},
    {Field::varMarca, "varMarca", 250, 282, FieldKind::Text, "",
     "txtMarca", "Marca:", "Marca:",
     "Marca", nullptr, "marca"},
    {Field::varModello, "varModello", 250, 533, FieldKind::Text, "",
     "txtModello", "Modello:", "Modello:",
     "Modello", nullptr, "modello"},
    {Field::varAccessori, "varAccessori", 250, 784, FieldKind::Text, "",
     "txtAccessori", "Accessori:", "Accessori:",
     "Accessori", nullptr, "accessori"},
    {Field::varDescrizione, "varDescrizione", 250, 1035, FieldKind::Text, "",
     "txtDescrizione", "Descrizione:", "Descrizione:",
     "Descrizione", nullptr, "descrizione"},
    {Field::varFornitore, "varFornitore", 250, 1286, FieldKind::Text, "",
     "txtFornitore", "Fornitore:", "Fornitore:",
     "Fornitore", nullptr, "fornitore"},
    {Field::varRecapiti, "varRecapiti", 250, 1537, FieldKind::Text, "",
     "txtRecapiti", "Recapiti:", "Recapiti:",
     "Recapiti", nullptr, nullptr},
    {Field::varData, "varData", 50, 1788, FieldKind::Text, "",
     "txtData", "Data di acquisto:", "Data acquisto:",
     "Data acquisto", nullptr, nullptr},
    {Field::varCosto, "varCosto", 15, 1839, FieldKind::Money, "0,00",
     "txtCosto", "Costo:", "Costo:",
     "Costo", nullptr, nullptr},
    {Field::varValore, "varValore", 15, 1855, FieldKind::Money, "0,00",
     "txtValore", "Valore (costo x giacenza):", "Valore (costo x giacenza):",
     "Valore", nullptr, nullptr},
    {Field::varDocumento, "varDocumento", 250, 1871, FieldKind::Text, "",
     "txtDocumento", "Estremi documento di acquisto:", "Documento acquisto:",
     "Estremi documento acquisto", "Estremi documento di acquisto", "documento"},
    {Field::varOrdine, "varOrdine", 250, 2122, FieldKind::Text, "",
     "txtOrdine", "Modalità di ordine merce:", "Modalità ordine merce:",
     "Modalità ordine merce", nullptr, nullptr},
    {Field::varPrezzo, "varPrezzo", 15, 2373, FieldKind::Money, "0,00",
     "txtPrezzo", "Prezzo senza IVA:", "Prezzo senza IVA:",
     "Prezzo senza IVA", nullptr, nullptr},
    {Field::varPercIva, "varPercIva", 2, 2389, FieldKind::Whole, "0",
     "txtPercIva", "Perc. IVA:", "Perc. IVA:",
     "Perc. IVA", nullptr, nullptr},
    {Field::varPrezzo_con_Iva, "varPrezzo_con_Iva", 15, 2392, FieldKind::Money, "0,00",
     "txtPrezzo_con_Iva", "Prezzo con IVA:", "Prezzo con IVA:",
     "Prezzo con IVA", nullptr, nullptr},
    {Field::varCollocazione, "varCollocazione", 250, 2408, FieldKind::Text, "",
     "txtCollocazione", "Collocazione in magazzino:", "Collocazione in magazzino:",
     "Collocazione in magazzino", nullptr, "collocazione"},
    {Field::varGiacenza, "varGiacenza", 15, 2659, FieldKind::Whole, "0",
     "txtGiacenza", "Giacenza:", "Giacenza:",
     "Giacenza", nullptr, nullptr},
    {Field::varSottoscorta, "varSottoscorta", 15, 2675, FieldKind::Whole, "0",
     "txtSottoscorta", "Avviso sottoscorta n.", nullptr,
     "Avviso sottoscorta", nullptr, nullptr},
    {Field::varNote, "varNote", 250, 2691, FieldKind::Text, "",
     "txtNote", "Note:", "Note:",
     "Note", nullptr, "note"},
    {Field::varFile01, "varFile01", 250, 2942, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Allegato 1", nullptr, nullptr},
    {Field::varFile02, "varFile02", 250, 3193, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Allegato 2", nullptr, nullptr},
    {Field::varFile03, "varFile03", 250, 3444, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Allegato 3", nullptr, nullptr},
    {Field::varDesc01, "varDesc01", 250, 3695, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Descrizione allegato 1", nullptr, nullptr},
    {Field::varDesc02, "varDesc02", 250, 3946, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Descrizione allegato 2", nullptr, nullptr},
    {Field::varDesc03, "varDesc03", 250, 4197, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Descrizione allegato 3", nullptr, nullptr},
    {Field::varCartella, "varCartella", 250, 4448, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Cartella", nullptr, nullptr},
    {Field::varCartellaDesc, "varCartellaDesc", 250, 4699, FieldKind::Text, "",
     nullptr, nullptr, nullptr,
     "Descrizione cartella", nullptr, nullptr},
}};
// clang-format on

constexpr bool LayoutIsPacked() {
    int offset = 0;
    for (int i = 0; i < kFieldCount; ++i) {
        // Offsets must add up from the widths, one length byte each: varCodice is 30 wide at 0, so
        // varTipologia must start at 31. A row left out at the end would be zero-filled, carry
        // field 0 and fail here too.
        if (static_cast<int>(kFields[i].field) != i || kFields[i].offset != offset) return false;
        // The length is stored in a single byte, so a width above 255 could not be recorded.
        if (kFields[i].width < 0 || kFields[i].width > 255) return false;
        offset += kFields[i].width + 1;
    }
    // The last field starts at 4699 and takes 250 + 1 bytes, which ends exactly at 4950.
    return offset == kRecordSize;
}
static_assert(LayoutIsPacked(), "fields must follow each other without gaps and fill the record");

constexpr bool NamesAreComplete() {
    for (const FieldInfo& f : kFields) {
        // Every field has a column in the spreadsheets; a box always has its label.
        if (!f.heading || (f.box != nullptr) != (f.caption != nullptr)) return false;
        // Only text is searched.
        if (f.option && f.kind != FieldKind::Text) return false;
        // The printed card shows what the window's boxes show, so only a field with a box.
        if (f.printLabel && !f.box) return false;
    }
    return true;
}
static_assert(NamesAreComplete(), "every field needs a heading, every box a caption");

// Usable at compile time, where strcmp is not. The loop stops at the first difference or at the
// end of `a`; if `b` ends first, its closing zero differs from `a`'s character, so neither text is
// read past its end. For "0" and "0,00" it stops with a zero byte against a comma: not the same.
constexpr bool SameText(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// A blank number must read as zero by the rules of its kind, a blank text is empty.
constexpr bool ZerosFitTheirKinds() {
    for (const FieldInfo& f : kFields) {
        const char* expected = f.kind == FieldKind::Money   ? "0,00"
                               : f.kind == FieldKind::Whole ? "0"
                                                            : "";
        // The null test comes first because SameText reads through the pointer at once.
        if (!f.zero || !SameText(f.zero, expected)) return false;
    }
    return true;
}
static_assert(ZerosFitTheirKinds(), "a field's blank text must be the zero of its kind");

} // namespace

const std::array<FieldInfo, kFieldCount>& Fields() {
    return kFields;
}

QString ZeroText(Field f) {
    // Latin-1 is enough here, since the check above admits only "", "0" and "0,00". Captions and
    // headings are UTF-8 and may hold accented letters, so they can't be converted this way.
    return QString::fromLatin1(Info(f).zero);
}

// The array has no initial value of its own; zeroing it makes every length byte 0. Number fields
// are then empty texts, not the "0" or "0,00" that blankCard() gives them.
recordtype::recordtype() {
    bytes_.fill(0);
}

QString recordtype::get(Field f) const {
    const FieldInfo& info = Info(f);
    // A damaged file may claim more than the field holds: never read into the next field.
    const int length = std::min<int>(bytes_[info.offset], info.width);
    // The text starts one past the length byte. With a length byte of 200 in varPercIva, 2 wide at
    // 2389, only bytes 2390 and 2391 are read; 2392 is already the length byte of
    // varPrezzo_con_Iva.
    return DecodeCp1252(reinterpret_cast<const char*>(bytes_.data()) + info.offset + 1, length);
}

void recordtype::set(Field f, const QString& text) {
    // Trimming comes before the cut to the width, so blanks in front don't use up room. A cut that
    // falls just after an inner blank leaves that blank at the end of the stored text.
    const QByteArray encoded = EncodeCp1252(Trim(text));
    setStored(f, std::string_view(encoded.constData(), size_t(encoded.size())));
}

void recordtype::setStored(Field f, std::string_view bytes) {
    const FieldInfo& info = Info(f);
    // The smaller size is taken before narrowing to int, so a very long input can't wrap round.
    // The result is at most the width, hence at most 255, and fits the length byte.
    const int length = static_cast<int>(std::min<size_t>(bytes.size(), size_t(info.width)));
    std::uint8_t* field = bytes_.data() + info.offset;
    field[0] = static_cast<std::uint8_t>(length);
    // `bytes` must not overlap this field, as a raw() view of the same field in the same record
    // would: memcpy needs separate areas.
    std::memcpy(field + 1, bytes.data(), size_t(length));
    // Zero the rest so that a slot reused for a shorter text keeps nothing of the old one.
    std::memset(field + 1 + length, 0, size_t(info.width - length));
}

recordtype recordtype::blankCard() {
    recordtype r;
    for (const FieldInfo& f : kFields)
        r.set(f.field, ZeroText(f.field));
    // These two come after the loop, which has just set both fields to their empty zero text.
    r.set(Field::varCodice, kBlankCode);
    r.set(Field::varNote, kBlankNote);
    return r;
}

bool SameTexts(const recordtype& a, const recordtype& b) {
    for (const FieldInfo& f : Fields())
        if (a.raw(f.field) != b.raw(f.field)) return false;
    return true;
}

} // namespace archive
