#pragma once

#include "app/Window.h"
#include "lists/ListCore.h"
#include "print/Printing.h"

// A window built around one sorted list of cards: the search, the low-stock list and the
// inventory. Each has its own find box, its own list and its own memory of the last
// find-in-list text.
class ListWindow : public Window {
public:
    ui::Edit txtTrova{"txtTrova"};
    ui::Button btnTrova{"btnTrova", "Trova"};
    ui::ListBox lstRecords;

    // The last find-in-list text, already folded.
    QString OldSearch;

    void btnTrovaClick();

    // The list as printed: the window's title, its items as shown, and its total line
    // if it has one.
    virtual print::ListDocument printDocument() const = 0;

protected:
    ListWindow(Application& app, QString name, QString caption, int fontSize);

    // The find box and the list start afresh each time the window is shown.
    void resetFind();
    // Puts the card of the selected item into the card window (the last of equal ones),
    // then closes; any failure just closes.
    void openChosenCard(const lists::ItemKind& kind);
    // Enter in the find box moves to "Trova" rather than starting the find.
    void enterMovesToFind();
    // Prints the list as shown, in list order, after the usual question, copies prompt
    // and print dialog; an empty list is refused with a message.
    void printList(const QString& question);
};
