#pragma once

#include "ui/Controls.h"

#include <QString>

#include <functional>
#include <vector>

// The controls of the spreadsheet exchange's windows: a choice of fixed texts, a check box
// and a progress bar. Models only, like the other controls; the views bind them.
namespace ui {

// A drop-down choice among fixed texts, one of them selected (or none, -1). onChange fires
// when the user or the program picks another item.
class ChoiceBox : public Control {
public:
    using Control::Control;

    bool focusable() const override { return true; }

    const std::vector<QString>& items() const { return items_; }
    void setItems(std::vector<QString> items);
    int selected() const { return selected_; }
    void setSelected(int index);

    std::function<void()> onChange;

private:
    std::vector<QString> items_;
    int selected_ = -1;
};

// A check box with its caption. onChange fires when the mark changes, by the user or the
// program.
class CheckBox : public Control {
public:
    CheckBox(QString name, QString caption)
        : Control(std::move(name)), caption_(std::move(caption)) {}

    bool focusable() const override { return true; }
    const QString& caption() const { return caption_; }
    bool checked() const { return checked_; }
    void setChecked(bool checked);

    std::function<void()> onChange;

private:
    QString caption_;
    bool checked_ = false;
};

// A progress bar: how far a long command has got, `value` of `maximum` steps.
class ProgressBar : public Control {
public:
    using Control::Control;

    qint64 value() const { return value_; }
    qint64 maximum() const { return maximum_; }
    void setRange(qint64 maximum);
    void setValue(qint64 value);

private:
    qint64 value_ = 0;
    qint64 maximum_ = 0;
};

} // namespace ui
