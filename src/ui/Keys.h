#pragma once

#include <QChar>

namespace ui {

// Key codes as the entry rules use them: the Windows virtual-key numbers. The view maps
// its toolkit's keys onto these.
using Key = quint16;

namespace keys {
constexpr Key None = 0;
constexpr Key Backspace = 8;
constexpr Key Tab = 9;
constexpr Key Enter = 13;
constexpr Key Escape = 27;
constexpr Key Space = 32;
constexpr Key PageUp = 33;
constexpr Key PageDown = 34;
constexpr Key End = 35;
constexpr Key Home = 36;
constexpr Key Left = 37;
constexpr Key Up = 38;
constexpr Key Right = 39;
constexpr Key Down = 40;
constexpr Key Insert = 45;
constexpr Key Delete = 46;
// The decimal key of the numeric keypad, whatever character the keyboard layout gives it.
constexpr Key Decimal = 110;
constexpr Key F1 = 112;
} // namespace keys

} // namespace ui
