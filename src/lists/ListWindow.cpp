/*
 * Shared behaviour of a list window: finding text in the list, going from the chosen item back to
 * its card, and printing. Choosing an item first asks to leave the current card, then scans the
 * archive for the item's text under a ListPass, and loads the record found. OldSearch carries the
 * last find text from one click to the next until resetFind clears it.
 */
#include "lists/ListWindow.h"

#include "archive/ArchiveFile.h"
#include "archive/ErrorLog.h"
#include "print/Printing.h"

#include <exception>
#include <functional>

ListWindow::ListWindow(Program& app, QString name, QString caption, int fontSize)
    : Window(app, std::move(name), std::move(caption)),
      lstRecords(QStringLiteral("lstRecords"), QStringLiteral("Courier New"), fontSize) {
    btnTrova.onClick = [this] { btnTrovaClick(); };
}

void ListWindow::resetFind() {
    OldSearch.clear();
    // An empty list gets -1, which openChosenCard takes as nothing chosen: it skips the scan and
    // just closes.
    lstRecords.setSelected(lstRecords.count() > 0 ? 0 : -1);
    txtTrova.setText(QString());
}

void ListWindow::btnTrovaClick() {
    lists::FindInList(lstRecords, txtTrova.text(), OldSearch, desktop());
}

ListWindow::ListPass::ListPass(ListWindow& window, const PassControls& controls,
                               const QString& waitText)
    : controls_(controls), waitWasVisible_(controls.wait.visible()),
      buttons_(controls.close, controls.cancel),
      progress_(window.desktop(), window, controls.wait, waitText, controls.cancel) {
    controls_.wait.setVisible(true);
}

// Puts back the visibility noted at construction, also when the scan throws.
ListWindow::ListPass::~ListPass() {
    controls_.wait.setVisible(waitWasVisible_);
}

void ListWindow::openChosenCard(const lists::ItemKind& kind, const PassControls& controls) {
    try {
        if (lstRecords.selected() >= 0) {
            // Staying on the card keeps the list open to choose again.
            if (!app().leaveCard()) return;
            lists::ChosenCard chosen;
            {
                // The inner block ends the pass before the card is loaded. std::ref hands over
                // this pass's own progress object, not a copy.
                ListPass pass(*this, controls, kChosenCardWaitText);
                chosen = lists::FindChosenCard(app().archivePath(), kind,
                                               lstRecords.item(lstRecords.selected()),
                                               std::ref(pass.progress()));
            }
            // Called off: the list stays open as it was, to choose again or close.
            if (chosen.kind == lists::ChosenCard::Kind::Cancelled) return;
            if (chosen.kind == lists::ChosenCard::Kind::Found)
                app().loadCard(chosen.record, chosen.slot);
        }
    } catch (const archive::ArchiveError& e) {
        // The card stays as it was; the list closes all the same.
        archive::LogCaught("ListWindow::openChosenCard", e);
    }
    // Reached with nothing selected, a card loaded, no match or an archive error; a refused
    // leaveCard or a cancelled scan returns earlier.
    close();
}

void ListWindow::enterMovesToFind() {
    txtTrova.onKeyDown = [this](ui::Key& key, QChar&) {
        // Enter only moves the focus; the search waits for the button's click.
        if (key == ui::keys::Enter) setFocus(btnTrova);
    };
}

void ListWindow::printList(const QString& question) {
    if (lstRecords.count() == 0) {
        desktop().message(print::kEmptyListMessage);
        return;
    }
    const std::optional<int> copies = print::AskForCopies(desktop(), question);
    if (!copies) return;
    // Built once, outside the callback, so every call draws the same content.
    const print::ListDocument document = printDocument();
    print::PrintCopies(desktop().printer(), *copies, [&](ui::Canvas& canvas, const QDateTime& now) {
        print::DrawList(canvas, document, now);
    });
}
