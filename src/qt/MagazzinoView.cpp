// The card window: four shaded sections of boxes, the command column, the navigation
// strip and the status line, on a content panel centred in the maximised window.

#include "card/TfrmMagazzino.h"
#include "qt/Boundary.h"
#include "qt/Views.h"

#include <QFontMetrics>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

#include <algorithm>
#include <array>
#include <iterator>

namespace qtview {

namespace {

constexpr int kRowStep = 42;
constexpr int kFirstRow = 64;
// The command column: wide enough for its longest caption at a readable size.
constexpr int kColumnWidth = 170;
constexpr int kColumnX = 995 - 12 - kColumnWidth;

struct Layout {
    TfrmMagazzino& f;
    Binder& b;
    std::function<void()> surfaceMove;

    Surface* section(QWidget* panel, QRect geometry, const QString& title, const QString& picture) {
        auto* s = new Surface(panel, surfaceMove);
        s->setObjectName(QStringLiteral("shpSezione"));
        s->setFill(kSection, 10);
        s->setGeometry(geometry);
        auto* pic = new QLabel(s);
        pic->setPixmap(QIcon(Picture(picture)).pixmap(48, 48));
        pic->setGeometry(10, 8, 48, 48);
        auto* caption = new QLabel(title, s);
        caption->setFont(UiFont(QStringLiteral("Verdana"), 16, true));
        caption->setStyleSheet(QStringLiteral("color: #1F5FA8;"));
        caption->setGeometry(68, 18, geometry.width() - 80, 24);
        return s;
    }

    // A caption above its box; returns the box.
    ModelLineEdit* field(QWidget* section, ui::Edit& box, const char* caption, int row,
                         int width = 376) {
        const int y = kFirstRow + row * kRowStep;
        auto* l = new QLabel(QString::fromUtf8(caption), section);
        l->setAttribute(Qt::WA_NoMousePropagation); // captions leave the status line alone
        l->setFont(UiFont(QStringLiteral("Tahoma"), 13));
        l->setGeometry(12, y - 2, 376, 17);
        ModelLineEdit* e = b.edit(box, section);
        e->setFont(UiFont(QStringLiteral("Tahoma"), 14));
        e->setGeometry(12, y + 15, width, 25);
        return e;
    }

    void after(QWidget* section, QWidget* box, const QString& text) {
        auto* l = new QLabel(text, section);
        l->setAttribute(Qt::WA_NoMousePropagation);
        l->setFont(UiFont(QStringLiteral("Tahoma"), 13));
        l->move(box->geometry().right() + 8, box->geometry().top() + 4);
        l->adjustSize();
    }

