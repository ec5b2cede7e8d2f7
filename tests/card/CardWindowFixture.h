#pragma once

#include "FakeDesktop.h"
#include "TempFolder.h"
#include "card/TfrmMagazzino.h"
#include "root/Application.h"

#include <gtest/gtest.h>

// A program folder, a fake desktop and the application, with the card window shown.
class CardWindowTest : public ::testing::Test {
protected:
    CardWindowTest() : app(desktop, folder.path()), card(app.frmMagazzino()) { card.show(); }

    TempFolder folder;
    FakeDesktop desktop;
    Application app;
    TfrmMagazzino& card;
};
