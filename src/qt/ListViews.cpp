// The windows built around a list of cards: the search (criteria panel, then results
// panel), the low-stock list and the inventory view. Their lists are drawn in a fixed-width
// font so the columns of the item texts line up.

#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "qt/Views.h"

#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace qtview {

namespace {

constexpr int kDialogWidth = 862;
constexpr int kDialogHeight = 560;
constexpr int kMargin = 12;
constexpr int kInner = 20; // left and right margin inside a panel

const QColor kPanel(0xF9, 0xFB, 0xFE);

// The find-in-list instructions, the same in the three windows.
const QString kFindLine1 = QStringLiteral(
    "Immettere una o più parole consecutive presenti nella scheda in elenco da cercare e "
    "premere il pulsante Trova.");
const QString kFindLine2 = QStringLiteral(
    "Per spostarsi sulla voce successiva contenente la stessa chiave di ricerca, fare di nuovo "
    "clic su Trova.");
const QString kDoubleClickLine =
    QStringLiteral("Per richiamare i dati di una scheda, selezionarla con un doppio clic.");

// A gradient filling the whole window; the panels are laid on it.
QWidget* Background(QWidget* window, QSize size) {
    auto* bg = new GradientBackground(window, Qt::white, kLightBlue);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);
    bg->resize(size);
    return bg;
}

Surface* Shaded(QWidget* parent, QRect geometry, const QColor& fill, int radius) {
    auto* s = new Surface(parent);
    s->setFill(fill, radius);
    s->setGeometry(geometry);
    return s;
}

QLabel* Text(QWidget* parent, const QString& text, QRect geometry, const QFont& font,
             const QColor& colour = {}) {
    auto* l = new QLabel(text, parent);
    l->setFont(font);
    if (colour.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
    }
    l->setGeometry(geometry);
    return l;
}

// Instruction lines stacked one under the other, each wrapped when it is wider than the
// room it has; returns the bottom of the last one.
int Lines(QWidget* parent, const QStringList& lines, int left, int top, int width,
          const QColor& colour = {}) {
    const QFont font = UiFont(QStringLiteral("Tahoma"), 13);
    for (const QString& line : lines) {
        QLabel* l = Text(parent, line, QRect(left, top, width, 20), font, colour);
        l->setWordWrap(true);
        l->resize(width, l->heightForWidth(width));
        top += l->height() + 1;
    }
    return top;
}

// A label bound to its model, in a colour of the layout: the binding keeps the palette for
// the model's own colour, so the layout's colour goes through the style sheet.
ModelLabel* Coloured(Binder& b, ui::Label& model, QWidget* parent, QRect geometry,
                     const QFont& font, const QColor& colour) {
    ModelLabel* l = b.label(model, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
    l->setGeometry(geometry);
    return l;
}

// A white toolbar glyph on a small blue rounded square: the mark of a panel's subject.
void Badge(QWidget* parent, const QString& icon, QRect geometry) {
    Surface* s = Shaded(parent, geometry, kBlue, 8);
    auto* pic = new QLabel(s);
    const int side = geometry.height() * 3 / 4;
    pic->setPixmap(QIcon(Picture(icon)).pixmap(side, side));
    pic->setGeometry((geometry.width() - side) / 2, (geometry.height() - side) / 2, side, side);
}

ModelButton* Push(Binder& b, ui::Button& model, QWidget* parent, QRect geometry,
                  bool bold = false) {
    ModelButton* w = b.button(model, parent);
    w->setFont(UiFont(QStringLiteral("Tahoma"), 14, bold));
    w->setGeometry(geometry);
    return w;
}

ModelListView* List(Binder& b, ui::ListBox& model, QWidget* parent, QRect geometry) {
    ModelListView* w = b.list(model, parent);
    w->setGeometry(geometry);
    return w;
}

// The two find instructions, then the find box with "Trova" on one row; returns the
// bottom of that row.
int FindRow(ListWindow& f, Binder& b, QWidget* parent, int left, int top, int width, int boxWidth) {
    const int boxTop = Lines(parent, {kFindLine1, kFindLine2}, left, top, width) + 8;
    ModelLineEdit* box = b.edit(f.txtTrova, parent);
    box->setFont(UiFont(QStringLiteral("Tahoma"), 15));
    box->setGeometry(left, boxTop, boxWidth, 30);
    Push(b, f.btnTrova, parent, QRect(left + boxWidth + 10, boxTop - 1, 110, 32), true);
    return boxTop + 30;
}

// The results of the search and the low-stock list share their layout: badge and find
// row at the top, the list, up to two lines under it at the left and the two buttons at
// the bottom right. Returns the top of the lines under the list.
int ResultsLayout(ListWindow& f, Binder& b, QWidget* panel, const QString& badge, ui::Button& print,
                  ui::Button& close) {
    const int width = panel->width();
    Badge(panel, badge, QRect(kInner, 16, 36, 36));
    const int findBottom = FindRow(f, b, panel, kInner + 48, 12, width - 2 * kInner - 48, 520);
    const int listTop = findBottom + 12;
    const int listBottom = panel->height() - 16 - 56;
    List(b, f.lstRecords, panel, QRect(kInner, listTop, width - 2 * kInner, listBottom - listTop));
    const int buttonsTop = panel->height() - 16 - 34;
    const int closeLeft = width - kInner - 110;
    Push(b, print, panel, QRect(closeLeft - 10 - 110, buttonsTop, 110, 34));
    Push(b, close, panel, QRect(closeLeft, buttonsTop, 110, 34));
    return listBottom + 6;
}

void DoubleClickLine(QWidget* panel, int top) {
    Text(panel, kDoubleClickLine, QRect(kInner, top, 600, 22),
         UiFont(QStringLiteral("Tahoma"), 14, true), kCrimson);
}

} // namespace

