#pragma once

#include "ui/Controls.h"
#include "ui/Desktop.h"
#include "window/Program.h"

// A window of the program: a form that knows the program it belongs to, and so the
// desktop, the data folder and the way to the other windows.
class Window : public ui::Form {
public:
    Window(Program& app, QString name, QString caption)
        : ui::Form(std::move(name), std::move(caption)), app_(app) {}

    Program& app() const { return app_; }
    ui::Desktop& desktop() const { return app_.desktop(); }

private:
    Program& app_;
};
