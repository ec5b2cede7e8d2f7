#include "qt/QtDesktop.h"

#include "app/Application.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "card/TfrmMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "qt/Binder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace qtview {

QtDesktop::QtDesktop() = default;
QtDesktop::~QtDesktop() = default;

QString QtDesktop::displayText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QUrl QtDesktop::targetUrl(const QString& target) {
    // A scheme of two letters or more ("http:", "mailto:", "file:"); a single letter
    // followed by a colon is a drive, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(target).hasMatch()) return QUrl(target, QUrl::TolerantMode);
    return QUrl::fromLocalFile(target);
}

void QtDesktop::message(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Stockaro"), displayText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtDesktop::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Stockaro"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDesktop::open(const QString& target) {
    // Whatever the desktop makes of it is not reported: a missing file or program leaves
    // the window as it is.
    QDesktopServices::openUrl(targetUrl(target));
}

std::optional<QString> QtDesktop::openFile(const QString& title, const QString& filter) {
    const QString file =
        QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
    if (file.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(file);
}

void QtDesktop::showModal(ui::Form& form) {
    DialogWindow dialog(form, QApplication::activeWindow());
    form.show();
    if (form.visible()) dialog.exec();
}

void QtDesktop::terminate() {
    QCoreApplication::quit();
}

void QtDesktop::attach(Application& app) {
    for (ui::Form* f : std::initializer_list<ui::Form*>{
             &app.frmPassword(), &app.frmCambiaPassword(), &app.frmAvvio(), &app.frmMagazzino(),
             &app.frmMenuRiepilogo()})
        screens_.push_back(std::make_unique<ScreenWindow>(*f));
}

} // namespace qtview
