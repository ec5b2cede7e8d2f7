#pragma once

#include "lists/ListCore.h"
#include "print/Printing.h"
#include "ui/PassProgress.h"
#include "window/Window.h"

namespace lists {

// How building a list went. The front ends tell a list that stands for the whole archive
// from one cut short by this value, never by where the window put its focus or which of
// its panels it shows.
struct ListResult {
    enum class Kind {
        Complete,      // the whole archive was read, and cards were listed
        NothingFound,  // the whole archive was read, and no card belongs in the list
        ArchiveFailed, // the archive could not be read to the end
        BadValue,      // a card's value is not a number: the inventory stops at that card
        Cancelled,     // the user called the pass off: nothing was listed
    };
    Kind kind = Kind::Complete;
    // The items listed, those found before a stop included.
    int listed = 0;
    // The cards passed over because their stock or threshold is not a number.
    int skipped = 0;

    // The whole archive was read: the list (empty or not) is the whole answer.
    bool complete() const { return kind == Kind::Complete || kind == Kind::NothingFound; }
    bool operator==(const ListResult&) const = default;

    // The result of a pass that read the whole archive.
    static ListResult Read(int listed, int skipped = 0) {
        return {listed > 0 ? Kind::Complete : Kind::NothingFound, listed, skipped};
    }
};

} // namespace lists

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

    // The wait text of the pass that finds the chosen card again.
    static inline const QString kChosenCardWaitText =
        QStringLiteral("Ricerca della scheda scelta in corso. Attendere...");

protected:
    ListWindow(Program& app, QString name, QString caption, int fontSize);

    // Where a pass over the archive made for the list on the screen (the way back to a
    // card, the labels) shows itself: `wait` reads how far it has got, and `cancel` stands
    // in the place of `close` until it ends.
    struct PassControls {
        ui::Label& wait;
        ui::Button& cancel;
        ui::Button& close;
    };
    // One such pass, for as long as it lives; the controls are put back as they were when
    // it goes.
    class ListPass {
    public:
        ListPass(ListWindow& window, const PassControls& controls, const QString& waitText);
        ~ListPass();
        ListPass(const ListPass&) = delete;
        ListPass& operator=(const ListPass&) = delete;
        ui::PassProgress& progress() { return progress_; }

    private:
        PassControls controls_;
        bool waitWasVisible_;
        ui::CancelInPlace buttons_;
        ui::PassProgress progress_;
    };

    // The find box and the list start afresh each time the window is shown.
    void resetFind();
    // Puts the card of the selected item into the card window (the last of equal ones),
    // then closes; any failure just closes. The archive is read to the end before the card
    // is loaded: when the user calls the pass off (Esc, "Annulla"), the card window and the
    // list stay as they were.
    void openChosenCard(const lists::ItemKind& kind, const PassControls& controls);
    // Enter in the find box moves to "Trova" rather than starting the find.
    void enterMovesToFind();
    // Prints the list as shown, in list order, after the usual question, copies prompt
    // and print dialog; an empty list is refused with a message.
    void printList(const QString& question);
};
