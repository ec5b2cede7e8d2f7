/*
 * Stands in for the user in front of the program's dialogs. Each dialog call first records what it
 * was given, then takes the next scripted answer from the front of its queue, so tests must queue
 * answers in the order the dialogs appear. With an empty queue the questions and prompts fall back
 * to a default, while the two file dialogs throw. Modal windows and long passes are driven by
 * callbacks instead of queues.
 */
#include "FakeDesktop.h"

#include <QDir>

#include <stdexcept>

bool FakeDesktop::confirm(const QString& text) {
    questions.push_back(text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

ui::Answer FakeDesktop::ask(const QString& text) {
    asked.push_back(text);
    if (replies.empty()) return ui::Answer::No;
    const ui::Answer a = replies.front();
    replies.pop_front();
    return a;
}

namespace {
class ScriptedWatch : public ui::PassWatch {
public:
    // Keeps references only, so the desktop and the window must outlive the watch.
    ScriptedWatch(FakeDesktop& desktop, ui::Form& window) : desktop_(desktop), window_(window) {}
    bool goOn() override {
        // Counted before the callback runs, so the callback already sees its own step in
        // passSteps, and a step that calls the pass off is counted too.
        ++desktop_.passSteps;
        return !desktop_.onPassStep || desktop_.onPassStep(window_);
    }

private:
    FakeDesktop& desktop_;
    ui::Form& window_;
};
} // namespace

std::unique_ptr<ui::PassWatch> FakeDesktop::watchPass(ui::Form& window, const ui::Control& cancel) {
    passes.push_back(window.name() + '|' + cancel.name());
    return std::make_unique<ScriptedWatch>(*this, window);
}

// The callback runs inside this call, between show and close, so whatever it does to the form is
// done when the caller continues. A form it has closed itself is not closed a second time.
void FakeDesktop::showModal(ui::Form& form) {
    modalCaptions.push_back(form.caption());
    form.show();
    if (onModal) onModal(form);
    if (form.visible()) form.close();
}

std::optional<QString> FakeDesktop::openFile(const QString& title, const QString& filter) {
    fileDialogs.emplace_back(title, filter);
    if (files.empty()) throw ui::DesktopError("file dialog failed");
    auto f = files.front();
    files.pop_front();
    return f;
}

std::optional<ui::SaveChoice> FakeDesktop::saveFile(const QString& title, const QString& folder,
                                                    const QString& name,
                                                    const std::vector<ui::FileType>& types,
                                                    int type) {
    saveDialogs.push_back({title, folder, name, types, type});
    if (saveAnswers.empty()) throw ui::DesktopError("save dialog failed");
    const std::optional<SaveAnswer> answer = saveAnswers.front();
    saveAnswers.pop_front();
    if (!answer) return std::nullopt;
    ui::SaveChoice choice;
    choice.type = answer->type < 0 ? type : answer->type;
    // A relative name lands in the folder and an absolute one is kept: with folder "/home/u",
    // "a.csv" gives "/home/u/a.csv", while "/tmp/a.csv" stays as it is.
    choice.path = QDir(folder).filePath(answer->name);
    return choice;
}

std::optional<QString> FakeDesktop::prompt(const QString& caption, const QString& label,
                                           const QString& initial) {
    prompts.push_back(caption + '|' + label + '|' + initial);
    if (promptAnswers.empty()) return initial;
    // Both parts are copied out before the pop destroys the entry. Cancel is kept apart from an
    // empty text, which is returned as a real answer.
    const bool answered = promptAnswers.front().has_value();
    const QString text = promptAnswers.front().value_or(QString());
    promptAnswers.pop_front();
    if (!answered) return std::nullopt;
    return text;
}

std::optional<int> FakeDesktop::choose(const QString& caption, const QString& label,
                                       const QStringList& items, int current) {
    // An index outside the list records an empty item instead of failing.
    choices.push_back(caption + '|' + label + '|' + items.value(current));
    if (choiceAnswers.empty()) return current;
    auto a = choiceAnswers.front();
    choiceAnswers.pop_front();
    return a;
}

std::optional<int> FakeDesktop::printDialog(int copies) {
    printPresets.push_back(copies);
    if (printAnswers.empty()) return copies;
    auto a = printAnswers.front();
    printAnswers.pop_front();
    return a;
}
