// The windows built around a list of cards: the search (criteria panel, then results
// panel), the low-stock list and the inventory view. Their lists are drawn in a fixed-width
// font so the columns of the item texts line up.

#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "qt/Views.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace qtview {

namespace {

constexpr int kDialogWidth = 862;
constexpr int kDialogHeight = 560;
constexpr int kMargin = 12;
constexpr int kInner = 20; // left and right margin inside a panel

const QColor kLightBlue(0xBF, 0xD8, 0xEF);
const QColor kPanel(0xF9, 0xFB, 0xFE);
const QColor kSection(0xE3, 0xEE, 0xF9);
const QColor kBlue(0x1F, 0x5F, 0xA8);
const QColor kCrimson(0xDC, 0x14, 0x3C);
const QColor kStatus(0x4F, 0x5D, 0x8A);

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
int FindRow(ListWindow& f, Binder& b, QWidget* parent, int left, int top, int boxWidth) {
    const QFont font = UiFont(QStringLiteral("Tahoma"), 14);
    Text(parent, kFindLine1, QRect(left, top, 820, 20), font);
    Text(parent, kFindLine2, QRect(left, top + 21, 820, 20), font);
    ModelLineEdit* box = b.edit(f.txtTrova, parent);
    box->setFont(UiFont(QStringLiteral("Tahoma"), 15));
    box->setGeometry(left, top + 50, boxWidth, 30);
    Push(b, f.btnTrova, parent, QRect(left + boxWidth + 10, top + 49, 110, 32), true);
    return top + 82;
}

// The results of the search and the low-stock list share their layout: badge and find
// row at the top, the list, the lines under it, and the two buttons at the bottom right.
// Returns the top of the lines under the list.
int ResultsLayout(ListWindow& f, Binder& b, QWidget* panel, const QString& badge,
                  ui::Button& print, ui::Button& close, int listHeight) {
    const int width = panel->width();
    Badge(panel, badge, QRect(kInner, 16, 36, 36));
    const int findBottom = FindRow(f, b, panel, kInner + 48, 12, 520);
    const int listTop = findBottom + 12;
    List(b, f.lstRecords, panel, QRect(kInner, listTop, width - 2 * kInner, listHeight));
    const int buttonsTop = panel->height() - 16 - 34;
    const int closeLeft = width - kInner - 110;
    Push(b, print, panel, QRect(closeLeft - 10 - 110, buttonsTop, 110, 34));
    Push(b, close, panel, QRect(closeLeft, buttonsTop, 110, 34));
    return listTop + listHeight + 8;
}

void DoubleClickLine(QWidget* panel, int top) {
    Text(panel, kDoubleClickLine, QRect(kInner, top, 560, 22),
         UiFont(QStringLiteral("Tahoma"), 14, true), kCrimson);
}

} // namespace

WindowSpec BuildTrovaMagazzino(TfrmTrovaMagazzino& f, Binder& b, QWidget* window) {
    QWidget* bg = Background(window, QSize(kDialogWidth, kDialogHeight));
    const QRect panelArea(kMargin, kMargin, kDialogWidth - 2 * kMargin,
                          kDialogHeight - 2 * kMargin);
    const QFont text = UiFont(QStringLiteral("Tahoma"), 14);

    // The criteria: instructions, ten captioned boxes on a shaded section, the wait label
    // and the two buttons.
    Surface* avvio = Shaded(bg, panelArea, kPanel, 14);
    b.panel(f.panAvvio, avvio);
    Badge(avvio, QStringLiteral("ico-trova"), QRect(kInner, 16, 36, 36));
    const int left = kInner + 48;
    Text(avvio,
         QStringLiteral("Immettere nei campi prescelti una o più parole consecutive presenti nelle "
                        "schede da trovare e premere il pulsante Cerca."),
         QRect(left, 10, 760, 20), text);
    Text(avvio, QStringLiteral("Lasciare in bianco tutti gli altri campi."),
         QRect(left, 31, 760, 20), text);
    Text(avvio,
         QStringLiteral("Per ogni ricerca è possibile utilizzare uno o più campi contemporaneamente."),
         QRect(left, 52, 760, 20), text);

    constexpr int kRowStep = 36;
    Surface* criteria = Shaded(avvio, QRect(kInner, 84, panelArea.width() - 2 * kInner,
                                            18 + TfrmTrovaMagazzino::kCriteria * kRowStep),
                               kSection, 10);
    for (int i = 0; i < TfrmTrovaMagazzino::kCriteria; ++i) {
        const int y = 12 + i * kRowStep;
        Text(criteria, TfrmTrovaMagazzino::CriterionCaption(i), QRect(16, y + 4, 250, 20),
             UiFont(QStringLiteral("Tahoma"), 14, true), kBlue);
        ModelLineEdit* box = b.edit(f.criterion(i), criteria);
        box->setFont(UiFont(QStringLiteral("Tahoma"), 15));
        box->setGeometry(270, y, criteria->width() - 270 - 16, 28);
    }

    const int buttonsTop = panelArea.height() - 16 - 34;
    ModelLabel* wait = b.label(f.lblAttendere, avvio);
    wait->setFont(UiFont(QStringLiteral("Tahoma"), 16, true));
    QPalette pal = wait->palette();
    pal.setColor(QPalette::WindowText, kBlue);
    wait->setPalette(pal);
    wait->setGeometry(kInner, buttonsTop, 520, 34);
    const int searchLeft = panelArea.width() - kInner - 110;
    Push(b, f.btnAnnulla, avvio, QRect(searchLeft - 10 - 110, buttonsTop, 110, 34));
    Push(b, f.btnCerca, avvio, QRect(searchLeft, buttonsTop, 110, 34), true);

    // The results: find row, list, count, the double-click hint and the two buttons.
    Surface* container = Shaded(bg, panelArea, kPanel, 14);
    b.panel(f.panContainer, container);
    const int under =
        ResultsLayout(f, b, container, QStringLiteral("ico-trova"), f.btnStampa, f.btnChiudi, 330);
    ModelLabel* count = b.label(f.lblTrovate, container);
    count->setFont(UiFont(QStringLiteral("Tahoma"), 14, true));
    count->setPalette(pal);
    count->setGeometry(kInner, under, 560, 22);
    DoubleClickLine(container, under + 24);

    return {QSize(kDialogWidth, kDialogHeight), false};
}