WindowSpec BuildTrovaMagazzino(TfrmTrovaMagazzino& f, Binder& b, QWidget* window) {
    QWidget* bg = Background(window, QSize(kDialogWidth, kDialogHeight));
    const QRect panelArea(kMargin, kMargin, kDialogWidth - 2 * kMargin,
                          kDialogHeight - 2 * kMargin);

    // The criteria: instructions, ten captioned boxes on a shaded section, the wait label
    // and the two buttons.
    Surface* avvio = Shaded(bg, panelArea, kPanel, 14);
    b.panel(f.panAvvio, avvio);
    // The instructions take the panel's whole width, so each stays on one line.
    const int instructionsBottom = Lines(
        avvio,
        {QStringLiteral("Immettere nei campi prescelti una o più parole consecutive presenti nelle "
                        "schede da trovare e premere il pulsante Cerca."),
         QStringLiteral("Lasciare in bianco tutti gli altri campi."),
         QStringLiteral(
             "Per ogni ricerca è possibile utilizzare uno o più campi contemporaneamente.")},
        kInner, 10, panelArea.width() - 2 * kInner);

    constexpr int kRowStep = 36;
    Surface* criteria =
        Shaded(avvio,
               QRect(kInner, instructionsBottom + 10, panelArea.width() - 2 * kInner,
                     18 + TfrmTrovaMagazzino::kCriteria * kRowStep),
               kSection, 10);
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i) {
        const int y = 12 + i * kRowStep;
        Text(criteria, TfrmTrovaMagazzino::CriterionCaption(i), QRect(16, y + 4, 260, 20),
             UiFont(QStringLiteral("Tahoma"), 14, true), kBlue);
        ModelLineEdit* box = b.edit(f.criterion(i), criteria);
        box->setFont(UiFont(QStringLiteral("Tahoma"), 15));
        box->setGeometry(284, y, criteria->width() - 284 - 16, 28);
    }

    const int buttonsTop = panelArea.height() - 16 - 34;
    Coloured(b, f.lblAttendere, avvio, QRect(kInner, buttonsTop, 520, 34),
             UiFont(QStringLiteral("Tahoma"), 16, true), kBlue);
    const int searchLeft = panelArea.width() - kInner - 110;
    Push(b, f.btnAnnulla, avvio, QRect(searchLeft - 10 - 110, buttonsTop, 110, 34));
    // "Cerca" is the window's main button, the one marked as such.
    Push(b, f.btnCerca, avvio, QRect(searchLeft, buttonsTop, 110, 34), true)->setDefault(true);

    // The results: find row, list, count, the double-click hint and the two buttons.
    Surface* container = Shaded(bg, panelArea, kPanel, 14);
    b.panel(f.panContainer, container);
    const int under =
        ResultsLayout(f, b, container, QStringLiteral("ico-trova"), f.btnStampa, f.btnChiudi);
    Coloured(b, f.lblTrovate, container, QRect(kInner, under, 560, 22),
             UiFont(QStringLiteral("Tahoma"), 14, true), kBlue);
    DoubleClickLine(container, under + 24);
    // The labels of the listed cards, at the end of the find row: the row under the list
    // is taken by its own lines and buttons.
    const QRect trova = b.widgetFor(&f.btnTrova)->geometry();
    Push(b, f.btnEtichette, container,
         QRect(container->width() - kInner - 100, trova.top(), 100, trova.height()));
    // While the archive is read for the list (the chosen card, the labels), "Annulla"
    // stands where "Chiudi" is.
    Push(b, f.btnAnnullaLettura, container, b.widgetFor(&f.btnChiudi)->geometry());

    return {QSize(kDialogWidth, kDialogHeight), false};
}

