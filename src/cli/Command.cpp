/*
 * Runs a command on the program's windows with nobody at the screen, handing work() an application
 * whose modal forms close at once.
 */
#include "cli/Command.h"

#include "cli/Output.h"
#include "root/Application.h"
#include "ui/Controls.h"
#include "ui/UnattendedDesktop.h"

namespace cli {

namespace {

class TerminalDesktop : public ui::UnattendedDesktop {
public:
    void message(const QString& text) override { printErr(text); }
    bool confirm(const QString& text) override {
        printErr(text);
        return false;
    }
    void showModal(ui::Form& form) override { form.close(); }
};

} // namespace

int WindowCommand::run(const QString& folder, const QStringList& args) {
    // Declared before the application built on it, so it is destroyed after it.
    TerminalDesktop desktop;
    Application app(desktop, folder);
    return work(app, args);
}

} // namespace cli
