#pragma once

#include <QString>

class QCoreApplication;

namespace ui {
class Canvas;
}

// The command-line tool's drawing lives in a module of its own, loaded only by the commands
// that draw (prints and labels into PDF files): the others start without Qt Gui and the
// many libraries behind it. These are the module's two entry points, looked up by name.
namespace drawmodule {

// The module's file, in the folder named below, taken from the tool's own folder.
inline constexpr char kFileName[] = "libstockaro-draw.so";

// A QGuiApplication for the tool's arguments.
using MakeApplication = QCoreApplication* (*)(int& argc, char** argv);
inline constexpr char kMakeApplication[] = "stockaro_draw_make_application";

// A canvas on a PDF file of A4 pages, replaced only when the document ends whole.
using MakePdfCanvas = ui::Canvas* (*)(const QString& fileName);
inline constexpr char kMakePdfCanvas[] = "stockaro_draw_make_pdf_canvas";

// The Italian report of a PDF file that could not be written.
inline QString PdfFailure(const QString& fileName) {
    return QStringLiteral("Impossibile scrivere il file \"%1\": la stampa non è stata salvata "
                          "e un file già presente resta com'era.")
        .arg(fileName);
}

} // namespace drawmodule
