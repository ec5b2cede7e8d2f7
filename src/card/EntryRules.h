#pragma once

#include "archive/Record.h"
#include "ui/Keys.h"

#include <QString>

#include <optional>

// The entry rules of the card's boxes, as functions of text and key, free of any window.
namespace card {

using BoxKind = archive::FieldKind;

// One edit box of the card: its record field, kind, width and label caption, as the field
// table has them.
struct BoxSpec {
    const char* name;
    archive::Field field;
    BoxKind kind;
    int width;
    const char* caption;
};

// The twenty boxes in tab order; Enter moves along this ring, from the last back to the
// first.
constexpr int kBoxCount = 20;
const BoxSpec& Box(int index);
int NextBox(int index);

// The name of a box in a message: its caption without the closing colon ("Costo").
QString BoxTitle(int index);

// No box keeps more characters than its field stores: the first `width` are kept.
QString CapLength(const QString& text, int width);

// The key filter of a numeric box for a key other than Enter. Backspace, Delete, Left
// and Right act normally; otherwise only a digit (or the comma in a money box, which the
// keypad's decimal key also types there) may be typed and any other key is discarded (key and
// character set to zero). Returns true when the box must be emptied before the key takes effect:
// its text, not blank, has grown past 15 characters.
bool NumericKeyDown(BoxKind kind, ui::Key& key, QChar& keyChar, const QString& text);

// The text a box is left with when the focus leaves it.
QString ExitText(BoxKind kind, int width, const QString& text);

// Why an attachment's text is no attachment, or nothing when it is one: a path of this
// computer (with or without "file:"), or a web address with http or https. Any other
// scheme ("javascript:", "smb://…", a desktop launcher behind a link) would have the
// desktop run or fetch something the user never chose as a file of the card. The
// attachments dialog and the import both ask it.
std::optional<QString> AttachmentRefusal(const QString& text);

} // namespace card
