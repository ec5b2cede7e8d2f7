#pragma once

#include "archive/Record.h"
#include "print/Printing.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The rules of one product card without any control: its texts, one per record field, in
// the form the card window's boxes show them, how each is tidied, what Save refuses, and
// the two calculations (the stock's value, the price with VAT). The card window binds its
// boxes to it; the import, the stock moves and the command line use it directly, so a card
// is saved by the same rules whichever way it arrives.
namespace card {

class Card {
public:
    // The blank card: every number its zero text, every text empty.
    Card();
    // A stored card: each field trimmed, as the window shows it. No rule runs.
    static Card FromRecord(const archive::recordtype& record);
    // What Delete leaves in a slot, shown as the window shows it.
    static Card Blanked();

    // The record holding these texts (each trimmed and cut to its field by the record).
    archive::recordtype record() const;

    const QString& text(archive::Field field) const {
        return texts_[static_cast<size_t>(field)];
    }
    void setText(archive::Field field, const QString& text) {
        texts_[static_cast<size_t>(field)] = text;
    }
    QString trimmed(archive::Field field) const;

    // Every field as its box's leave rule leaves it: texts cut to their width, amounts with
    // their decimals ("12,5" → "12,50"), whole numbers rounded, a blank number its zero.
    void normalise();
    // Blank numbers get their zero text, stock and threshold become whole, and the price
    // with VAT and the value are worked out again: what a stored card always carries.
    // Only for a card Refusal() lets through.
    void completeForSave();

    // Value = cost × stock, with two decimals; blank boxes count as zero. When either
    // cannot be read, the three boxes go back to zero and the answer is false.
    bool workOutValue();
    // Price with VAT = price × (1 + rate/100), with two decimals. When the price, the rate
    // or the price with VAT cannot be read, the three go back to zero: false.
    bool workOutPriceWithVat();

    // The same card for the user: amounts and quantities compare by value (12,5 and 12,50
    // are one price, an empty number box is zero), texts without the blanks around them.
    bool sameAs(const Card& other) const;
    bool operator==(const Card&) const = default;

private:
    std::array<QString, archive::kFieldCount> texts_;
};

// Why a card cannot be saved: the field to put right and what to tell the user.
struct Refusal {
    archive::Field field;
    QString message;
    bool operator==(const Refusal&) const = default;
};

// What Save refuses before anything is written: a card without a code, or a number box
// whose text the calculations cannot read (it would be stored as zero). The value is not
// looked at: Save works it out again.
std::optional<Refusal> SaveRefusal(const Card& card);
// Only the numbers: what a stock movement refuses to work on.
std::optional<Refusal> NumberRefusal(const Card& card);

// A card as Save writes it: refused as above (also when a number, once tidied, can no
// longer be read), the card left as given; or normalised and completed.
std::optional<Refusal> PrepareForSave(Card& card);

// The refusal of a box whose text is not a number, named by its title ("Costo").
QString BadNumberMessage(const QString& boxTitle);

// The printed card's lines: each label with its field's text as the card holds it.
std::vector<print::LabelledValue> PrintedFields(const Card& card);

// The name of a field's control in the card window: its box, or for the attachments the
// hidden label that holds them ("lblFile01").
QString ControlName(archive::Field field);

} // namespace card

inline const QString kNoCodeMessage =
    QStringLiteral("Attenzione: per salvare la scheda è necessario indicare il codice articolo.");
