/*
 * Answers for an absent user: asking for a printer throws, and a pass is never told to stop.
 */
#include "ui/UnattendedDesktop.h"

#include "ui/Controls.h"

#include <stdexcept>

namespace ui {

Canvas& UnattendedDesktop::printer() {
    throw std::logic_error("nobody chose a printer");
}

namespace {
class EndlessWatch : public PassWatch {
public:
    bool goOn() override { return true; }
};
} // namespace

std::unique_ptr<PassWatch> UnattendedDesktop::watchPass(Form&, const Control&) {
    return std::make_unique<EndlessWatch>();
}

void UnattendedDesktop::showModal(Form& form) {
    form.show();
    // The form may already have closed itself while being shown.
    if (form.visible()) form.close();
}

} // namespace ui
