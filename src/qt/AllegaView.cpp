// The attachments dialog: three lines of instructions, three shaded slots (path with its
// clear image, "Sfoglia..." and "Apri", description) and the two closing buttons.

#include "card/TfrmAllegaCartella.h"
#include "qt/Views.h"

#include <QVBoxLayout>

namespace qtview {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 440;
constexpr int kMargin = 12;
constexpr int kSlotTop = 74;
constexpr int kSlotHeight = 100;
constexpr int kSlotStep = 108;
const QColor kGreyText(0x70, 0x70, 0x70);
const QColor kReadOnlyGround(0xF3, 0xF4, 0xF6);

// A dialog's push buttons would otherwise take the default-button frame, which here
// would single out the first "Sfoglia..." for no reason.
ModelButton* Push(Binder& b, ui::Button& model, QWidget* parent, QRect geometry,
                  bool bold = false) {
    ModelButton* w = b.button(model, parent);
    w->setAutoDefault(false);
    w->setFont(UiFont(QStringLiteral("Tahoma"), 13, bold));
    w->setGeometry(geometry);
    return w;
}

ModelLabel* Caption(Binder& b, ui::Label& model, QWidget* parent, QRect geometry, bool bold) {
    ModelLabel* l = b.label(model, parent);
    l->setFont(UiFont(QStringLiteral("Tahoma"), 13, bold));
    if (bold) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, kBlue);
        l->setPalette(pal);
    }
    l->setGeometry(geometry);
    return l;
}

// One slot, built in its tab order: path, "Sfoglia...", "Apri", description.
void BuildSlot(const TfrmAllegaCartella::Slot& s, Binder& b, QWidget* parent, int top) {
    auto* section = new Surface(parent);
    section->setFill(kSection, 8);
    section->setGeometry(kMargin, top, kWidth - 2 * kMargin, kSlotHeight);
    const int inner = section->width() - 20;

    Caption(b, s.lblPercorso, section, QRect(10, 6, inner, 17), true);
    ModelLineEdit* path = b.edit(s.txtFile, section);
    path->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    // Grey text on a grey ground: the path is shown, not typed.
    QPalette pal = path->palette();
    pal.setColor(QPalette::Text, kGreyText);
    pal.setColor(QPalette::Base, kReadOnlyGround);
    path->setPalette(pal);
    path->setGeometry(10, 25, 362, 26);

    ImageLook clear;
    clear.picture = Picture(QStringLiteral("cancella"));
    b.image(s.imgCancella, clear, section)->setGeometry(379, 28, 20, 20);

    Push(b, s.btnSfoglia, section, QRect(408, 24, 100, 28));
    Push(b, s.btnApri, section, QRect(514, 24, inner + 10 - 514, 28));

    Caption(b, s.lblDescrizione, section, QRect(10, 54, inner, 17), true);
    ModelLineEdit* description = b.edit(s.txtDesc, section);
    description->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    description->setGeometry(10, 72, inner, 24);
}

} // namespace

WindowSpec BuildAllegaCartella(TfrmAllegaCartella& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::white, kLightBlue);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);
    bg->resize(kWidth, kHeight);

    int y = 10;
    for (ui::Label* line : f.instructions()) {
        Caption(b, *line, bg, QRect(kMargin, y, kWidth - 2 * kMargin, 18), false);
        y += 19;
    }

    for (int i = 0; i < TfrmAllegaCartella::kSlots; ++i)
        BuildSlot(f.slot(i), b, bg, kSlotTop + i * kSlotStep);

    // Bottom right, "Applica e chiudi" first, in the tab order too.
    const int buttonsTop = kSlotTop + 3 * kSlotStep + 2;
    const int cancelLeft = kWidth - kMargin - 110;
    Push(b, f.btnApplica, bg, QRect(cancelLeft - 8 - 160, buttonsTop, 160, 30), true);
    Push(b, f.btnAnnulla, bg, QRect(cancelLeft, buttonsTop, 110, 30));
    return {QSize(kWidth, kHeight), false};
}

} // namespace qtview
