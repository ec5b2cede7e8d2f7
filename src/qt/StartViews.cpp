// The start screen, the splash window, the about window, the help window and the
// inventory selection.

#include "app/TfrmAvvio.h"
#include "app/TfrmSplash.h"
#include "help/LinkWindow.h"
#include "help/TfrmGuida.h"
#include "help/TfrmInfo.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "qt/Views.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace qtview {

namespace {

// With only a picture set, CommandImage stretches the drawing over the whole geometry, so the
// rectangle has to keep the picture's proportions. It is counted in the parent's pixels, not the
// window's.
CommandImage* Pic(Binder& b, ui::Image& m, const QString& name, QWidget* parent, QRect geometry) {
    ImageLook look;
    look.picture = Picture(name);
    auto* w = b.image(m, look, parent);
    w->setGeometry(geometry);
    return w;
}

CommandImage* Bar(Binder& b, ui::Image& m, QWidget* parent, QRect geometry, int fontSize,
                  const QString& caption = {}, const QString& icon = {}) {
    ImageLook look;
    look.bar = true;
    look.caption = caption;
    look.fontSize = fontSize;
    // An empty icon name must stay empty. Picture would turn it into ":/.svg", and the bar would
    // then create a renderer and keep room for an icon that is not there.
    if (!icon.isEmpty()) look.icon = Picture(icon);
    auto* w = b.image(m, look, parent);
    w->setGeometry(geometry);
    return w;
}

// The bottom row of the link windows: the link's icon and text at the left, "Chiudi" at
// the right.
void LinkRow(LinkWindow& f, Binder& b, ui::Image& icon, const QString& picture, QWidget* parent,
             int y, int linkWidth) {
    Pic(b, icon, picture, parent, QRect(22, y, 32, 32));
    ModelLabel* link = b.label(f.lnkWeb, parent);
    link->setFont(UiFont(QStringLiteral("Tahoma"), 18));
    // makeLink underlines the font the label has at this moment, so it has to follow setFont; in
    // the other order the new font would wipe out the underline.
    link->makeLink();
    link->setGeometry(62, y, linkWidth, 32);
    ModelButton* close = b.button(f.btnChiudi, parent);
    close->setFont(UiFont(QStringLiteral("Verdana"), 15));
    // The button is placed from the parent's right edge, so the caller must have given the parent
    // its final width first. For the splash window that gives 674 - 22 - 120 = 532. One pixel
    // higher and two taller than the icon, the button shares the row's middle line.
    close->setGeometry(parent->width() - 22 - 120, y - 1, 120, 34);
}

} // namespace

WindowSpec BuildAvvio(TfrmAvvio& f, Binder& b, QWidget* window) {
    QWidget* p = CentredPanel(window, Qt::white, kLightBlue, QSize(995, 692));
    // CentredPanel returns a QWidget but creates a Surface, and this cast relies on that.
    static_cast<Surface*>(p)->setFill(Qt::white, 14);

    Pic(b, f.imgInfo, QStringLiteral("btn-info"), p, QRect(18, 18, 56, 56));
    // The corner pictures keep an 18 pixel margin: 18 + 56 = 74, so this one runs from x = 921 to
    // 977. The lower pair takes the same 74 from the panel's height.
    Pic(b, f.imgGuida, QStringLiteral("btn-guida"), p, QRect(995 - 74, 18, 56, 56));
    Pic(b, f.imgLogo, QStringLiteral("logo"), p, QRect(232, 22, 96, 96));
    Pic(b, f.imgTitolo, QStringLiteral("title"), p, QRect(342, 26, 420, 90));
    Bar(b, f.imgSottotitolo, p, QRect(60, 134, 875, 38), 11, f.imgSottotitolo.caption());

    // Each half is a picture with its bar nine pixels beneath. This picture covers x 64 to 483 and
    // its bar 65 to 482; the right half mirrors them, ending at 931, which is 64 from the panel's
    // edge.
    Pic(b, f.imgMagazzino, QStringLiteral("magazzino"), p, QRect(64, 192, 419, 317));
    Bar(b, f.btnMagazzino, p, QRect(65, 518, 417, 49), 15, f.btnMagazzino.caption(),
        QStringLiteral("ico-nuovo"));
    Pic(b, f.imgInventario, QStringLiteral("inventario"), p, QRect(512, 192, 419, 317));
    Bar(b, f.btnInventario, p, QRect(513, 518, 417, 49), 15, f.btnInventario.caption(),
        QStringLiteral("ico-trova"));

    Pic(b, f.imgCopyright, QStringLiteral("btn-copyright"), p, QRect(18, 692 - 74, 56, 56));
    Pic(b, f.imgEsci, QStringLiteral("btn-esci"), p, QRect(995 - 74, 692 - 74, 56, 56));
    Bar(b, f.imgSito, p, QRect(150, 692 - 62, 695, 34), 10, f.imgSito.caption(),
        QStringLiteral("ico-web"));
    // Five pixels more each way than the minimum CentredPanel sets, which is 995 + 16 by 692 + 16,
    // or 1011 by 708.
    return {QSize(1016, 713), true};
}

