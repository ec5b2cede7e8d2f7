#include "cli/Drawing.h"

#include "qt/DrawModule.h"
#include "ui/Canvas.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

namespace cli {

namespace {

drawmodule::MakeApplication makeApplication = nullptr;
drawmodule::MakePdfCanvas makePdfCanvas = nullptr;

// The module's place, from the tool's own file: beside it in the build, in the library
// folder of the installed package.
QString ModulePath() {
    const QString tool = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(tool).absolutePath() + QStringLiteral("/" STOCKARO_DRAW_MODULE_DIR "/") +
           QLatin1String(drawmodule::kFileName);
}

} // namespace

std::optional<QString> LoadDrawing() {
    if (makeApplication != nullptr) return std::nullopt;
    const QString path = ModulePath();
    // Never closed: the canvases and the application it makes live until the tool ends.
    void* const module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    const auto failure = [&](const char* why) {
        return QStringLiteral("Impossibile preparare la stampa: il modulo \"%1\" non si può "
                              "caricare (%2).")
            .arg(path, QString::fromLocal8Bit(why));
    };
    if (module == nullptr) return failure(::dlerror());
    auto* const application = reinterpret_cast<drawmodule::MakeApplication>(
        ::dlsym(module, drawmodule::kMakeApplication));
    auto* const canvas =
        reinterpret_cast<drawmodule::MakePdfCanvas>(::dlsym(module, drawmodule::kMakePdfCanvas));
    if (application == nullptr || canvas == nullptr) return failure("punto di ingresso mancante");
    makeApplication = application;
    makePdfCanvas = canvas;
    return std::nullopt;
}

std::unique_ptr<QCoreApplication> MakeDrawingApplication(int& argc, char** argv) {
    return std::unique_ptr<QCoreApplication>(makeApplication(argc, argv));
}

std::unique_ptr<ui::Canvas> MakePdfCanvas(const QString& fileName) {
    return std::unique_ptr<ui::Canvas>(makePdfCanvas(fileName));
}

} // namespace cli
