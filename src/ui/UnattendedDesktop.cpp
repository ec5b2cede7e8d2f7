#include "ui/UnattendedDesktop.h"

#include "ui/Controls.h"

#include <stdexcept>

namespace ui {

Canvas& UnattendedDesktop::printer() {
    throw std::logic_error("nobody chose a printer");
}

void UnattendedDesktop::showModal(Form& form) {
    form.show();
    if (form.visible()) form.close();
}

} // namespace ui
