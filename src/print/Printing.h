#pragma once

#include "ui/Canvas.h"
#include "ui/Desktop.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The four printed documents (the card and three lists) share their start-up dialogue,
// their canvas set-up, the placing of each text and the closing date line.
namespace print {

inline const QString kCardQuestion = QStringLiteral("Si vuole stampare la presente scheda?");
inline const QString kListQuestion = QStringLiteral("Si vuole stampare il presente elenco?");
inline const QString kInventoryQuestion =
    QStringLiteral("Si vuole stampare il presente inventario?");
inline const QString kEmptyListMessage =
    QStringLiteral("Operazione di stampa non applicabile: la lista non contiene nessuna voce.");
inline const QString kCopiesCaption = QStringLiteral("Numero copie da stampare");
inline const QString kCopiesLabel = QStringLiteral("Copie:");

// The family every document is printed in: its columns line up.
inline const QString kFont = QStringLiteral("Courier New");

// The copies preset in the print dialog for the text typed in the copies prompt: a blank
// text or one with anything but digits (a blank included) gives 1; so does a number too
// large to count.
int CopiesFromText(const QString& text);

// The question, the copies prompt and the print dialog. Returns how many copies to
// print, or nothing when the user stopped at any of the three.
std::optional<int> AskForCopies(ui::Desktop& desktop, const QString& question);

// The print dialog with `preset` copies. Zero copies (or fewer) mean nothing to print: the
// dialog, which cannot show them, is skipped and no copy is printed. Returns how many
// copies to print, or nothing when the user cancelled the dialog.
std::optional<int> ChooseCopies(ui::Desktop& desktop, int preset);

// The file copy number `copy` (1 = the first) of a document printed to the PDF file
// `chosen` goes to: the first to the chosen file, each later one beside it with "-2",
// "-3"... after its name, so no copy overwrites another. A name without an extension
// gets ".pdf".
QString PdfCopyPath(const QString& chosen, int copy);

// Prints `copies` copies, each a separate job from begin to end; the date and time of
// its closing line are read anew for every copy.
void PrintCopies(ui::Canvas& canvas, int copies,
                 const std::function<void(ui::Canvas&, const QDateTime&)>& drawCopy);

// "Stampa eseguita in data dd/mm/yyyy alle ore hh:mm:ss".
QString DateLine(const QDateTime& now);

// A measured height as a whole number of dots, halves to the even number.
int RoundDots(double height);

struct LabelledValue {
    QString label;
    QString value;
};

// One copy of the card: the title, the labelled values one under the other, the date.
void DrawCard(ui::Canvas& canvas, const std::vector<LabelledValue>& fields, const QDateTime& now);

// One copy of a list: the title on the first page, the lines with page breaks, then the
// closing lines (the total line, when there is one, then the date line).
struct ListDocument {
    QString title;
    std::vector<QString> lines;
    std::optional<QString> totalLine;
};
void DrawList(ui::Canvas& canvas, const ListDocument& document, const QDateTime& now);

} // namespace print
