#pragma once

#include "app/Window.h"

// The search window: cards found by fragments of up to ten fields.
class TfrmTrovaMagazzino : public Window {
public:
    explicit TfrmTrovaMagazzino(Application& app);
};
