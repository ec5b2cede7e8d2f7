// The movements of one card: the card and since when movements are recorded on a band,
// the list newest first, and the three buttons.

#include "card/TfrmMovimenti.h"
#include "qt/GridBinding.h"
#include "qt/Views.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

namespace qtview {

WindowSpec BuildMovimenti(TfrmMovimenti& f, Binder& b, QWidget* window) {
    auto* bg = new GradientBackground(window, Qt::white, kLightBlue);
    auto* outer = new QHBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(bg);

    auto* column = new QVBoxLayout(bg);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);

    ModelLabel* card = b.label(f.lblScheda, bg);
    card->setFont(UiFont(QStringLiteral("Verdana"), 20, true));
    card->setStyleSheet(QStringLiteral("color: #1F5FA8;"));
    column->addWidget(card);
    ModelLabel* since = b.label(f.lblInizio, bg);
    since->setFont(UiFont(QStringLiteral("Tahoma"), 14));
    since->setWordWrap(true);
    column->addWidget(since);

    auto* grid = new ModelGridView(f.grdMovimenti, f, 24, bg);
    grid->setFont(UiFont(QStringLiteral("Tahoma"), 14));
    grid->horizontalHeader()->setFont(UiFont(QStringLiteral("Tahoma"), 14, true));
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->addWidget(grid, 1);

    auto* buttons = new QHBoxLayout;
    const QFont text = UiFont(QStringLiteral("Tahoma"), 15);
    ModelButton* undo = b.button(f.btnAnnulla, bg);
    undo->setFont(text);
    undo->setMinimumWidth(230);
    buttons->addWidget(undo);
    buttons->addStretch(1);
    // "Annulla" shows only while the stock book is read, in the place of "Chiudi".
    for (ui::Button* m : {&f.btnStampa, &f.btnChiudi, &f.btnAnnullaLettura}) {
        ModelButton* w = b.button(*m, bg);
        w->setFont(text);
        w->setMinimumWidth(120);
        buttons->addWidget(w);
    }
    column->addLayout(buttons);
    return {QSize(900, 560), false};
}

} // namespace qtview
