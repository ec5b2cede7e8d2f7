#include "qt/Binder.h"

#include "qt/Boundary.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace qtview {

namespace {
QColor Rgb(unsigned rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
} // namespace

Binder::Binder(ui::Form& form, QWidget* window) : form_(form), window_(window) {
    const int id = form.changed.connect([this] {
        window_->setWindowTitle(form_.caption());
        if (window_->isVisible()) followFocus();
    });
    connections_.emplace_back(&form.changed, id);
    window_->setWindowTitle(form_.caption());
}

Binder::~Binder() {
    for (auto& [signal, id] : connections_)
        signal->disconnect(id);
}

void Binder::watch(ui::Control& control, QWidget* widget, std::function<void()> sync) {
    widgets_[&control] = widget;
    sync();
    connections_.emplace_back(&control.changed, control.changed.connect(std::move(sync)));
}

QWidget* Binder::widgetFor(const ui::Control* control) const {
    const auto it = widgets_.find(control);
    return it == widgets_.end() ? nullptr : it->second;
}

void Binder::followFocus() {
    QWidget* w = widgetFor(form_.focused());
    const bool requested = form_.focusRequests() != focusRequests_;
    focusRequests_ = form_.focusRequests();
    if (!w || !w->isVisible()) return;
    if (!w->hasFocus())
        w->setFocus(Qt::OtherFocusReason); // the box selects its text as it takes the focus
    else if (auto* e = qobject_cast<QLineEdit*>(w); e && requested)
        e->selectAll();
}

ModelLineEdit* Binder::edit(ui::Edit& model, QWidget* parent) {
    auto* w = new ModelLineEdit(model, form_, parent);
    watch(model, w, [w, &model] {
        if (w->text() != model.text()) w->setText(model.text());
        w->setReadOnly(model.readOnly());
        w->setEchoMode(model.password() ? QLineEdit::Password : QLineEdit::Normal);
        w->setEnabled(model.enabled());
        w->setVisible(model.visible());
    });
    return w;
}

ModelButton* Binder::button(ui::Button& model, QWidget* parent) {
    auto* w = new ModelButton(model, form_, parent);
    watch(model, w, [w, &model] {
        w->setText(model.caption());
        w->setEnabled(model.enabled());
        w->setVisible(model.visible());
    });
    return w;
}

ModelLabel* Binder::label(ui::Label& model, QWidget* parent) {
    auto* w = new ModelLabel(model, parent);
    const QPalette base = w->palette();
    watch(model, w, [w, &model, base] {
        w->setText(model.text());
        QPalette pal = base;
        if (model.color() != 0) pal.setColor(QPalette::WindowText, Rgb(model.color()));
        w->setPalette(pal);
        const bool appears = model.visible() && !w->isVisible();
        w->setVisible(model.visible());
        // A wait label goes up just before a long pass that keeps the window from being
        // repainted: it must reach the screen now, not when the pass is over.
        if (appears) w->repaint();
    });
    return w;
}

CommandImage* Binder::image(ui::Image& model, const ImageLook& look, QWidget* parent) {
    auto* w = new CommandImage(model, look, parent);
    watch(model, w, [w, &model] {
        w->setToolTip(model.toolTip());
        w->setEnabled(model.enabled());
        w->setVisible(model.visible());
    });
    return w;
}

ModelListView* Binder::list(ui::ListBox& model, QWidget* parent) {
    auto* w = new ModelListView(model, form_, parent);
    watch(model, w, [w] { w->sync(); });
    return w;
}

QComboBox* Binder::choice(ui::ChoiceBox& model, QWidget* parent) {
    auto* w = new QComboBox(parent);
    w->setObjectName(model.name());
    watch(model, w, [w, &model] {
        QStringList items(model.items().begin(), model.items().end());
        QStringList shown;
        for (int i = 0; i < w->count(); ++i)
            shown << w->itemText(i);
        if (shown != items) {
            const QSignalBlocker quiet(w);
            w->clear();
            w->addItems(items);
        }
        if (w->currentIndex() != model.selected()) {
            const QSignalBlocker quiet(w);
            w->setCurrentIndex(model.selected());
        }
        w->setEnabled(model.enabled());
        w->setVisible(model.visible());
    });
    QObject::connect(w, &QComboBox::currentIndexChanged, w,
                     [&model](int index) { Run([&model, index] { model.setSelected(index); }); });
    return w;
}

QCheckBox* Binder::check(ui::CheckBox& model, QWidget* parent) {
    auto* w = new QCheckBox(model.caption(), parent);
    w->setObjectName(model.name());
    watch(model, w, [w, &model] {
        if (w->isChecked() != model.checked()) {
            const QSignalBlocker quiet(w);
            w->setChecked(model.checked());
        }
        w->setEnabled(model.enabled());
        w->setVisible(model.visible());
    });
    QObject::connect(w, &QCheckBox::toggled, w,
                     [&model](bool on) { Run([&model, on] { model.setChecked(on); }); });
    return w;
}

QProgressBar* Binder::progress(ui::ProgressBar& model, QWidget* parent) {
    auto* w = new QProgressBar(parent);
    w->setObjectName(model.name());
    watch(model, w, [w, &model] {
        // The bar counts in steps of at most a million, whatever the number of rows.
        const qint64 scale = model.maximum() > 1000000 ? model.maximum() / 1000000 + 1 : 1;
        const bool moved = w->maximum() != int(model.maximum() / scale) ||
                           w->isVisible() != model.visible();
        const int before = w->maximum() > 0 ? int(qint64(w->value()) * 100 / w->maximum()) : -1;
        w->setRange(0, int(model.maximum() / scale));
        w->setValue(int(model.value() / scale));
        w->setVisible(model.visible());
        // The command that moves the bar runs without returning to the event loop, so the bar
        // is painted at once; but only when the percent it shows changes: an import moves it
        // for every row, and a hundred thousand paints took longer than the import.
        const int now = w->maximum() > 0 ? int(qint64(w->value()) * 100 / w->maximum()) : -1;
        if (w->isVisible() && (moved || now != before)) w->repaint();
    });
    return w;
}

QWidget* Binder::panel(ui::Panel& model, QWidget* widget) {
    widget->setObjectName(model.name());
    watch(model, widget, [widget, &model] {
        widget->setEnabled(model.enabled());
        widget->setVisible(model.visible());
    });
    return widget;
}

// ----------------------------------------------------------------------------------------

ScreenWindow::ScreenWindow(ui::Form& form) : form_(form) {
    setObjectName(form.name());
    connection_ = form.changed.connect([this] { sync(); });
    sync();
}

ScreenWindow::~ScreenWindow() {
    form_.changed.disconnect(connection_);
}

void ScreenWindow::sync() {
    if (form_.visible() && !binder_) {
        binder_ = std::make_unique<Binder>(form_, this);
        spec_ = FindViewBuilder(form_)(form_, *binder_, this);
        if (spec_.size.isValid()) resize(spec_.size);
    }
    if (form_.visible() && !isVisible()) {
        if (spec_.maximized) {
            // Without a window manager a maximised window keeps its own size: fill the
            // screen ourselves.
            if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
            showMaximized();
        } else
            show();
        activateWindow();
        raise();
    } else if (!form_.visible() && isVisible()) {
        hide();
    }
}

void ScreenWindow::closeEvent(QCloseEvent* event) {
    // The form decides what closing means (hand over to another screen, end the
    // program); the widget only follows its visibility.
    event->ignore();
    Run([this] { form_.close(); });
}

void ScreenWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (binder_) binder_->followFocus();
}

