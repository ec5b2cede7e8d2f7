#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

namespace archive {

// The 28 fields of a product card, in record order.
enum class Field : int {
    varCodice,
    varTipologia,
    varMarca,
    varModello,
    varAccessori,
    varDescrizione,
    varFornitore,
    varRecapiti,
    varData,
    varCosto,
    varValore,
    varDocumento,
    varOrdine,
    varPrezzo,
    varPercIva,
    varPrezzo_con_Iva,
    varCollocazione,
    varGiacenza,
    varSottoscorta,
    varNote,
    varFile01,
    varFile02,
    varFile03,
    varDesc01,
    varDesc02,
    varDesc03,
    varCartella,
    varCartellaDesc,
};

constexpr int kFieldCount = 28;
constexpr int kRecordSize = 4950;

// How a field's text is read: free text, a whole number, an amount with two decimals.
enum class FieldKind { Text, Whole, Money };

// Everything the program knows of one field, in one table: its place in the record, and
// how the card, the spreadsheets and the search name it. The other tables (the card's tab
// order, the export's column order, the search window's criteria) only list fields in
// their own order and take these facts from here. Texts are UTF-8.
struct FieldInfo {
    Field field;
    const char* name; // "varCodice" ...
    int width;        // characters the field can hold
    int offset;       // of its length byte within the record
    FieldKind kind;
    // What a blank card holds in the field: "0" or "0,00" for a number, empty for a text.
    const char* zero;
    // The card window's box ("txtCodice") and its label ("Codice articolo:"); nullptr for
    // the attachments and the folder, which the card shows in labels of their own.
    const char* box;
    const char* caption;
    // The field's label on the printed card ("Data acquisto:", shorter than the window's
    // where the page has less room); nullptr for a field the printed card leaves out.
    const char* printLabel;
    // The field's column heading in the spreadsheet files ("Data acquisto"), and in the
    // export window's grid where that says it otherwise (nullptr: the same).
    const char* heading;
    const char* gridHeading;
    // The search's command-line option ("marca"); nullptr for a field the search does not
    // look in.
    const char* option;
};

// The layout of every field, in record order (index = static_cast<int>(field)).
const std::array<FieldInfo, kFieldCount>& Fields();
inline const FieldInfo& Info(Field f) {
    return Fields()[static_cast<int>(f)];
}
// The field's text on a blank card, as FieldInfo::zero has it.
QString ZeroText(Field f);

// One archive record: 28 length-prefixed Windows-1252 texts, 4950 bytes, no padding.
class recordtype {
public:
    recordtype(); // every byte zero: every field empty

    // The field's text: the length byte (never more than the width) decoded from
    // Windows-1252. Not trimmed: the readers trim where they show it.
    QString get(Field f) const;
    // The field's stored bytes (length byte capped at the width), undecoded: for the
    // passes over the whole archive, which match on bytes and decode only what they show.
    std::string_view raw(Field f) const {
        const FieldInfo& info = Info(f);
        const int length = bytes_[info.offset] < info.width ? bytes_[info.offset] : info.width;
        return {reinterpret_cast<const char*>(bytes_.data()) + info.offset + 1,
                static_cast<size_t>(length)};
    }

    // Stores a control's text: trimmed of blanks and control characters at both ends,
    // encoded, cut to the field's width. The bytes after the text are zeroed, so a
    // reused slot keeps nothing of the text it held before.
    void set(Field f, const QString& text);
    // The same for a text already as set() would store it: encoded and trimmed (printable
    // ASCII without blanks at its ends is such a text as it stands).
    void setStored(Field f, std::string_view bytes);

    const std::array<std::uint8_t, kRecordSize>& bytes() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }

    // The record Delete writes into a slot.
    static recordtype blankCard();

private:
    std::array<std::uint8_t, kRecordSize> bytes_;
};

// Whether two records hold the same texts, field by field; the bytes past a text (left over
// from a longer one in a file written elsewhere) do not count.
bool SameTexts(const recordtype& a, const recordtype& b);

// Texts of the blank card left by Delete.
inline const QString kBlankCode = QStringLiteral("SCHEDA VUOTA");
inline const QString kBlankNote = QStringLiteral("Scheda disponibile per registrare nuovi dati.");

} // namespace archive
