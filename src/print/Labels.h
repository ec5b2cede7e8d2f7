#pragma once

#include "ui/Canvas.h"
#include "ui/Desktop.h"

#include <QString>

#include <optional>
#include <vector>

// Label sheets: one label per card and copy, each with the barcode of the card's code, the
// code written out, the description and the price with VAT, laid out on the sheets of
// self-adhesive labels that shops buy.
namespace print {

// A sheet of labels, in millimetres from the paper's top-left corner.
struct LabelFormat {
    QString name;        // what the command line calls it: "3x8"
    QString description; // what the user chooses from: "A4, 24 etichette 70 x 37 mm (3 x 8)"
    int columns = 0;
    int rows = 0;
    double width = 0;  // of one label
    double height = 0; //
    double left = 0;   // margin before the first column
    double top = 0;    // margin above the first row
    double pitchX = 0; // from one label's left edge to the next one's
    double pitchY = 0; // from one label's top edge to the one below

    int perSheet() const { return columns * rows; }
};

// The sheets the program knows, the usual one first.
const std::vector<LabelFormat>& LabelFormats();
// The format of that name, or nullptr.
const LabelFormat* FindLabelFormat(const QString& name);

// What one label shows.
struct LabelContent {
    QString code;        // trimmed; the barcode carries exactly this text
    QString description; // the whole text: the layout cuts it to the label's width
    QString price;       // "€ 12,20", or empty when the card has no price to show
};

// The card's texts as a label shows them: the description, or brand and model when the
// card has none; the price with VAT with two decimals, none when it is blank, not a number
// or zero.
LabelContent MakeLabel(const QString& code, const QString& description, const QString& brand,
                       const QString& model, const QString& priceWithVat);
// "€ 12,20" for "12,2"; empty for a text that is not a price to print.
QString LabelPrice(const QString& priceWithVat);

// The most labels one print holds (about 4,200 sheets): more would only fill the memory and
// the printer's queue.
constexpr qint64 kMaxLabels = 100000;
// The refusal of `labels` labels times `copies` when that makes more than kMaxLabels;
// nothing when they can be printed.
std::optional<QString> TooManyLabels(qint64 labels, qint64 copies);

// Every label `copies` times, one after the other.
std::vector<LabelContent> RepeatLabels(const std::vector<LabelContent>& labels, int copies);

// Draws the labels in reading order, a new page whenever a sheet is full. The first
// `skip` places of the first sheet are left blank, for a sheet already partly used.
void DrawLabels(ui::Canvas& canvas, const LabelFormat& format,
                const std::vector<LabelContent>& labels, int skip = 0);

// One print job of the labels: begin, the sheets, end.
void PrintLabels(ui::Canvas& canvas, const LabelFormat& format,
                 const std::vector<LabelContent>& labels, int skip = 0);

// The space of one label on the sheet, in the canvas's dots: the label at `place` (0 = top
// left, in reading order) of a sheet.
ui::RectF LabelRect(const ui::Canvas& canvas, const LabelFormat& format, int place);

// What the user asked for before the labels are printed.
struct LabelRequest {
    const LabelFormat* format = nullptr;
    int copies = 0; // labels of each card
};

// The usual print dialogue, with the sheet chosen before the print dialog: the question,
// the copies prompt (how many labels of each card), the sheet (`formatIndex` preset, and
// the choice kept there for the next time), the print dialog. Nothing when the user
// stopped at any of them.
std::optional<LabelRequest> AskForLabels(ui::Desktop& desktop, const QString& question,
                                         int& formatIndex);

inline const QString kCardLabelsQuestion =
    QStringLiteral("Si vogliono stampare le etichette della presente scheda?");
inline const QString kListLabelsQuestion =
    QStringLiteral("Si vogliono stampare le etichette delle schede in elenco?");
inline const QString kLabelCopiesLabel = QStringLiteral("Etichette per ogni scheda:");
inline const QString kLabelFormatCaption = QStringLiteral("Fogli di etichette");
inline const QString kLabelFormatLabel = QStringLiteral("Formato dei fogli:");

// A list whose cards have no code to put on a label (only cards emptied by Delete).
inline const QString kNoLabelsMessage =
    QStringLiteral("Operazione di stampa non applicabile: nessuna scheda dell'elenco ha un codice "
                   "da stampare sulle etichette.");

// The family the labels are written in: narrower than the lists' fixed-pitch face, so a
// description keeps more of its words.
inline const QString kLabelFont = QStringLiteral("Arial");

} // namespace print
