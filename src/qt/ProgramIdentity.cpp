#include "qt/ProgramIdentity.h"

#include "BuildConfig.h"

#include <QGuiApplication>
#include <QIcon>

namespace qtview {

void SetProgramIdentity() {
    QGuiApplication::setApplicationName(QStringLiteral("Stockaro"));
    QGuiApplication::setApplicationVersion(QString::fromUtf8(buildconfig::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(buildconfig::kAppId));
    // Set once for the application, so every window and dialog shows it without its own.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/stockaro.svg")));
}

} // namespace qtview
