// The export window: a white band with the logo, the form of the file and the commands,
// the preview grid, and the status band, on a light grey ground.

#include "export/TfrmExpMagazzino.h"
#include "qt/GridBinding.h"
#include "qt/Views.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace qtview {

namespace {

constexpr QSize kWindow(862, 560);
constexpr int kBandWidth = 821;
constexpr int kTopHeight = 65;
constexpr int kGridHeight = 409;
constexpr int kStatusHeight = 32;
constexpr int kGap = 5;
constexpr int kRowHeight = 21;

const QColor kGround(0xEE, 0xED, 0xED);
const QColor kGridLines(0xD4, 0xD3, 0xD3);

QLabel* StillPicture(QWidget* parent, const QString& name, QRect geometry) {
    auto* l = new QLabel(parent);
    l->setPixmap(QIcon(qtview::Picture(name)).pixmap(geometry.size()));
    l->setGeometry(geometry);
    return l;
}

// The band's commands: a picture over its caption, each as wide as its caption needs.
constexpr int kCommandHeight = 61;
constexpr int kCaptionPixels = 12;

ImageLook CommandLook(const QString& picture) {
    ImageLook look;
    look.picture = qtview::Picture(picture);
    look.captionBelow = true;
    look.fontSize = kCaptionPixels;
    return look;
}

int CommandWidth(const ImageLook& look, const QString& caption) {
    return std::max(
        52, QFontMetrics(CommandImage::CaptionBelowFont(look)).horizontalAdvance(caption) + 10);
}

} // namespace

WindowSpec BuildExpMagazzino(TfrmExpMagazzino& f, Binder& b, QWidget* window) {
    const auto empty = [&f] { f.FormMouseMove(); };

    auto* ground = new Surface(window, empty);
    ground->setFill(kGround);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(ground);
    ground->resize(kWindow);

    const int left = (kWindow.width() - kBandWidth) / 2;
    const int top = (kWindow.height() - kTopHeight - kGridHeight - kStatusHeight - 2 * kGap) / 2;

    // The top band: logo and name at the left; at the right the commands, each a picture
    // over its caption, the hand pointing at them, and the form of the file before them
    // with its caption on the same line as theirs.
    auto* band = new Surface(ground, empty);
    band->setFill(Qt::white);
    band->setGeometry(left, top, kBandWidth, kTopHeight);
    StillPicture(band, QStringLiteral("logo"), QRect(6, 9, 46, 46));
    auto* name = new QLabel(band);
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral(
        "<div style='font-family:Verdana; font-size:20px; font-weight:bold; color:#1F5FA8'>"
        "Stockaro</div><div style='font-family:Tahoma; font-size:13px; color:#5B6770'>"
        "Esportazione</div>"));
    name->setGeometry(58, 9, 110, 48);

    const struct {
        ui::Image& model;
        const char* picture;
    } commands[] = {
        {f.cmdImporta, "importa"}, {f.cmdEsporta, "excel"}, {f.cmdSalvaConNome, "salva-con-nome"},
        {f.cmdGuida, "btn-guida"}, {f.cmdEsci, "btn-esci"},
    };
    constexpr int kCommandGap = 2;
    int x = kBandWidth - 6;
    for (auto it = std::rbegin(commands); it != std::rend(commands); ++it) {
        const ImageLook look = CommandLook(QString::fromLatin1(it->picture));
        const int width = CommandWidth(look, it->model.caption());
        x -= width;
        b.image(it->model, look, band)->setGeometry(x, 2, width, kCommandHeight);
        x -= kCommandGap;
    }
    const ImageLook look = CommandLook(QStringLiteral("excel"));
    const int captionLine = CommandImage::CaptionBelowHeight(look);
    const int captionTop = 2 + kCommandHeight - captionLine - 1;
    // The pictures' middle, where the hand points and the format box stands.
    const int middle = 2 + (kCommandHeight - captionLine) / 2;
    constexpr int kHand = 34;
    x -= 2 + kHand;
    StillPicture(band, QStringLiteral("mano"), QRect(x, middle - kHand / 2, kHand, kHand));

    // The form of the file, as wide as its longest choice.
    QComboBox* format = b.choice(f.cboFormato, band);
    format->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    format->setToolTip(QStringLiteral("Formato del file esportato"));
    int widest = 0;
    for (const QString& item : f.cboFormato.items())
        widest = std::max(widest, format->fontMetrics().horizontalAdvance(item));
    const int formatWidth = widest + 40; // frame, margins and the arrow
    x -= 12 + formatWidth;
    format->setGeometry(x, middle - 14, formatWidth, 28);
    auto* formatCaption = new QLabel(QStringLiteral("Formato del file"), band);
    formatCaption->setFont(CommandImage::CaptionBelowFont(look));
    formatCaption->setStyleSheet(QStringLiteral("color: #1F3F66;"));
    formatCaption->setAlignment(Qt::AlignCenter);
    formatCaption->setGeometry(x, captionTop, formatWidth, captionLine);

    // The preview.
    auto* grid = new ModelGridView(f.grdRecords, f, kRowHeight, ground, empty);
    grid->setGeometry(left, top + kTopHeight + kGap, kBandWidth, kGridHeight);
    grid->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    grid->horizontalHeader()->setFont(UiFont(QStringLiteral("Tahoma"), 13, true));
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xF2, 0xF6, 0xFB));
    pal.setColor(QPalette::Text, Qt::black);
    grid->setPalette(pal);
    // The row numbers read as the grid's fixed column, apart from the card texts.
    grid->cells()->setShadedColumn(TfrmExpMagazzino::colNum, QColor(0xE6, 0xE6, 0xE6));
    grid->setGridStyle(Qt::SolidLine);
    grid->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; border: 1px solid %1; }")
                            .arg(kGridLines.name()));

    // The status band.
    auto* status = new Surface(ground, empty);
    status->setFill(kStatus);
    status->setGeometry(left, top + kTopHeight + kGap + kGridHeight + kGap, kBandWidth,
                        kStatusHeight);
    ModelLabel* info = b.label(f.panInfo, status);
    info->setFont(UiFont(QStringLiteral("Tahoma"), 16));
    info->setStyleSheet(QStringLiteral("color: white;"));
    info->setGeometry(12, 0, kBandWidth - 24, kStatusHeight);
    // While the file is being written, at the band's right end.
    ModelButton* cancel = b.button(f.btnAnnulla, status);
    cancel->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    cancel->setGeometry(kBandWidth - 6 - 100, 3, 100, kStatusHeight - 6);

    return {kWindow, false};
}

} // namespace qtview
