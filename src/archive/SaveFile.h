#pragma once

#include <QSaveFile>
#include <QString>

#include <functional>
#include <memory>

namespace archive {

// The files the program writes whole (the export, the password store) go through a
// QSaveFile: written beside the target and renamed over it only once complete, so a
// failure leaves the old file as it was. The writers take their QSaveFile from a factory,
// so that a test can hand in one whose writes stop part of the way, as on a full disk.
using SaveFileFactory = std::function<std::unique_ptr<QSaveFile>(const QString& path)>;

// The factory of the program itself: a plain QSaveFile.
inline std::unique_ptr<QSaveFile> PlainSaveFile(const QString& path) {
    return std::make_unique<QSaveFile>(path);
}

} // namespace archive
