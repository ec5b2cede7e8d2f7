// The entry points of the command-line tool's drawing module (see qt/DrawModule.h).

#include "qt/DrawModule.h"
#include "qt/PainterCanvas.h"

#include <QGuiApplication>

extern "C" {

// The names stay as they are written here: the tool looks them up as text.
__attribute__((visibility("default"))) QCoreApplication*
stockaro_draw_make_application(int& argc, char** argv) {
    return new QGuiApplication(argc, argv);
}

__attribute__((visibility("default"))) ui::Canvas*
stockaro_draw_make_pdf_canvas(const QString& fileName) {
    return new qtview::PdfFileCanvas(fileName);
}

} // extern "C"

// The types checked against the tool's view of them.
static_assert(std::is_same_v<decltype(&stockaro_draw_make_application),
                             drawmodule::MakeApplication>);
static_assert(std::is_same_v<decltype(&stockaro_draw_make_pdf_canvas),
                             drawmodule::MakePdfCanvas>);
