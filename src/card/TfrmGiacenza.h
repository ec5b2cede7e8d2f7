#pragma once

#include "app/Window.h"

// The dialog that adds a quantity to the stock of the card, or subtracts one.
class TfrmGiacenza : public Window {
public:
    explicit TfrmGiacenza(Application& app);
};
