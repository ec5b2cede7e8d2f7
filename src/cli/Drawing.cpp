#include "cli/Drawing.h"

#include "qt/DrawModule.h"
#include "ui/Canvas.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

namespace cli {

namespace {

drawmodule::MakeApplication makeApplication = nullptr;
drawmodule::MakePdfCanvas makePdfCanvas = nullptr;

} // namespace

// The module is looked for from the tool's own folder: in the library folder beside it, as
// the build and the package lay them out, or right beside it, as in a portable copy. The
// first found is the one loaded: a module that is there but broken is said to be so, never
// passed over for another, perhaps of another version.
std::optional<QString> LoadDrawing() {
    if (makeApplication != nullptr) return std::nullopt;
    const QString tool = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(tool).absolutePath();
    const QStringList places{
        QDir::cleanPath(folder + QStringLiteral("/" STOCKARO_DRAW_MODULE_DIR)), folder};
    for (const QString& place : places) {
        const QString path = place + QLatin1Char('/') + QLatin1String(drawmodule::kFileName);
        if (!QFileInfo::exists(path)) continue;
        const auto failure = [&](const QString& why) {
            return QStringLiteral("Impossibile preparare la stampa: il modulo \"%1\" non si può "
                                  "caricare (%2).")
                .arg(path, why);
        };
        // Never closed: the canvases and the application it makes live until the tool ends.
        void* const module =
            ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return failure(QString::fromLocal8Bit(::dlerror()));
        auto* const application = reinterpret_cast<drawmodule::MakeApplication>(
            ::dlsym(module, drawmodule::kMakeApplication));
        auto* const canvas = reinterpret_cast<drawmodule::MakePdfCanvas>(
            ::dlsym(module, drawmodule::kMakePdfCanvas));
        if (application == nullptr || canvas == nullptr)
            return failure(QStringLiteral("punto di ingresso mancante"));
        makeApplication = application;
        makePdfCanvas = canvas;
        return std::nullopt;
    }
    return QStringLiteral("Impossibile preparare la stampa: manca il modulo \"%1\", che va in "
                          "\"%2\" o accanto al programma, in \"%3\".")
        .arg(QLatin1String(drawmodule::kFileName), places[0], places[1]);
}

std::unique_ptr<QCoreApplication> MakeDrawingApplication(int& argc, char** argv) {
    return std::unique_ptr<QCoreApplication>(makeApplication(argc, argv));
}

std::unique_ptr<ui::Canvas> MakePdfCanvas(const QString& fileName) {
    return std::unique_ptr<ui::Canvas>(makePdfCanvas(fileName));
}

} // namespace cli
