/*
 * Takes a print from the user's answers to finished pages: the dialogue functions settle a number
 * of copies, PrintCopies opens and closes one job for each, and the drawing functions fill the
 * pages through the callback it is given. DrawCard and DrawList neither begin nor end a document,
 * so they need one already open. Both derive their vertical spacing from the height of the title
 * font, measured before any smaller font is set.
 */
#include "print/Printing.h"

#include "archive/Days.h"
#include "archive/Numbers.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace print {

using ui::FontStyle;
using ui::RectF;

namespace {

// The list margins and the space kept free at the foot of every page, in dots.
constexpr double kListMargin = 200;
constexpr double kFootSpace = 200;

} // namespace

int CopiesFromText(const QString& text) {
    if (archive::Trim(text).isEmpty() || !archive::IsStrANumber(text)) return 1;
    bool ok = false;
    const int copies = text.toInt(&ok);
    // Digits alone can still overflow an int: "99999999999" makes toInt fail and gives 1, while
    // "0" comes back as 0, which ChooseCopies treats as nothing to print.
    return ok ? copies : 1;
}

std::optional<int> AskForCopies(ui::Desktop& desktop, const QString& question) {
    if (!desktop.confirm(question)) return std::nullopt;
    const std::optional<QString> typed =
        desktop.prompt(kCopiesCaption, kCopiesLabel, QStringLiteral("1"));
    if (!typed) return std::nullopt;
    return ChooseCopies(desktop, CopiesFromText(*typed));
}

std::optional<int> ChooseCopies(ui::Desktop& desktop, int preset) {
    // Zero is an answer, unlike the empty optional of a cancelled dialog; PrintCopies given 0
    // opens no job.
    if (preset <= 0) return 0;
    return desktop.printDialog(preset);
}

QString PdfCopyPath(const QString& chosen, int copy) {
    if (copy <= 1) return chosen;
    const QFileInfo base(chosen);
    // completeBaseName stops at the last dot only, so copy 2 of "a.b.pdf" goes to "a.b-2.pdf", and
    // copy 2 of "list" to "list-2.pdf".
    return base.dir().filePath(base.completeBaseName() + QStringLiteral("-%1.").arg(copy) +
                               (base.suffix().isEmpty() ? QStringLiteral("pdf") : base.suffix()));
}

void PrintCopies(ui::Canvas& canvas, int copies,
                 const std::function<void(ui::Canvas&, const QDateTime&)>& drawCopy) {
    for (int copy = 0; copy < copies; ++copy) {
        canvas.beginDoc();
        drawCopy(canvas, QDateTime::currentDateTime());
        canvas.endDoc();
    }
}

QString DateLine(const QDateTime& now) {
    return QStringLiteral("Stampa eseguita in data ") + now.toString(archive::kDayFormat) +
           QStringLiteral(" alle ore ") + now.toString(QStringLiteral("HH:mm:ss"));
}

int RoundDots(double height) {
    return static_cast<int>(std::nearbyint(height));
}

void DrawCard(ui::Canvas& canvas, const std::vector<LabelledValue>& fields, const QDateTime& now) {
    canvas.setFillBlack();
    canvas.setFont(kFont, 14, FontStyle::Bold | FontStyle::Underline);
    const int margin = RoundDots(canvas.textHeight(QStringLiteral("X")));
    const int line = RoundDots(canvas.textHeight(QStringLiteral("Y")));
    const double right = canvas.pageWidth() - margin;
    const double bottom = canvas.pageHeight() - kFootSpace;
    double y = line;

    canvas.drawText({double(margin), y, right, bottom}, QStringLiteral("SCHEDA ARTICOLO"), true);
    y += 2 * line;
    for (const LabelledValue& f : fields) {
        canvas.setFont(kFont, 12, FontStyle::Regular);
        canvas.drawText({double(margin), y, right, bottom}, f.label, false);
        canvas.setFont(kFont, 12, FontStyle::Bold);
        canvas.drawText({15.0 * margin, y, right, bottom}, archive::Trim(f.value), false);
        y += 2 * line;
    }
    canvas.setFont(kFont, 12, FontStyle::Bold | FontStyle::Underline);
    canvas.drawText({double(margin), y, right, bottom}, DateLine(now), false);
}

void DrawList(ui::Canvas& canvas, const ListDocument& document, const QDateTime& now) {
    canvas.setFillBlack();
    canvas.setFont(kFont, 14, FontStyle::Bold | FontStyle::Underline);
    // Measured once with the title font and kept for the smaller list lines too.
    const int line = RoundDots(canvas.textHeight(QStringLiteral("X")));
    const double right = canvas.pageWidth() - kListMargin;
    const double bottom = canvas.pageHeight() - kFootSpace;
    const auto at = [&](double y) { return RectF{kListMargin, y, right, bottom}; };

    canvas.drawText(at(line), document.title, false);
    canvas.setFont(kFont, 10, FontStyle::Regular);
    double y = 3 * line;
    for (const QString& text : document.lines) {
        // Tested before drawing, so a page is added only when an entry is waiting for it. With a
        // line of 200 dots and a page of 14000, entries start no lower than 13200: 64 fit on the
        // first page, which begins at 600 below the title, and 65 on later ones, which begin at
        // 400.
        if (y >= canvas.pageHeight() - 3 * line) {
            canvas.newPage();
            y = 2 * line;
        }
        canvas.drawText(at(y), text, false);
        y += line;
    }
    // y already stands one line below the last entry, so the added line leaves a blank one before
    // the closing text.
    if (document.totalLine) {
        canvas.setFont(kFont, 12, FontStyle::Bold);
        canvas.drawText(at(y + line), *document.totalLine, false);
        canvas.setFont(kFont, 12, FontStyle::Bold | FontStyle::Underline);
        canvas.drawText(at(y + 3 * line), DateLine(now), false);
    } else {
        canvas.setFont(kFont, 12, FontStyle::Bold | FontStyle::Underline);
        canvas.drawText(at(y + line), DateLine(now), false);
    }
}

} // namespace print
