/*
 * Turns a command's words into option texts, stopping at the first fault with a message for the
 * user. ParseOptions stores texts unjudged under names without their dashes; day() and WholeOption
 * check one text each when asked. TakePdfOption reports only a missing file and passes other words
 * on in order.
 */
#include "cli/Options.h"

#include "archive/Days.h"

#include <QRegularExpression>

namespace cli {

std::optional<QString> Options::value(const QString& name) const {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

// An absent day and a bad one both return nothing: only dayError, left untouched otherwise, tells
// them apart.
std::optional<QDate> Options::day(const QString& name, QString& dayError) const {
    const std::optional<QString> text = value(name);
    if (!text) return std::nullopt;
    const std::optional<QDate> parsed = archive::ParseDay(*text);
    if (!parsed)
        dayError = QStringLiteral("La data di --%1 deve essere nella forma GG/MM/AAAA: \"%2\".")
                       .arg(name, *text);
    return parsed;
}

Options ParseOptions(const QStringList& args, const QStringList& known) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString text;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            text = name.mid(eq + 1);
            name = name.left(eq);
        } else if (i + 1 < args.size()) {
            // The next word is the value whatever it looks like: in "--a --b", "--b" becomes the
            // text of a.
            text = args[++i];
        } else if (known.contains(name.mid(2))) {
            o.error = QStringLiteral("L'opzione %1 richiede un testo.").arg(name);
            return o;
        }
        // Checked after the value is split off, so "--x=5" is reported as "--x".
        if (!name.startsWith(QLatin1String("--")) || !known.contains(name.mid(2))) {
            o.error = QStringLiteral("Opzione sconosciuta: \"%1\".").arg(name);
            return o;
        }
        // A repeated option keeps its last text.
        o.values[name.mid(2)] = text;
    }
    return o;
}

std::optional<int> WholeOption(const QString& text, int least) {
    // Nine digits at most keep toInt in range: 999999999 fits a 32-bit int. Signs are refused.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int n = text.toInt();
    if (n < least) return std::nullopt;
    return n;
}

PdfArgument TakePdfOption(const QStringList& args) {
    PdfArgument a;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pdf")) {
            if (i + 1 >= args.size()) {
                a.error = QStringLiteral("L'opzione --pdf richiede il nome del file.");
                return a;
            }
            a.file = args[++i];
        } else if (args[i].startsWith(QLatin1String("--pdf="))) {
            a.file = args[i].mid(6);
        } else {
            a.rest << args[i];
        }
    }
    return a;
}

} // namespace cli
