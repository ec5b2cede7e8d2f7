#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <string_view>

// Every amount and quantity of a card is a text with a comma as decimal separator and no
// thousands separator. These routines convert and normalise those texts; they hold no
// state and touch no window or file.
namespace archive {

// A text that is not a number where one is needed.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Removes leading and trailing characters whose code is 32 (blank) or less.
QString Trim(const QString& text);

// Text to number: optional blanks, sign, digits, a comma and decimals, an exponent
// ("E" or "e", optional sign, digits), optional blanks. Nothing else may follow.
// A comma alone counts as a number (0). Empty on failure.
std::optional<double> ParseDecimal(const QString& text);
// The same, throwing ConversionError on failure: for the commands' guarded blocks.
double RequireDecimal(const QString& text);
// ParseDecimal and RequireDecimal of a field's stored Windows-1252 bytes, with the same
// results as on their decoded text. The plain forms nearly every field holds ("12",
// "12,50", "-3") are read without decoding, for the passes over the whole archive.
std::optional<double> ParseDecimalBytes(std::string_view bytes);
double RequireDecimalBytes(std::string_view bytes);

// Number to text in the general form: 15 significant digits, trailing zeros dropped,
// comma as decimal separator, exponent form ("1E15", "5E-5", "1,5E20") for magnitudes
// below 0.0001 or with more than 15 digits before the comma.
QString FormatDecimal(double value);

// floor(value * 10^decimals + 0.5) / 10^decimals, product, sum and floor in extended
// precision: halves go up.
double Rounder(const double& value, int decimals);

QString LeftStr(const QString& text, quint16 count);
QString RightStr(const QString& text, quint16 count);

// True when every character is a digit 0-9 (true for the empty text).
bool IsStrANumber(const QString& text);

// Appends ",00" to a text without a comma and "0" to one ending in a comma and one digit.
QString CompleteDecimals(const QString& text);

// The exit rule of a money box: cut to 15 characters, blanks or a non-number give
// "0,00", otherwise the amount rounded to 4 decimals with at least two of them.
QString NormalizeMoneyText(const QString& text);

// The exit rule of a whole-number box of the given width: cut to the width, blanks or a
// non-number give "0", otherwise the number rounded to a whole one.
QString NormalizeWholeText(const QString& text, int width);

// A computed amount (stock value, price with VAT) written with exactly two decimals:
// general form, read back, rounded to 2 decimals, general form again, completed.
QString TwoDecimalText(double value);

// Case folding of the letters A-Z only; accented and other letters stay as they are.
QString AsciiLower(const QString& text);
QString AsciiUpper(const QString& text);

} // namespace archive
