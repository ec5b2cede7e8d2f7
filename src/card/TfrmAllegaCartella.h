#pragma once

#include "app/Window.h"

// The dialog that attaches up to three files to the card.
class TfrmAllegaCartella : public Window {
public:
    explicit TfrmAllegaCartella(Application& app);
};
