#include "ui/Desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ui {

QString Desktop::documentsFolder() const {
    // The folder may be named by the user's settings and still not be there (a fresh
    // account, a system without it): the home folder always is.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

} // namespace ui