WindowSpec BuildSottoscorta(TfrmSottoscorta& f, Binder& b, QWidget* window) {
    QWidget* bg = Background(window, QSize(kDialogWidth, kDialogHeight));
    Surface* container =
        Shaded(bg, QRect(kMargin, kMargin, kDialogWidth - 2 * kMargin, kDialogHeight - 2 * kMargin),
               kPanel, 14);
    container->setObjectName(QStringLiteral("panContainer"));
    const int under =
        ResultsLayout(f, b, container, QStringLiteral("ico-sottoscorta"), f.btnStampa, f.btnChiudi);
    // While the list is being built: how far, under the list, and "Annulla" where "Chiudi"
    // stands.
    Coloured(b, f.lblAttendere, container, QRect(kInner, under, 560, 22),
             UiFont(QStringLiteral("Tahoma"), 14, true), kBlue);
    Push(b, f.btnAnnulla, container, b.widgetFor(&f.btnChiudi)->geometry());
    DoubleClickLine(container, under + 24);
    return {QSize(kDialogWidth, kDialogHeight), false};
}

WindowSpec BuildRiepilogo(TfrmRiepilogo& f, Binder& b, QWidget* window) {
    // The inventory lines are wider than the designed panel: on a larger screen the panel
    // grows, up to a size where whole lines fit, so the value column shows without
    // scrolling sideways.
    QSize panelSize(995, 692);
    if (const QScreen* screen = window->screen())
        panelSize = panelSize.expandedTo(
            (screen->availableGeometry().size() - QSize(40, 40)).boundedTo(QSize(1300, 900)));
    QWidget* p = CentredPanel(window, Qt::white, kLightBlue, panelSize);
    static_cast<Surface*>(p)->setFill(kPanel, 14);
    const int width = panelSize.width();

    // The category at the top, on a shaded band.
    Surface* band = Shaded(p, QRect(kInner, 14, width - 2 * kInner, 72), kSection, 10);
    Badge(band, QStringLiteral("ico-trova"), QRect(14, 14, 44, 44));
    Text(band, QStringLiteral("Tipologia selezionata:"), QRect(72, 8, 400, 22),
         UiFont(QStringLiteral("Verdana"), 15));
    Coloured(b, f.titTipologia, band, QRect(72, 30, band->width() / 2 - 72, 36),
             UiFont(QStringLiteral("Verdana"), 24, true), kBlue);
    // A dated inventory says its day and since when movements are recorded.
    ModelLabel* dated =
        Coloured(b, f.lblMovimenti, band, QRect(band->width() / 2, 8, band->width() / 2 - 14, 58),
                 UiFont(QStringLiteral("Verdana"), 14, true), kCrimson);
    dated->setWordWrap(true);
    dated->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const int findBottom = FindRow(f, b, p, kInner, 98, width - 2 * kInner - 80, 560);
    ImageLook guide;
    guide.picture = Picture(QStringLiteral("btn-guida"));
    b.image(f.imgGuida, guide, p)->setGeometry(width - kInner - 48, 112, 48, 48);

    // From the bottom up: buttons and count, the total, and the list filling the rest.
    const int bottomTop = panelSize.height() - 14 - 36;
    const int totalTop = bottomTop - 8 - 32;
    const int listTop = findBottom + 12;
    List(b, f.lstRecords, p, QRect(kInner, listTop, width - 2 * kInner, totalTop - 6 - listTop));

    // The total under the list's right end.
    auto* totalCaption = Text(p, QStringLiteral("Valore totale:"),
                              QRect(width - kInner - 320 - 180, totalTop, 170, 32),
                              UiFont(QStringLiteral("Verdana"), 17));
    totalCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Coloured(b, f.lblTotale, p, QRect(width - kInner - 320, totalTop, 320, 32),
             UiFont(QStringLiteral("Verdana"), 21, true), kBlue)
        ->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The count on a status band, and the two buttons.
    Surface* status = Shaded(p, QRect(kInner, bottomTop, 600, 36), kStatus, 8);
    Coloured(b, f.panInfo, status, QRect(12, 0, 600 - 24, 36), UiFont(QStringLiteral("Tahoma"), 15),
             Qt::white);
    const int exitLeft = width - kInner - 110;
    Push(b, f.btnStampa, p, QRect(exitLeft - 10 - 190, bottomTop, 190, 36));
    Push(b, f.btnEsci, p, QRect(exitLeft, bottomTop, 110, 36));
    // While the inventory is being built, in the place of "Esci".
    Push(b, f.btnAnnulla, p, QRect(exitLeft, bottomTop, 110, 36));

    return {QSize(1016, 713), true};
}

} // namespace qtview
