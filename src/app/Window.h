#pragma once

#include "ui/Controls.h"
#include "ui/Desktop.h"

class Application;

// A window of the program: a form that knows the application it belongs to, and so the
// desktop, the program folder and the other windows.
class Window : public ui::Form {
public:
    Window(Application& app, QString name, QString caption)
        : ui::Form(std::move(name), std::move(caption)), app_(app) {}

    Application& app() const { return app_; }
    ui::Desktop& desktop() const;

private:
    Application& app_;
};
