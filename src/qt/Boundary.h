#pragma once

#include <functional>

class QWidget;

namespace qtview {

// Every handler the views call runs behind this boundary: an exception that escapes it
// (a printer failure, a bug) is shown in a message box, the program's general error
// report, and never ends the program or leaves a dialog half-open.
void Run(const std::function<void()>& handler);

} // namespace qtview
