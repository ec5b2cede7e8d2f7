#include "archive/ErrorLog.h"

// Info and above are off until a logging rule turns the category on.
Q_LOGGING_CATEGORY(lcErrors, "stockaro.errors", QtWarningMsg)

namespace archive {

void LogCaught(const char* where, const std::exception& error) {
    qCInfo(lcErrors, "%s: %s", where, error.what());
}

} // namespace archive