    ModelButton* button(QWidget* section, ui::Button& m, QWidget* box, int width) {
        ModelButton* w = b.button(m, section);
        w->setFont(UiFont(QStringLiteral("Tahoma"), 13, m.caption().size() == 1));
        w->setGeometry(box->geometry().right() + 8, box->geometry().top() - 1, width, 27);
        return w;
    }
};

// The width of a box of the stock and prices section: the longest amount the entry rules
// and the calculations can leave there, a negative value in exponent form, shown whole.
int NumberBoxWidth() {
    const QFontMetrics m(UiFont(QStringLiteral("Tahoma"), 14));
    int widest = 0;
    for (const char* sample : {"999999999999999,00", "-9,99999999999999E299", "-999999999999999"})
        widest = std::max(widest, m.horizontalAdvance(QString::fromLatin1(sample)));
    return widest + 14; // frame and inner margins of the box
}

const char* CaptionOf(const TfrmMagazzino& f, const ui::Edit& box) {
    for (int i = 0; i < card::kBoxCount; ++i)
        if (&f.box(i) == &box) return card::Box(i).caption;
    return "";
}

} // namespace

WindowSpec BuildMagazzino(TfrmMagazzino& f, Binder& b, QWidget* window) {
    auto surfaceMove = [&f] {
        if (f.onMouseMove) f.onMouseMove();
    };
    QWidget* p = CentredPanel(window, Qt::white, kLightBlue, QSize(995, 692), surfaceMove);
    p->setObjectName(QStringLiteral("panContainer"));
    static_cast<Surface*>(p)->setFill(QColor(0xF9, 0xFB, 0xFE), 14);
    Layout L{f, b, surfaceMove};

    auto put = [&](QWidget* s, ui::Edit& box, int row, int width = 376) {
        return L.field(s, box, CaptionOf(f, box), row, width);
    };

    // The stock and prices section is as wide as its number boxes and the wider of its
    // two calculation buttons need; the text sections beside it give up what it takes.
    const int numberWidth = NumberBoxWidth();
    const int calcWidth = QFontMetrics(UiFont(QStringLiteral("Tahoma"), 13))
                              .horizontalAdvance(f.btnCalcola.caption()) +
                          24;
    const int rightWidth = std::max(400, 12 + numberWidth + 8 + calcWidth + 12);
    const int leftWidth = kColumnX - 3 * 12 - rightWidth;
    const int textWidth = leftWidth - 24;
    const int rightX = 12 + leftWidth + 12;

    Surface* s1 =
        L.section(p, QRect(12, 12, leftWidth, 322), QStringLiteral("Identificazione articolo"),
                  QStringLiteral("sez-identificazione"));
    put(s1, f.txtCodice, 0, textWidth);
    put(s1, f.txtTipologia, 1, textWidth);
    put(s1, f.txtMarca, 2, textWidth);
    put(s1, f.txtModello, 3, textWidth);
    put(s1, f.txtDescrizione, 4, textWidth);
    put(s1, f.txtAccessori, 5, textWidth);

    Surface* s2 =
        L.section(p, QRect(12, 346, leftWidth, 290), QStringLiteral("Fornitore e acquisto"),
                  QStringLiteral("sez-fornitore"));
    put(s2, f.txtFornitore, 0, textWidth);
    put(s2, f.txtRecapiti, 1, textWidth);
    put(s2, f.txtData, 2, textWidth);
    put(s2, f.txtDocumento, 3, textWidth);
    put(s2, f.txtOrdine, 4, textWidth);

    Surface* s3 = L.section(p, QRect(rightX, 12, rightWidth, 390),
                            QStringLiteral("Giacenza e prezzi"), QStringLiteral("sez-prezzi"));
    QWidget* giacenza = put(s3, f.txtGiacenza, 0, numberWidth);
    ModelButton* plus = L.button(s3, f.btnAggiungi, giacenza, 34);
    ModelButton* minus = L.button(s3, f.btnSottrai, plus, 34);
    minus->move(plus->geometry().right() + 6, plus->y());
    L.button(s3, f.btnMovimenti, plus, 104)->move(minus->geometry().right() + 6, plus->y());
    L.after(s3, put(s3, f.txtSottoscorta, 1, numberWidth), QStringLiteral("pezzi rimasti."));
    put(s3, f.txtCosto, 2, numberWidth);
    L.button(s3, f.btnValore, put(s3, f.txtValore, 3, numberWidth), calcWidth);
    put(s3, f.txtPrezzo, 4, numberWidth);
    L.after(s3, put(s3, f.txtPercIva, 5, 50), QStringLiteral("%"));
    L.button(s3, f.btnCalcola, put(s3, f.txtPrezzo_con_Iva, 6, numberWidth), calcWidth);

    Surface* s4 =
        L.section(p, QRect(rightX, 414, rightWidth, 222), QStringLiteral("Collocazione e note"),
                  QStringLiteral("sez-collocazione"));
    put(s4, f.txtCollocazione, 0, rightWidth - 24);
    put(s4, f.txtNote, 1, rightWidth - 24);

    // The command column, its decoration, and the navigation strip.
    auto* column = new Surface(p, surfaceMove);
    column->setObjectName(QStringLiteral("panControlli"));
    const int commands = int(f.commandColumn().size());
    column->setGeometry(kColumnX, 12, kColumnWidth, commands * 39);
    // One caption size for the whole column: the size at which its longest caption fits.
    const QSize barSize(kColumnWidth, 32);
    int captionPixels = 1000;
    for (ui::Image* cmd : f.commandColumn()) {
        ImageLook look;
        look.icon = QStringLiteral("icon");
        captionPixels = std::min(captionPixels,
                                 CommandImage::FittingCaptionPixels(look, cmd->caption(), barSize));
    }
    int i = 0;
    static const char* const icons[] = {
        "ico-nuovo",   "ico-duplica", "ico-salva",  "ico-trova", "ico-stampa",
        "ico-esporta", "ico-importa", "ico-allega", "ico-web",   "ico-sottoscorta",
        "ico-elimina", "ico-guida",   "ico-esci"};
    static_assert(std::size(icons) == std::tuple_size_v<decltype(f.commandColumn())>);
    for (ui::Image* cmd : f.commandColumn()) {
        ImageLook look;
        look.bar = true;
        look.icon = Picture(QString::fromLatin1(icons[i]));
        look.fontSize = 11;
        look.captionPixels = captionPixels;
        b.image(*cmd, look, column)->setGeometry(QRect(QPoint(0, i * 39), barSize));
        ++i;
    }
    // Under the column: the code search a barcode scanner types into (F3 reaches it from
    // anywhere in the window), and the labels of the card.
    auto* scanner = new Surface(p, surfaceMove);
    scanner->setObjectName(QStringLiteral("shpCercaCodice"));
    scanner->setFill(kSection, 8);
    scanner->setGeometry(kColumnX, commands * 39 + 8, kColumnWidth, 66);
    ModelLabel* scanCaption = b.label(f.lblCercaCodice, scanner);
    scanCaption->setFont(UiFont(QStringLiteral("Tahoma"), 13, true));
    scanCaption->setGeometry(8, 6, kColumnWidth - 16, 17);
    ModelLineEdit* scanBox = b.edit(f.txtCercaCodice, scanner);
    scanBox->setFont(UiFont(QStringLiteral("Tahoma"), 14));
    scanBox->setGeometry(8, 27, kColumnWidth - 16, 28);
    scanBox->setPlaceholderText(QStringLiteral("F3"));
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), window);
    f3->setContext(Qt::WindowShortcut);
    QObject::connect(f3, &QShortcut::activated, window,
                     [&f] { Run([&f] { f.goToCodeSearch(); }); });
    ImageLook labelsLook;
    labelsLook.bar = true;
    labelsLook.icon = Picture(QStringLiteral("ico-stampa"));
    labelsLook.fontSize = 11;
    labelsLook.captionPixels = captionPixels;
    b.image(f.cmdEtichette, labelsLook, p)
        ->setGeometry(kColumnX, commands * 39 + 84, kColumnWidth, 32);

    // The slot number between the arrows has room for seven digits.
    constexpr int kSlotWidth = 92;
    constexpr int kStripWidth = 4 + 35 + 2 + 35 + 2 + kSlotWidth + 2 + 35 + 2 + 35 + 4;
    auto* frecce = new Surface(p, surfaceMove);
    frecce->setObjectName(QStringLiteral("shpFrecce"));
    frecce->setFill(kSection, 8);
    frecce->setGeometry(995 - 12 - kStripWidth, 644, kStripWidth, 40);
    auto arrow = [&](ui::Image& m, const char* pic, int x) {
        ImageLook look;
        look.picture = Picture(QString::fromLatin1(pic));
        b.image(m, look, frecce)->setGeometry(x, 6, 35, 28);
    };
    arrow(f.cmdPrimo, "nav-primo", 4);
    arrow(f.cmdIndietro, "nav-indietro", 41);
    ModelLabel* pos = b.label(f.lblPosizione, frecce);
    pos->setFont(UiFont(QStringLiteral("Tahoma"), 15, true));
    pos->setAlignment(Qt::AlignCenter);
    pos->setGeometry(78, 6, kSlotWidth, 28);
    arrow(f.cmdAvanti, "nav-avanti", 78 + kSlotWidth + 2);
    arrow(f.cmdUltimo, "nav-ultimo", 78 + kSlotWidth + 39);

    auto* status = new Surface(p, surfaceMove);
    status->setFill(kStatus, 8);
    status->setGeometry(12, 648, 995 - 12 - kStripWidth - 12 - 12, 32);
    ModelLabel* info = b.label(f.panInfo, status);
    info->setFont(UiFont(QStringLiteral("Tahoma"), 15));
    info->setStyleSheet(QStringLiteral("color: white;"));
    info->setGeometry(12, 0, status->width() - 20, 32);
    // While the code search reads the archive, at the band's right end.
    ModelButton* cancel = b.button(f.btnAnnulla, status);
    cancel->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    cancel->setGeometry(status->width() - 4 - 100, 3, 100, 26);

    // The keyboard commands act wherever the focus is in the window, never while one of
    // its dialogs is open above it.
    for (const TfrmMagazzino::KeyCommand& k : f.keyCommands()) {
        const QKeySequence keys(QtKey(k.key) | (k.ctrl ? int(Qt::ControlModifier) : 0));
        auto* shortcut = new QShortcut(keys, window, nullptr, nullptr, Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [&f, k] { Run([&] { f.FormShortcut(k.key, k.ctrl); }); });
    }

    // The hidden labels that carry the attachments are never shown.
    for (ui::Label* l : {&f.lblFile01, &f.lblFile02, &f.lblFile03, &f.lblDesc01, &f.lblDesc02,
                         &f.lblDesc03, &f.lblCartella, &f.lblCartellaDesc})
        b.label(*l, p);

    return {QSize(1016, 713), true};
}

} // namespace qtview
