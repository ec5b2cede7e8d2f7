#include "ui/PassProgress.h"

#include <algorithm>

namespace ui {

PassProgress::PassProgress(Desktop& desktop, Form& window, Label& wait, QString waitText,
                           const Control& cancel)
    : wait_(wait), waitText_(std::move(waitText)), before_(wait.text()),
      watch_(desktop.watchPass(window, cancel)) {}

PassProgress::~PassProgress() {
    wait_.setText(before_);
}

QString PassProgress::Text(const QString& waitText, qint64 done, qint64 total) {
    // An empty archive is read as soon as it is opened.
    const qint64 percent = total > 0 ? std::clamp<qint64>(done * 100 / total, 0, 100) : 100;
    return waitText + QStringLiteral(" %1%").arg(percent);
}

bool PassProgress::step(qint64 done, qint64 total) {
    if (cancelled_) return false;
    // The label only changes when the figure does, so the screen is not asked to repaint
    // for every block read.
    wait_.setText(Text(waitText_, done, total));
    cancelled_ = !watch_->goOn();
    return !cancelled_;
}

} // namespace ui
