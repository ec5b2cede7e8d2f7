// The access window and the change-password window: small fixed windows, centred.

#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "qt/Views.h"

#include <QLabel>
#include <QScreen>

namespace qtview {

namespace {

// Lays out the two password windows by fixed coordinates instead of Qt layouts. Each builder makes
// the ground first, places pictures and the form's labels, fields and buttons on it through the
// Binder, and last fixes the window's size and centres it. Siblings created later are drawn above
// earlier ones, so the title band has to exist before the pictures and titles that lie over it.
const QColor kBand(0xF4, 0xF8, 0xFD);

// A small window's ground: a white title band over a light gradient.
QWidget* Ground(QWidget* window, int width, int bandHeight) {
    auto* bg = new GradientBackground(window, Qt::white, QColor(0xDC, 0xEB, 0xFA));
    // The height only has to exceed that of either window, which clips the rest: the final height
    // is not known yet here.
    bg->setGeometry(0, 0, width, 2000);
    auto* band = new Surface(bg);
    band->setFill(Qt::white);
    band->setGeometry(0, 0, width, bandHeight);
    return bg;
}

QLabel* PictureLabel(const QString& name, QWidget* parent, QRect geometry) {
    auto* l = new QLabel(parent);
    l->setPixmap(QIcon(Picture(name)).pixmap(geometry.size()));
    l->setGeometry(geometry);
    return l;
}

ModelLabel* Text(Binder& b, ui::Label& m, QWidget* parent, QRect geometry, int size,
                 bool bold = false) {
    ModelLabel* l = b.label(m, parent);
    l->setFont(UiFont(QStringLiteral("Verdana"), size, bold));
    l->setGeometry(geometry);
    return l;
}

ModelLineEdit* Secret(Binder& b, ui::Edit& m, QWidget* parent, QRect geometry) {
    ModelLineEdit* e = b.edit(m, parent);
    e->setFont(UiFont(QStringLiteral("Verdana"), 19, true));
    e->setGeometry(geometry);
    return e;
}

ModelButton* Push(Binder& b, ui::Button& m, QWidget* parent, QRect geometry) {
    ModelButton* w = b.button(m, parent);
    w->setFont(UiFont(QStringLiteral("Verdana"), 15));
    w->setGeometry(geometry);
    return w;
}

// Fixed, centred, no buttons in the title bar.
WindowSpec Fixed(QWidget* window, QSize size) {
    // CustomizeWindowHint drops the default title-bar hints, so only the title itself is asked
    // for.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->setFixedSize(size);
    // The available area leaves out the desktop's panels; half the size is taken off its centre to
    // get the top left corner.
    if (const QScreen* s = window->screen())
        window->move(s->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    return {size, false};
}

} // namespace

WindowSpec BuildPassword(TfrmPassword& f, Binder& b, QWidget* window) {
    const int w = 520;
    QWidget* bg = Ground(window, w, 110);
    PictureLabel(QStringLiteral("logo"), bg, QRect(20, 14, 80, 80));
    Text(b, f.lblTitolo1, bg, QRect(116, 30, 390, 22), 14, true);
    Text(b, f.lblTitolo2, bg, QRect(116, 54, 390, 22), 14, true);

    auto* notice = new Surface(bg);
    notice->setFill(QColor(0xFF, 0xF4, 0xF4), 8);
    notice->setGeometry(20, 124, w - 40, 62);
    // Placed relative to the notice, not the window: the notice is 480 wide, so 12 + 456 leaves 12
    // free on the right as well.
    Text(b, f.lblAvviso1, notice, QRect(12, 8, w - 64, 22), 13);
    Text(b, f.lblAvviso2, notice, QRect(12, 32, w - 64, 22), 13);

    PictureLabel(QStringLiteral("lucchetto"), bg, QRect(20, 204, 72, 72));
    Text(b, f.lblPrompt, bg, QRect(108, 204, 380, 22), 14);
    Secret(b, f.txtPassword, bg, QRect(108, 234, 290, 38));
    Push(b, f.cmdOK, bg, QRect(410, 234, 90, 38));

    Push(b, f.cmdEsci, bg, QRect(20, 300, 130, 36));
    Push(b, f.btnCambiaPassword, bg, QRect(w - 20 - 190, 300, 190, 36));
    return Fixed(window, QSize(w, 356));
}

WindowSpec BuildCambiaPassword(TfrmCambiaPassword& f, Binder& b, QWidget* window) {
    const int w = 500;
    QWidget* bg = Ground(window, w, 100);
    PictureLabel(QStringLiteral("lucchetto"), bg, QRect(20, 14, 72, 72));
    Text(b, f.lblTitolo1, bg, QRect(110, 28, 380, 22), 14, true);
    Text(b, f.lblTitolo2, bg, QRect(110, 52, 380, 22), 14, true);

    int y = 118;
    // Each label and its field take 70 units: the rows start at 118, 188 and 258, and y ends at
    // 328 for the buttons.
    for (auto [label, box] : {std::pair{&f.lblPasswordOld, &f.txtPasswordOld},
                              std::pair{&f.lblPasswordNew, &f.txtPasswordNew},
                              std::pair{&f.lblConferma, &f.txtConferma}}) {
        Text(b, *label, bg, QRect(24, y, 300, 20), 13);
        Secret(b, *box, bg, QRect(24, y + 22, 320, 36));
        y += 70;
    }
    PictureLabel(QStringLiteral("chiave"), bg, QRect(370, 150, 96, 96));
    Push(b, f.cmdEsci, bg, QRect(24, y + 10, 130, 36));
    Push(b, f.cmdOK, bg, QRect(w - 24 - 130, y + 10, 130, 36));
    // The buttons end at y + 46, so 20 stay free below them; with y at 328 the window is 394 high.
    return Fixed(window, QSize(w, y + 66));
}

} // namespace qtview
