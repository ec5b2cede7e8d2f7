#pragma once

#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <QString>

#include <memory>

namespace ui {

// A long pass of a window as the user follows it: the window's wait label shows its wait
// text with the share read so far after it ("Ricerca schede in corso. Attendere... 45%"),
// and the desktop keeps the screen alive and lets the user call the pass off, but start
// nothing else. Made just before the pass; when it goes, the label gets back the text it
// had before.
class PassProgress {
public:
    PassProgress(Desktop& desktop, Form& window, Label& wait, QString waitText,
                 const Control& cancel);
    ~PassProgress();
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

    // `done` of `total` read: the label's figure follows and the desktop has its turn.
    // False once the user has called the pass off, and from then on.
    bool step(qint64 done, qint64 total);
    bool operator()(qint64 done, qint64 total) { return step(done, total); }
    bool cancelled() const { return cancelled_; }

    // The wait text with the whole percent read, rounded down.
    static QString Text(const QString& waitText, qint64 done, qint64 total);

private:
    Label& wait_;
    QString waitText_;
    QString before_;
    std::unique_ptr<PassWatch> watch_;
    bool cancelled_ = false;
};

// For the length of a pass, the button that calls it off stands in the place of the
// window's close button; when this goes, the close button is back.
class CancelInPlace {
public:
    CancelInPlace(Button& close, Button& cancel) : close_(close), cancel_(cancel) {
        close_.setVisible(false);
        cancel_.setVisible(true);
    }
    ~CancelInPlace() {
        cancel_.setVisible(false);
        close_.setVisible(true);
    }
    CancelInPlace(const CancelInPlace&) = delete;
    CancelInPlace& operator=(const CancelInPlace&) = delete;

private:
    Button& close_;
    Button& cancel_;
};

} // namespace ui
