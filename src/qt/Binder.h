#pragma once

#include "qt/Widgets.h"
#include "ui/Choices.h"
#include "ui/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QProgressBar>
#include <QWidget>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qtview {

// Keeps the widgets of one window in step with its models: every model change reaches
// its widget, and the window follows the form's caption, visibility and focus.
class Binder {
public:
    Binder(ui::Form& form, QWidget* window);
    ~Binder();
    Binder(const Binder&) = delete;
    Binder& operator=(const Binder&) = delete;

    ui::Form& form() const { return form_; }

    ModelLineEdit* edit(ui::Edit& model, QWidget* parent);
    ModelButton* button(ui::Button& model, QWidget* parent);
    ModelLabel* label(ui::Label& model, QWidget* parent);
    CommandImage* image(ui::Image& model, const ImageLook& look, QWidget* parent);
    ModelListView* list(ui::ListBox& model, QWidget* parent);
    QComboBox* choice(ui::ChoiceBox& model, QWidget* parent);
    QCheckBox* check(ui::CheckBox& model, QWidget* parent);
    QProgressBar* progress(ui::ProgressBar& model, QWidget* parent);
    // A container widget built by the view that shows and hides as its panel model says.
    QWidget* panel(ui::Panel& model, QWidget* widget);

    QWidget* widgetFor(const ui::Control* control) const;
    // Gives the keyboard focus to the widget of the form's focused control; a box the
    // program sent the focus to again has its text selected once more.
    void followFocus();

private:
    void watch(ui::Control& control, QWidget* widget, std::function<void()> sync);

    ui::Form& form_;
    QWidget* window_;
    std::vector<std::pair<ui::Signal*, int>> connections_;
    std::map<const ui::Control*, QWidget*> widgets_;
    int focusRequests_ = 0;
};

// How a window is put on the screen.
struct WindowSpec {
    QSize size;             // client size; for a maximised window the designed size
    bool maximized = false; // opens maximised
};

// Builds the widgets of a form's window into `window` and says how to show it.
using ViewBuilder = std::function<WindowSpec(ui::Form&, Binder&, QWidget* window)>;
ViewBuilder FindViewBuilder(ui::Form& form);

// One of the screens the user moves between: hidden and shown as its form says; its
// close box runs the form's close event.
class ScreenWindow : public QWidget {
public:
    explicit ScreenWindow(ui::Form& form);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    ui::Form& form_;
    // Made when the screen is first shown: the program starts with only the access window
    // built, and a screen the user never opens costs nothing.
    std::unique_ptr<Binder> binder_;
    WindowSpec spec_;
    int connection_ = 0;

public:
    ~ScreenWindow() override;
};

// A modal dialog for a form created afresh for one opening; it ends when the form is
// hidden. Escape closes the form as its own Close or Cancel button does.
class DialogWindow : public QDialog {
public:
    DialogWindow(ui::Form& form, QWidget* parent);
    ~DialogWindow() override;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ui::Form& form_;
    Binder binder_;
    int connection_ = 0;
    bool maximized_ = false;
    bool formShown_ = false;
};

} // namespace qtview
