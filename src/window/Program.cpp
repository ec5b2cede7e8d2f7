/*
 * Derives paths from the folder() a subclass supplies.
 */
#include "window/Program.h"

#include "archive/ArchiveFile.h"

#include <QDir>

QString Program::filePath(const QString& name) const {
    // An absolute `name` comes back unchanged.
    return QDir(folder()).filePath(name);
}

QString Program::archivePath() const {
    return archive::ArchiveFile::pathIn(folder());
}
