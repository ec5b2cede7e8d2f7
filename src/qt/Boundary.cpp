/*
 * Runs a handler inside a try block and turns whatever it throws into a modal error box, so the
 * caller carries on as after a normal return.
 */
#include "qt/Boundary.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace qtview {

namespace {
void report(const QString& detail) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Stockaro"),
                    QStringLiteral("Si è verificato un errore imprevisto. L'operazione è stata "
                                   "interrotta.\n\nDettagli: %1")
                        .arg(detail),
                    QMessageBox::Ok, QApplication::activeWindow());
    // exec() runs its own event loop, so Run returns only once the user has closed the box.
    box.exec();
}
} // namespace

void Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        report(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report(QStringLiteral("errore sconosciuto"));
    }
}

} // namespace qtview