WindowSpec BuildSplash(TfrmSplash& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::white, QColor(0x6B, 0x4A, 0x2F));
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    Pic(b, f.imgSplash, QStringLiteral("splash"), bg, QRect(24, 20, 625, 380));
    // The dark blue link needs a light ground on the dark end of the gradient.
    auto* plate = new Surface(bg);
    // The plate spans x 16 to 496 and y 428 to 472, so it surrounds the link, which ends at x =
    // 482. It is created before LinkRow because later siblings are stacked on top; made afterwards
    // it would cover the link.
    plate->setFill(QColor(255, 255, 255, 225), 8);
    plate->setGeometry(16, 428, 480, 44);
    // The layout has not run yet, so bg still has its default size. LinkRow reads the width to
    // place "Chiudi", hence the resize comes first.
    bg->resize(674, 490);
    LinkRow(f, b, f.imgWeb, QStringLiteral("web"), bg, 434, 420);
    return {QSize(674, 490), false};
}

WindowSpec BuildInfo(TfrmInfo& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::black, Qt::white);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    auto* band = new Surface(bg);
    band->setFill(Qt::white);
    band->setGeometry(0, 0, 473, 130);
    Pic(b, f.imgLogo, QStringLiteral("logo"), band, QRect(24, 17, 96, 96));
    auto* name = new QLabel(band);
    name->setTextFormat(Qt::RichText);
    name->setText(
        QStringLiteral("<div style='font-size:26px; font-weight:bold; color:#1F5FA8'>Stockaro</div>"
                       "<div style='font-size:13px; color:#5B6770'>Schede prodotto e "
                       "inventario del magazzino</div>"));
    name->setGeometry(136, 30, 320, 70);

    auto* info = new QLabel(bg);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    info->setText(QStringLiteral("Per informazioni, suggerimenti e assistenza scrivete agli autori "
                                 "del programma: basta un clic sull'indirizzo qui sotto."));
    info->setGeometry(24, 150, 425, 60);

    bg->resize(473, 290);
    // In this narrow window "Chiudi" starts at 473 - 142 = 331. The link ends at 62 + 260 = 322,
    // so one much wider would run under the button.
    LinkRow(f, b, f.imgEmail, QStringLiteral("email"), bg, 236, 260);
    return {QSize(473, 290), false};
}

