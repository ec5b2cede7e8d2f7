#include "print/Barcode.h"

#include <zint.h>

#include <algorithm>
#include <memory>

namespace print {

namespace {

// The quiet zones the standards ask for: EAN-13 eleven modules before the symbol and
// seven after it; Code 128 ten on either side.
constexpr int kEanQuietLeft = 11;
constexpr int kEanQuietRight = 7;
constexpr int kCode128Quiet = 10;

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

} // namespace

bool IsEan13(const QString& code) {
    if (code.size() != 13) return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = code[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        if (i < 12) sum += (c.unicode() - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - sum % 10) % 10 == code[12].unicode() - '0';
}

std::optional<Barcode> MakeBarcode(const QString& code) {
    if (code.isEmpty()) return std::nullopt;
    const bool ean = IsEan13(code);

    Symbol symbol(ZBarcode_Create());
    if (!symbol) throw std::bad_alloc();
    symbol->symbology = ean ? BARCODE_EANX : BARCODE_CODE128;
    symbol->input_mode = UNICODE_MODE;
    // The label writes the code itself, and keeps the quiet zones in its own layout.
    symbol->show_hrt = 0;
    symbol->output_options = BARCODE_NO_QUIET_ZONES;

    const QByteArray utf8 = code.toUtf8();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
                        static_cast<int>(utf8.size())) >= ZINT_ERROR)
        return std::nullopt;
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector ||
        symbol->width <= 0)
        return std::nullopt;

    // The vector is drawn at zint's own scale: its width over the symbol's modules gives
    // the size of one module, and the shortest bar the height every bar starts from.
    const zint_vector& vector = *symbol->vector;
    const double unit = double(vector.width) / symbol->width;
    float shortest = 0;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next)
        shortest = shortest == 0 ? r->height : std::min(shortest, r->height);

    Barcode barcode;
    barcode.symbology = ean ? Symbology::Ean13 : Symbology::Code128;
    barcode.modules = symbol->width;
    barcode.quietLeft = ean ? kEanQuietLeft : kCode128Quiet;
    barcode.quietRight = ean ? kEanQuietRight : kCode128Quiet;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next)
        barcode.bars.push_back({r->x / unit, r->width / unit, (r->height - shortest) / unit});
    std::sort(barcode.bars.begin(), barcode.bars.end(),
              [](const Bar& a, const Bar& b) { return a.left < b.left; });
    return barcode;
}

} // namespace print
