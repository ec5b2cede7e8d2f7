#include "FakeDesktop.h"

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
