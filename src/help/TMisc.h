#pragma once

#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <QString>

// The one way the program hands a file, folder, web address or mail link to the desktop.
class TMisc {
public:
    // Opens the target with the program the desktop associates with it and reports
    // nothing. Callers may wrap the target in one pair of double quotes (paths with
    // blanks); the quotes are stripped here, and the target goes to the desktop as one
    // argument, never through a shell command line.
    static void Open(ui::Desktop& desktop, const QString& sCommand);
    // The target without one pair of enclosing double quotes.
    static QString Unquote(const QString& sCommand);
};

// The look of a link text: dark blue, orange while the mouse button is held on it.
constexpr unsigned kLinkColor = 0x00008B;
constexpr unsigned kLinkPressedColor = 0xFFA500;

// The maker's web site and contact address, set when the program is built.
QString MakerWebSite();
QString MakerMail();
