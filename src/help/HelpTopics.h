#pragma once

#include <QString>
#include <QStringList>

// One built-in help topic: what the help window puts in its title label and its memo.
struct HelpTopic {
    QString title;
    QStringList paragraphs;
    // The paragraphs joined by "\r\n\r\n" (CR LF CR LF), nothing before the first or after
    // the last: the memo shows an empty line between paragraphs and no blank line around them.
    QString text() const;
};

// The topics are fixed and built once; the references stay valid for the whole run.
// The overview names the first-access password of this build, the one the access window
// shows and the installation stores.
const HelpTopic& OverviewTopic();  // start screen
const HelpTopic& CardTopic();      // card window
const HelpTopic& ExportTopic();    // export window
const HelpTopic& InventoryTopic(); // both inventory windows