// ----------------------------------------------------------------------------------------

DialogWindow::DialogWindow(ui::Form& form, QWidget* parent)
    : QDialog(parent), form_(form), binder_(form, this) {
    setObjectName(form.name());
    // No buttons in the title bar: the dialog is left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const WindowSpec spec = FindViewBuilder(form)(form, binder_, this);
    maximized_ = spec.maximized;
    if (maximized_) {
        // A maximised dialog fills the screen's free area (also without a window manager)
        // and keeps the window manager's own maximise behaviour.
        if (const QScreen* s = screen()) resize(s->availableGeometry().size());
        setWindowState(windowState() | Qt::WindowMaximized);
    } else if (spec.size.isValid())
        setFixedSize(spec.size);
    formShown_ = form.visible();
    // The dialog may be on the screen before its form is shown (so a long pass run by the
    // form's show event is seen): it ends when the form, once shown, is hidden again.
    connection_ = form.changed.connect([this] {
        if (form_.visible())
            formShown_ = true;
        else if (formShown_ && isVisible())
            done(0);
    });
}

DialogWindow::~DialogWindow() {
    form_.changed.disconnect(connection_);
}

void DialogWindow::reject() {
    Run([this] { form_.close(); });
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    Run([this] { form_.close(); });
}

void DialogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A maximised dialog is placed by its maximised state, the others centred.
    if (const QScreen* s = screen(); s && !maximized_) {
        const QRect area = s->availableGeometry();
        move(area.center() - rect().center());
    }
    binder_.followFocus();
}

} // namespace qtview