WindowSpec BuildGuida(TfrmGuida& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::white, kLightBlue);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    auto* band = new Surface(bg);
    band->setFill(Qt::white);
    band->setGeometry(0, 0, 670, 90);
    Pic(b, f.imgLogo, QStringLiteral("logo"), band, QRect(22, 9, 72, 72));
    auto* name = new QLabel(QStringLiteral("Stockaro"), band);
    name->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: bold; color: #1F5FA8;"));
    name->setGeometry(110, 22, 400, 46);

    ModelLabel* title = b.label(f.lblTitolo, bg);
    title->setFont(UiFont(QStringLiteral("Arial"), 21, true));
    title->setGeometry(22, 104, 625, 30);

    // The topic text: read-only, word-wrapped, scrolling inside its box.
    auto* memo = new QPlainTextEdit(bg);
    // This box is made here and not through the binder, so its object name and its text have to be
    // carried over from the form by hand.
    memo->setObjectName(f.txtGuida.name());
    memo->setReadOnly(true);
    memo->setFont(UiFont(QStringLiteral("Verdana"), 15, true));
    memo->setGeometry(22, 144, 625, 350);
    auto sync = [memo, &f] {
        // replace works in place, so it is given a copy and the form's own text keeps its line
        // ends.
        memo->setPlainText(
            QString(f.txtGuida.text()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    };
    // The signal tells only of later changes; this first call shows the text the form already
    // holds.
    sync();
    f.txtGuida.changed.connect(sync);

    bg->resize(670, 572);
    LinkRow(f, b, f.imgPDF, QStringLiteral("pdf"), bg, 520, 380);
    return {QSize(670, 572), false};
}

WindowSpec BuildMenuRiepilogo(TfrmMenuRiepilogo& f, Binder& b, QWidget* window) {
    QWidget* p = CentredPanel(window, Qt::white, kLightBlue, QSize(995, 692));
    static_cast<Surface*>(p)->setFill(Qt::white, 14);

    auto* title = new QLabel(QStringLiteral("Visualizzazione inventario"), p);
    title->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: bold; color: #1F5FA8;"));
    title->setGeometry(0, 60, 995, 50);
    title->setAlignment(Qt::AlignCenter);
    // The start screen's inventory picture, smaller, between the title and the box.
    auto* picture = new QLabel(p);
    picture->setPixmap(QIcon(Picture(QStringLiteral("inventario"))).pixmap(140, 106));
    picture->setGeometry((995 - 140) / 2, 116, 140, 106);

    ModelLabel* above = b.label(f.lblIstruzioni, p);
    above->setFont(UiFont(QStringLiteral("Verdana"), 16));
    above->setGeometry(0, 230, 995, 30);
    above->setAlignment(Qt::AlignCenter);

    ModelLineEdit* box = b.edit(f.txtTipologia, p);
    box->setFont(UiFont(QStringLiteral("Verdana"), 29, true));
    box->setGeometry(197, 280, 460, 50);
    ModelButton* show = b.button(f.btnVisualizza, p);
    show->setFont(UiFont(QStringLiteral("Verdana"), 17, true));
    // The button ends at 672 + 140 = 812, the same right edge as the day box below, 600 + 212.
    show->setGeometry(672, 280, 140, 50);

    ModelLabel* below = b.label(f.lblTutti, p);
    below->setFont(UiFont(QStringLiteral("Verdana"), 14));
    below->setWordWrap(true);
    below->setAlignment(Qt::AlignCenter);
    below->setGeometry(150, 340, 695, 50);

    // The day of the inventory, under the category.
    ModelLabel* dayCaption = b.label(f.lblData, p);
    dayCaption->setFont(UiFont(QStringLiteral("Verdana"), 16));
    dayCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dayCaption->setGeometry(150, 402, 440, 40);
    ModelLineEdit* day = b.edit(f.txtData, p);
    day->setFont(UiFont(QStringLiteral("Verdana"), 20, true));
    // The hint appears only while the box is empty and is not part of its text, so the model still
    // holds an empty string.
    day->setPlaceholderText(QStringLiteral("oggi"));
    day->setGeometry(600, 400, 212, 44);

    // Shown on the press of "Visualizza", while the inventory is being read.
    ModelLabel* wait = b.label(f.lblAttendere, p);
    wait->setFont(UiFont(QStringLiteral("Verdana"), 17, true));
    wait->setStyleSheet(QStringLiteral("color: #1F5FA8;"));
    wait->setAlignment(Qt::AlignCenter);
    wait->setGeometry(0, 470, 995, 34);

    // The two bars are placed from the right edge: "Esci" covers x 825 to 973 and "Guida" 665 to
    // 813, which leaves 12 pixels between them and 22 at the end.
    Bar(b, f.imgGuida, p, QRect(995 - 170 - 160, 692 - 56, 148, 32), 11, QStringLiteral("Guida"),
        QStringLiteral("ico-guida"));
    Bar(b, f.imgEsci, p, QRect(995 - 170, 692 - 56, 148, 32), 11, QStringLiteral("Esci"),
        QStringLiteral("ico-esci"));
    return {QSize(1016, 713), true};
}

} // namespace qtview
