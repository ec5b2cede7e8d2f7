#pragma once

#include <QString>

#include <optional>
#include <vector>

// The barcode of a card's code, as bars measured in modules (the narrowest bar's width),
// ready to be drawn at any size. The bars come from libzint; which symbology a code gets
// and how much blank space it needs on either side are decided here.
namespace print {

enum class Symbology { Ean13, Code128 };

// One dark bar: its left edge and width in modules from the symbol's left edge, and how
// far it reaches below the other bars (the guard bars of an EAN-13), in modules.
struct Bar {
    double left = 0;
    double width = 0;
    double descent = 0;
};

struct Barcode {
    Symbology symbology = Symbology::Code128;
    int modules = 0; // width of the symbol, quiet zones not included
    // The blank space a reader needs on either side, in modules.
    int quietLeft = 0;
    int quietRight = 0;
    std::vector<Bar> bars;

    int totalModules() const { return quietLeft + modules + quietRight; }
};

// Thirteen digits whose last is the check digit of the other twelve: a code a till reads
// as a product's EAN-13.
bool IsEan13(const QString& code);

// The barcode of a code: EAN-13 when the code is a valid EAN-13, Code 128 otherwise.
// Nothing when the code is empty or holds a character Code 128 cannot carry (beyond
// ISO 8859-1, such as the euro sign).
std::optional<Barcode> MakeBarcode(const QString& code);

} // namespace print
