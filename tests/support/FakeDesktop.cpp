#include "FakeDesktop.h"

#include <stdexcept>

bool FakeDesktop::confirm(const QString& text) {
    questions.push_back(text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.pop_front();
    return a;
}

void FakeDesktop::showModal(ui::Form& form) {
    modalCaptions.push_back(form.caption());
    form.show();
    if (onModal) onModal(form);
    if (form.visible()) form.close();
}

std::optional<QString> FakeDesktop::openFile(const QString& title, const QString& filter) {
    fileDialogs.emplace_back(title, filter);
    if (files.empty()) throw std::runtime_error("file dialog failed");
    auto f = files.front();
    files.pop_front();
    return f;
}
