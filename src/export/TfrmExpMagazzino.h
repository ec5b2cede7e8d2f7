#pragma once

#include "app/Window.h"

// The export window: a preview of the archive and its export to a spreadsheet file.
class TfrmExpMagazzino : public Window {
public:
    explicit TfrmExpMagazzino(Application& app);
};
