#pragma once

#include "app/Window.h"

// The access window, the program's main window: it asks for the password.
class TfrmPassword : public Window {
public:
    explicit TfrmPassword(Application& app);
};
