// The import window: the file choice at the top, the preview of the file's first rows, the
// refused rows with their reasons, the update check box, the progress bar and the summary,
// with the two buttons at the bottom.

#include "card/TfrmImporta.h"
#include "qt/GridBinding.h"
#include "qt/Views.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace qtview {

namespace {

constexpr QSize kWindow(862, 620);
constexpr int kRowHeight = 21;

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(UiFont(QStringLiteral("Tahoma"), 13, true));
    return l;
}

ModelGridView* Grid(ui::StringGrid& model, ui::Form& form, QWidget* parent) {
    auto* grid = new ModelGridView(model, form, kRowHeight, parent);
    grid->setFont(UiFont(QStringLiteral("Tahoma"), 13));
    grid->horizontalHeader()->setFont(UiFont(QStringLiteral("Tahoma"), 13, true));
    grid->setAlternatingRowColors(true);
    return grid;
}

} // namespace

WindowSpec BuildImporta(TfrmImporta& f, Binder& b, QWidget* window) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    const QFont text = UiFont(QStringLiteral("Tahoma"), 13);

    auto* fileRow = new QHBoxLayout;
    ModelButton* choose = b.button(f.btnScegli, window);
    choose->setFont(text);
    fileRow->addWidget(choose);
    ModelLineEdit* file = b.edit(f.txtFile, window);
    file->setFont(text);
    fileRow->addWidget(file, 1);
    layout->addLayout(fileRow);

    layout->addWidget(Caption(QStringLiteral("Prime righe del file"), window));
    layout->addWidget(Grid(f.grdAnteprima, f, window), 3);
    layout->addWidget(Caption(QStringLiteral("Righe scartate e avvisi"), window));
    layout->addWidget(Grid(f.grdScartate, f, window), 2);

    QCheckBox* update = b.check(f.chkAggiorna, window);
    update->setFont(text);
    layout->addWidget(update);
    layout->addWidget(b.progress(f.prbAvanzamento, window));
    ModelLabel* summary = b.label(f.lblRiepilogo, window);
    summary->setFont(text);
    summary->setWordWrap(true);
    summary->setMinimumHeight(40);
    layout->addWidget(summary);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // "Annulla" shows only during a pass, in the place of "Chiudi", which is hidden then.
    for (ui::Button* button : {&f.btnImporta, &f.btnChiudi, &f.btnAnnulla}) {
        ModelButton* w = b.button(*button, window);
        w->setFont(text);
        w->setMinimumWidth(110);
        buttons->addWidget(w);
    }
    layout->addLayout(buttons);
    return {kWindow, false};
}

} // namespace qtview
