#pragma once

#include "app/Window.h"

// The window that changes the access password.
class TfrmCambiaPassword : public Window {
public:
    explicit TfrmCambiaPassword(Application& app);
};
