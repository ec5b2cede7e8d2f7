// The export window: a white band with the logo and the three commands, the preview grid,
// and the status band, on a light grey ground.

#include "export/TfrmExpMagazzino.h"
#include "qt/GridBinding.h"
#include "qt/Views.h"

#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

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

CommandImage* Command(Binder& b, ui::Image& model, const QString& picture, QWidget* parent,
                      QRect geometry) {
    ImageLook look;
    look.picture = qtview::Picture(picture);
    CommandImage* w = b.image(model, look, parent);
    w->setGeometry(geometry);
    return w;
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

    // The top band: logo and name at the left, the hand pointing at the three commands.
    auto* band = new Surface(ground, empty);
    band->setFill(Qt::white);
    band->setGeometry(left, top, kBandWidth, kTopHeight);
    StillPicture(band, QStringLiteral("logo"), QRect(10, 5, 55, 55));
    auto* name = new QLabel(band);
    name->setTextFormat(Qt::RichText);
    name->setText(QStringLiteral(
        "<div style='font-family:Verdana; font-size:20px; font-weight:bold; color:#1F5FA8'>"
        "Stockaro</div><div style='font-family:Tahoma; font-size:13px; color:#5B6770'>"
        "Anteprima delle schede da esportare</div>"));
    // Narrow enough to leave the format box beside it its room.
    name->setGeometry(76, 9, 260, 48);

    constexpr int kIcon = 48;
    constexpr int kIconGap = 14;
    const int iconTop = (kTopHeight - kIcon) / 2;
    int x = kBandWidth - 12 - 4 * kIcon - 3 * kIconGap;
    StillPicture(band, QStringLiteral("mano"), QRect(x - 10 - 40, (kTopHeight - 40) / 2, 40, 40));
    // The form of the file, just left of the hand that points at the export command.
    QComboBox* format = b.choice(f.cboFormato, band);
    format->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    format->setToolTip(QStringLiteral("Formato del file esportato"));
    format->setGeometry(x - 10 - 40 - 12 - 170, (kTopHeight - 28) / 2, 170, 28);
    Command(b, f.cmdImporta, QStringLiteral("importa"), band, QRect(x, iconTop, kIcon, kIcon));
    x += kIcon + kIconGap;
    Command(b, f.cmdEsporta, QStringLiteral("excel"), band, QRect(x, iconTop, kIcon, kIcon));
    x += kIcon + kIconGap;
    Command(b, f.cmdGuida, QStringLiteral("btn-guida"), band, QRect(x, iconTop, kIcon, kIcon));
    x += kIcon + kIconGap;
    Command(b, f.cmdEsci, QStringLiteral("btn-esci"), band, QRect(x, iconTop, kIcon, kIcon));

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
