#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ui {

// The desktop could not do what it was asked: a dialog that cannot be shown, a target it
// cannot hand over.
class DesktopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Form;
class Control;
class Canvas;

// A long pass of one window (a list built from the whole archive, a file written card by
// card), as the desktop lets it run: made when the pass starts, dropped when it ends.
class PassWatch {
public:
    virtual ~PassWatch() = default;
    // Called every few thousand cards. The screen catches up meanwhile (the wait label's
    // figure, repaints, moved windows), but nothing the user does reaches the program except
    // what calls the pass off: Esc, the pass's cancel button, closing its window. False
    // once the user has called it off.
    virtual bool goOn() = 0;
};

// What the windows need of the desktop around them: message boxes, the shell, modal
// windows and the end of the program. The Qt implementation shows real dialogs; the tests
// use a fake that records messages and answers from a script.
// The answer to a question that can also be called off.
enum class Answer { Yes, No, Cancel };

// A kind of file the save dialog offers: its caption as the list shows it, and the
// extension (with its point) that names it.
struct FileType {
    QString caption;
    QString extension;
};

// What the save dialog was left with: the full path typed or chosen, and the kind of file
// chosen in its list (an index of the kinds offered).
struct SaveChoice {
    QString path;
    int type = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // An information box with one OK button. The text keeps its exact characters; the
    // box shows the \r\n and \n\r pairs as line breaks.
    virtual void message(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool confirm(const QString& text) = 0;
    // A question with Yes (the default), No and Cancel (also Escape).
    virtual Answer ask(const QString& text) = 0;
    // Hands a file, folder, web address or mail link to the desktop, which opens it with
    // the associated program. Reports nothing.
    virtual void open(const QString& target) = 0;
    // The file-open dialog: the chosen file's full path, or nothing when the user
    // cancels. A dialog that cannot be shown throws DesktopError.
    virtual std::optional<QString> openFile(const QString& title, const QString& filter) = 0;
    // The file-save dialog, opened in `folder` with `name` preset and the kinds of file
    // `types` offered, `type` of them chosen: what the user was left with, or nothing when
    // they cancel. Before the file named is replaced the dialog asks. A name typed without
    // an extension may come back without one (the caller then adds the chosen kind's, and
    // asks itself about a file of that name). A dialog that cannot be shown throws
    // DesktopError.
    virtual std::optional<SaveChoice> saveFile(const QString& title, const QString& folder,
                                               const QString& name,
                                               const std::vector<FileType>& types, int type) = 0;
    // The folder where the user keeps their documents, where a file of theirs is saved
    // unless they choose another; their home folder when the desktop names none.
    virtual QString documentsFolder() const;
    // A text input box: the edited text, or nothing when cancelled.
    virtual std::optional<QString> prompt(const QString& caption, const QString& label,
                                          const QString& initial) = 0;
    // A choice among a few texts (a drop-down list) with one of them preset: the index
    // chosen, or nothing when cancelled.
    virtual std::optional<int> choose(const QString& caption, const QString& label,
                                      const QStringList& items, int current) = 0;
    // The print dialog with a preset number of copies, at least 1 (with none to print the
    // dialog is not shown at all): the copies the user left in it, or nothing when
    // cancelled. It chooses the printer that printer() then draws on, set to
    // 1200 by 1200 dots per inch.
    virtual std::optional<int> printDialog(int copies) = 0;
    virtual Canvas& printer() = 0;
    // Shows a window modally and returns when it has been closed.
    virtual void showModal(Form& form) = 0;
    // Ends the program after the current event.
    virtual void terminate() = 0;
    // A long pass of `window` starts; `cancel` is the button that calls it off.
    virtual std::unique_ptr<PassWatch> watchPass(Form& window, const Control& cancel) = 0;
};

} // namespace ui
