#pragma once

#include <QString>

#include <memory>
#include <optional>

class QCoreApplication;

namespace ui {
class Canvas;
}

namespace cli {

// The drawing module, loaded by the commands that draw before anything else: the text that
// says why it could not be, when it could not.
std::optional<QString> LoadDrawing();

// Once loaded: the application object that draws text without a screen, and a canvas on a
// PDF file (see qtview::PdfFileCanvas).
std::unique_ptr<QCoreApplication> MakeDrawingApplication(int& argc, char** argv);
std::unique_ptr<ui::Canvas> MakePdfCanvas(const QString& fileName);

} // namespace cli
