// The stock dialog: current stock, the quantity, the new stock and the two ways out.

#include "card/TfrmGiacenza.h"
#include "qt/Views.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace qtview {

// Lays the controls out in a two-column grid, captions at the left and boxes at the right. Each b
// call ties a widget to its control in f and sets its first state at once; those ties hold
// references, so f must outlive b.
WindowSpec BuildGiacenza(TfrmGiacenza& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::white, QColor(0xDC, 0xEB, 0xFA));
    auto* outer = new QHBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    const QFont text = UiFont(QStringLiteral("Tahoma"), 15);
    const QFont number = UiFont(QStringLiteral("Tahoma"), 17, true);
    auto* grid = new QGridLayout(bg);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);

    // Fills grid row r and hands back the box so that a caller can restyle it. Qt chains the focus
    // in the order widgets are made, so moving these calls also changes the tab order.
    auto row = [&](ui::Label& caption, ui::Edit& box, int r) {
        ModelLabel* l = b.label(caption, bg);
        l->setFont(text);
        grid->addWidget(l, r, 0);
        ModelLineEdit* e = b.edit(box, bg);
        e->setFont(number);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(170);
        grid->addWidget(e, r, 1);
        return e;
    };
    row(f.lblGiacenza, f.txtGiacenza, 0);
    row(f.lblAggiunta, f.txtAggiunta, 1);
    ModelButton* total = b.button(f.btnTotale, bg);
    total->setFont(text);
    grid->addWidget(total, 2, 1);
    row(f.lblTotale, f.txtTotale, 3)->setStyleSheet(QStringLiteral("color: #DC143C;"));
    // Not made through row(), because this box holds free text and takes neither the bold number
    // font nor the right alignment.
    ModelLabel* causaleLabel = b.label(f.lblCausale, bg);
    causaleLabel->setFont(text);
    grid->addWidget(causaleLabel, 4, 0);
    ModelLineEdit* causale = b.edit(f.txtCausale, bg);
    causale->setFont(text);
    causale->setFixedWidth(170);
    causale->setPlaceholderText(QStringLiteral("facoltativa, es. DDT 123"));
    grid->addWidget(causale, 4, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (ui::Button* m : {&f.btnAggiorna, &f.btnChiudi}) {
        ModelButton* w = b.button(*m, bg);
        w->setFont(text);
        w->setMinimumWidth(140);
        buttons->addWidget(w);
    }
    // Row 5 holds no widget; its minimum height sets the buttons apart from the last box.
    grid->setRowMinimumHeight(5, 8);
    grid->addLayout(buttons, 6, 0, 1, 2);
    return {QSize(420, 300), false};
}

} // namespace qtview
