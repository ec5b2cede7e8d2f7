/*
 * The setters store the new state before calling notify() or onChange, so a handler reads current
 * values.
 */
#include "ui/Choices.h"

namespace ui {

void ChoiceBox::setItems(std::vector<QString> items) {
    items_ = std::move(items);
    // Selection survives by index, not text: index 2 becomes -1 with two items, without onChange.
    if (selected_ >= static_cast<int>(items_.size())) selected_ = -1;
    notify();
}

void ChoiceBox::setSelected(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    if (selected_ == index) return;
    selected_ = index;
    notify();
    if (onChange) onChange();
}

void CheckBox::setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    notify();
    if (onChange) onChange();
}

void ProgressBar::setRange(qint64 maximum) {
    maximum_ = maximum < 0 ? 0 : maximum;
    value_ = 0;
    notify();
}

void ProgressBar::setValue(qint64 value) {
    // Until setRange gives a maximum above 0, a positive value is cut to 0.
    if (value > maximum_) value = maximum_;
    if (value_ == value) return;
    value_ = value;
    notify();
}

} // namespace ui