WindowSpec BuildSottoscorta(TfrmSottoscorta& f, Binder& b, QWidget* window) {
    QWidget* bg = Background(window, QSize(kDialogWidth, kDialogHeight));
    Surface* container = Shaded(bg,
                                QRect(kMargin, kMargin, kDialogWidth - 2 * kMargin,
                                      kDialogHeight - 2 * kMargin),
                                kPanel, 14);
    container->setObjectName(QStringLiteral("panContainer"));
    const int under = ResultsLayout(f, b, container, QStringLiteral("ico-sottoscorta"),
                                    f.btnStampa, f.btnChiudi, 356);
    DoubleClickLine(container, under + 4);
    return {QSize(kDialogWidth, kDialogHeight), false};
}

WindowSpec BuildRiepilogo(TfrmRiepilogo& f, Binder& b, QWidget* window) {
    constexpr QSize kPanelSize(995, 692);
    QWidget* p = CentredPanel(window, Qt::white, kLightBlue, kPanelSize);
    static_cast<Surface*>(p)->setFill(kPanel, 14);
    const int width = kPanelSize.width();

    // The category at the top, on a shaded band.
    Surface* band = Shaded(p, QRect(kInner, 14, width - 2 * kInner, 72), kSection, 10);
    Badge(band, QStringLiteral("ico-trova"), QRect(14, 14, 44, 44));
    Text(band, QStringLiteral("Tipologia selezionata:"), QRect(72, 8, 400, 22),
         UiFont(QStringLiteral("Verdana"), 15));
    ModelLabel* title = b.label(f.titTipologia, band);
    title->setFont(UiFont(QStringLiteral("Verdana"), 24, true));
    QPalette blue = title->palette();
    blue.setColor(QPalette::WindowText, kBlue);
    title->setPalette(blue);
    title->setGeometry(72, 30, band->width() - 72 - 14, 36);

    const int findBottom = FindRow(f, b, p, kInner, 98, 560);
    ImageLook guide;
    guide.picture = Picture(QStringLiteral("btn-guida"));
    b.image(f.imgGuida, guide, p)->setGeometry(width - kInner - 48, 112, 48, 48);

    const int listTop = findBottom + 12;
    const int listHeight = 430;
    List(b, f.lstRecords, p, QRect(kInner, listTop, width - 2 * kInner, listHeight));

    // The total under the list's right end.
    const int totalTop = listTop + listHeight + 8;
    auto* totalCaption = Text(p, QStringLiteral("Valore totale:"),
                              QRect(width - kInner - 320 - 180, totalTop, 170, 32),
                              UiFont(QStringLiteral("Verdana"), 17));
    totalCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ModelLabel* total = b.label(f.lblTotale, p);
    total->setFont(UiFont(QStringLiteral("Verdana"), 21, true));
    total->setPalette(blue);
    total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total->setGeometry(width - kInner - 320, totalTop, 320, 32);

    // The count on a status band, and the two buttons.
    const int bottomTop = kPanelSize.height() - 14 - 36;
    Surface* status = Shaded(p, QRect(kInner, bottomTop, 600, 36), kStatus, 8);
    ModelLabel* info = b.label(f.panInfo, status);
    info->setFont(UiFont(QStringLiteral("Tahoma"), 15));
    info->setStyleSheet(QStringLiteral("color: white;"));
    info->setGeometry(12, 0, 600 - 24, 36);
    const int exitLeft = width - kInner - 110;
    Push(b, f.btnStampa, p, QRect(exitLeft - 10 - 190, bottomTop, 190, 36));
    Push(b, f.btnEsci, p, QRect(exitLeft, bottomTop, 110, 36));

    return {QSize(1016, 713), true};
}

} // namespace qtview
