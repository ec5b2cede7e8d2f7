#pragma once

#include "app/Window.h"

// The list of the products whose stock has reached their low-stock threshold.
class TfrmSottoscorta : public Window {
public:
    explicit TfrmSottoscorta(Application& app);
};
