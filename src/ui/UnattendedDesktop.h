#pragma once

#include "ui/Desktop.h"

#include <QString>

#include <vector>

namespace ui {

class Form;

// A desktop with nobody in front of it, for running the windows' logic from a script,
// an import or a benchmark: it keeps every text a window shows (questions included, which
// it answers No), cancels every dialog, opens nothing, closes a modal window as soon as it
// has been shown, and lets every long pass run to its end. Subclasses change what they
// need.
class UnattendedDesktop : public Desktop {
public:
    void message(const QString& text) override { shown_.push_back(text); }
    bool confirm(const QString& text) override {
        shown_.push_back(text);
        return false;
    }
    Answer ask(const QString& text) override {
        shown_.push_back(text);
        return Answer::No;
    }
    void open(const QString&) override {}
    std::optional<QString> openFile(const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<SaveChoice> saveFile(const QString&, const QString&, const QString&,
                                       const std::vector<FileType>&, int) override {
        return std::nullopt;
    }
    std::optional<QString> prompt(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<int> choose(const QString&, const QString&, const QStringList&, int) override {
        return std::nullopt;
    }
    std::optional<int> printDialog(int) override { return std::nullopt; }
    // Every print stops at its question or its dialog before it reaches the printer.
    Canvas& printer() override;
    void showModal(Form& form) override;
    void terminate() override {}
    // Nobody can call a pass off, and there is no screen to keep up: it always goes on.
    std::unique_ptr<PassWatch> watchPass(Form& window, const Control& cancel) override;

    // The texts shown so far, oldest first.
    const std::vector<QString>& shown() const { return shown_; }
    // The texts shown since the last call; the list starts again empty.
    std::vector<QString> take() {
        std::vector<QString> out;
        out.swap(shown_);
        return out;
    }

private:
    std::vector<QString> shown_;
};

} // namespace ui
