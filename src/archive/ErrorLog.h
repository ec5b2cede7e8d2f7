#pragma once

#include <QLoggingCategory>

#include <exception>

// The details of the errors the windows catch. A window turns an archive or conversion
// failure into its own message for the user and goes on; what actually failed (the system's
// reason, the path) goes to this category, which is silent unless turned on:
//
//     QT_LOGGING_RULES="stockaro.errors=true" stockaro-cli conta
Q_DECLARE_LOGGING_CATEGORY(lcErrors)

namespace archive {

// Logs an error that `where` (a window and its command) caught and answered.
void LogCaught(const char* where, const std::exception& error);

} // namespace archive
