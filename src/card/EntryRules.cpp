#include "card/EntryRules.h"

#include "archive/Numbers.h"

#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <stdexcept>

namespace card {

using archive::Field;

namespace {

// A numeric box is emptied by the next key press once its text has grown past this, also
// the VAT box whose field holds only two characters.
constexpr int kNumericKeyLimit = 15;

// The boxes in tab order. What each box is (its field's kind, width and caption) comes from
// the field table.
constexpr std::array<Field, kBoxCount> kTabOrder{
    Field::varCodice,      Field::varTipologia,      Field::varMarca,        Field::varModello,
    Field::varDescrizione, Field::varAccessori,      Field::varFornitore,    Field::varRecapiti,
    Field::varData,        Field::varDocumento,      Field::varOrdine,       Field::varGiacenza,
    Field::varSottoscorta, Field::varCosto,          Field::varValore,       Field::varPrezzo,
    Field::varPercIva,     Field::varPrezzo_con_Iva, Field::varCollocazione, Field::varNote,
};

const std::array<BoxSpec, kBoxCount>& Boxes() {
    static const std::array<BoxSpec, kBoxCount> boxes = [] {
        std::array<BoxSpec, kBoxCount> out{};
        for (size_t i = 0; i < kBoxCount; ++i) {
            const archive::FieldInfo& f = archive::Info(kTabOrder[i]);
            if (!f.box) throw std::logic_error("a field without a box in the card's tab order");
            out[i] = {f.box, f.field, f.kind, f.width, f.caption};
        }
        return out;
    }();
    return boxes;
}

} // namespace

const BoxSpec& Box(int index) {
    return Boxes().at(static_cast<size_t>(index));
}

int NextBox(int index) {
    return (index + 1) % kBoxCount;
}

QString BoxTitle(int index) {
    QString caption = QString::fromUtf8(Box(index).caption);
    if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
    return caption;
}

QString CapLength(const QString& text, int width) {
    return text.size() > width ? archive::LeftStr(text, static_cast<quint16>(width)) : text;
}

bool NumericKeyDown(BoxKind kind, ui::Key& key, QChar& keyChar, const QString& text) {
    using namespace ui::keys;
    if (key == Backspace || key == Delete || key == Left || key == Right) return false;
    // Italian keypads and many scanners send the keypad's decimal key for the comma;
    // the main keyboard's point stays refused.
    if (key == Decimal && kind == BoxKind::Money) keyChar = QLatin1Char(',');

    const bool digit = keyChar >= QLatin1Char('0') && keyChar <= QLatin1Char('9');
    const bool comma = kind == BoxKind::Money && keyChar == QLatin1Char(',');
    if (!digit && !comma) {
        key = 0;
        keyChar = QChar();
    }
    return !archive::Trim(text).isEmpty() && text.size() > kNumericKeyLimit;
}

QString ExitText(BoxKind kind, int width, const QString& text) {
    switch (kind) {
    case BoxKind::Text:
        return CapLength(text, width);
    case BoxKind::Money:
        return archive::NormalizeMoneyText(text);
    case BoxKind::Whole:
        return archive::NormalizeWholeText(text, width);
    }
    return text;
}

std::optional<QString> AttachmentRefusal(const QString& text) {
    const QString target = archive::Trim(text);
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(target);
    // A single letter before the colon is a drive ("C:\\Documenti"), not a scheme.
    if (!m.hasMatch() || m.capturedLength(1) == 1) return std::nullopt;
    const QString name = m.captured(1).toLower();
    if (name == QLatin1String("http") || name == QLatin1String("https")) return std::nullopt;
    if (name == QLatin1String("file")) {
        const QUrl url(target);
        const QString host = url.host().toLower();
        if (url.isValid() && (host.isEmpty() || host == QLatin1String("localhost")))
            return std::nullopt;
    }
    return QStringLiteral("L'allegato \"%1\" non è un file di questo computer né un indirizzo "
                          "web che inizia con http:// o https://: il programma non lo allega e "
                          "non lo apre.")
        .arg(target.left(60));
}

} // namespace card
