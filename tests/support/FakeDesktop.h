#pragma once

#include "RecordingCanvas.h"
#include "ui/Controls.h"
#include "ui/Desktop.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

// A desktop for the tests: records what the windows say and open, answers questions from
// a script, and plays modal windows through a callback.
class FakeDesktop : public ui::Desktop {
public:
    void message(const QString& text) override { messages.push_back(text); }
    bool confirm(const QString& text) override;
    ui::Answer ask(const QString& text) override;
    void open(const QString& target) override { opened.push_back(target); }
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<ui::SaveChoice> saveFile(const QString& title, const QString& folder,
                                           const QString& name,
                                           const std::vector<ui::FileType>& types,
                                           int type) override;
    QString documentsFolder() const override { return documents; }
    std::optional<QString> prompt(const QString& caption, const QString& label,
                                  const QString& initial) override;
    std::optional<int> choose(const QString& caption, const QString& label,
                              const QStringList& items, int current) override;
    std::optional<int> printDialog(int copies) override;
    ui::Canvas& printer() override { return canvas; }
    void showModal(ui::Form& form) override;
    void terminate() override { ++terminations; }
    std::unique_ptr<ui::PassWatch> watchPass(ui::Form& window, const ui::Control& cancel) override;

    std::vector<QString> messages;
    std::vector<QString> questions;
    std::deque<bool> answers; // the next answers to confirm(); Yes when none is left
    // The questions with Cancel and their answers; No when none is left, so edits left
    // behind are dropped as if nobody were asked.
    std::vector<QString> asked;
    std::deque<ui::Answer> replies;
    std::vector<QString> opened;
    std::vector<QString> modalCaptions;
    // The file dialog's answers: a path, or nothing for Cancel; when none is left the
    // dialog fails (throws). Each call records its title and filter.
    std::deque<std::optional<QString>> files;
    std::vector<std::pair<QString, QString>> fileDialogs;
    // The save dialog's answers: a name typed or chosen (relative to the folder the
    // dialog opened in, or absolute), with the index of the kind of file chosen (-1
    // keeps the one preset); nothing for Cancel. When none is left the dialog fails
    // (throws). It hands the name back as typed and asks nothing before a file is
    // replaced. Each call is recorded.
    struct SaveAnswer {
        QString name;
        int type = -1;
    };
    std::deque<std::optional<SaveAnswer>> saveAnswers;
    struct SaveDialog {
        QString title, folder, name;
        std::vector<ui::FileType> types;
        int type;
    };
    std::vector<SaveDialog> saveDialogs;
    // The user's documents folder, as the desktop names it.
    QString documents;
    // Called with each modal window after it has been shown; the window is closed
    // afterwards if the callback left it open.
    std::function<void(ui::Form&)> onModal;
    int terminations = 0;
    // Each long pass as "window|cancel button" by their names; every step of a pass is
    // counted and calls onPassStep with the pass's window (its labels can be read there),
    // whose false calls the pass off, as the user's Esc would. Without it every pass goes on.
    std::vector<QString> passes;
    int passSteps = 0;
    std::function<bool(ui::Form&)> onPassStep;

    // The copies prompt's answers (the initial text when none is left) and the print
    // dialog's (the preset copies when none is left); each call is recorded.
    std::deque<std::optional<QString>> promptAnswers;
    std::vector<QString> prompts; // "caption|label|initial"
    // The drop-down choices' answers (the preset item when none is left); each call is
    // recorded as "caption|label|current item".
    std::deque<std::optional<int>> choiceAnswers;
    std::vector<QString> choices;
    std::deque<std::optional<int>> printAnswers;
    std::vector<int> printPresets;
    RecordingCanvas canvas;
};
