#pragma once

#include "app/Window.h"

// The inventory view: the listed products and the total value of their stock.
class TfrmRiepilogo : public Window {
public:
    explicit TfrmRiepilogo(Application& app);
};
