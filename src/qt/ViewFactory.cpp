/*
 * Chooses the function that lays out a form's window and supplies pieces the layouts share.
 * FindViewBuilder tests the form's run-time type and hands back a callable that, given the form, a
 * binder and the window, creates the widgets and returns the window's spec. A form of no listed
 * type falls to BuildGeneric, which makes a plain grid from the form's own list of controls. The
 * helpers for fonts, picture paths and the centred panel keep no state between calls.
 */
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "card/TfrmAllegaCartella.h"
#include "card/TfrmGiacenza.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMagazzino.h"
#include "card/TfrmMovimenti.h"
#include "export/TfrmExpMagazzino.h"
#include "help/TfrmGuida.h"
#include "help/TfrmInfo.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"
#include "qt/Views.h"

#include <QGridLayout>
#include <QLabel>

namespace qtview {

namespace {
// The cast is unchecked, so the returned callable must be given a form of type W. FindViewBuilder
// tests the type first, and its result has to be used with that same form.
template <class W> ViewBuilder For(WindowSpec (*build)(W&, Binder&, QWidget*)) {
    return [build](ui::Form& f, Binder& b, QWidget* w) { return build(static_cast<W&>(f), b, w); };
}
} // namespace

ViewBuilder FindViewBuilder(ui::Form& form) {
    // dynamic_cast also accepts classes derived from the one named, and the first match wins, so a
    // derived form would have to be tested before its base.
    if (dynamic_cast<TfrmAvvio*>(&form)) return For(&BuildAvvio);
    if (dynamic_cast<TfrmPassword*>(&form)) return For(&BuildPassword);
    if (dynamic_cast<TfrmCambiaPassword*>(&form)) return For(&BuildCambiaPassword);
    if (dynamic_cast<TfrmSplash*>(&form)) return For(&BuildSplash);
    if (dynamic_cast<TfrmInfo*>(&form)) return For(&BuildInfo);
    if (dynamic_cast<TfrmGuida*>(&form)) return For(&BuildGuida);
    if (dynamic_cast<TfrmMagazzino*>(&form)) return For(&BuildMagazzino);
    if (dynamic_cast<TfrmMenuRiepilogo*>(&form)) return For(&BuildMenuRiepilogo);
    if (dynamic_cast<TfrmGiacenza*>(&form)) return For(&BuildGiacenza);
    if (dynamic_cast<TfrmImporta*>(&form)) return For(&BuildImporta);
    if (dynamic_cast<TfrmAllegaCartella*>(&form)) return For(&BuildAllegaCartella);
    if (dynamic_cast<TfrmTrovaMagazzino*>(&form)) return For(&BuildTrovaMagazzino);
    if (dynamic_cast<TfrmSottoscorta*>(&form)) return For(&BuildSottoscorta);
    if (dynamic_cast<TfrmRiepilogo*>(&form)) return For(&BuildRiepilogo);
    if (dynamic_cast<TfrmExpMagazzino*>(&form)) return For(&BuildExpMagazzino);
    if (dynamic_cast<TfrmMovimenti*>(&form)) return For(&BuildMovimenti);
    return &BuildGeneric;
}

QFont UiFont(const QString& family, int pixelSize, bool bold) {
    QFont f(family);
    // Sizes in pixels keep the text in proportion to the layouts' fixed pixel rectangles, whatever
    // the screen's font scaling.
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QString Picture(const QString& name) {
    return QStringLiteral(":/") + name + QStringLiteral(".svg");
}

QWidget* CentredPanel(QWidget* window, QColor top, QColor bottom, QSize panelSize,
                      std::function<void()> onBackgroundMove) {
    // Both the gradient and the panel report the pointer moving over them: the first gets a
    // copy, the panel the original.
    auto* background = new GradientBackground(window, top, bottom, onBackgroundMove);
    auto* outer = new QGridLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background, 0, 0);

    auto* grid = new QGridLayout(background);
    grid->setContentsMargins(8, 8, 8, 8);
    auto* panel = new Surface(background, std::move(onBackgroundMove));
    panel->setFixedSize(panelSize);
    grid->addWidget(panel, 0, 0, Qt::AlignCenter);
    // The 16 is the grid's margin of 8 on both sides; the panel's size is fixed, so a smaller
    // window could not hold it.
    window->setMinimumSize(panelSize + QSize(16, 16));
    return panel;
}

WindowSpec BuildGeneric(ui::Form& form, Binder& b, QWidget* window) {
    auto* grid = new QGridLayout(window);
    int row = 0;
    // An edit puts its name in column 0 and its box in column 1 of the same row. A control of no
    // kind tested here leaves w null and uses up no row.
    for (ui::Control* c : form.controls()) {
        QWidget* w = nullptr;
        if (auto* e = dynamic_cast<ui::Edit*>(c)) {
            grid->addWidget(new QLabel(c->name(), window), row, 0);
            w = b.edit(*e, window);
        } else if (auto* l = dynamic_cast<ui::Label*>(c)) {
            w = b.label(*l, window);
        } else if (auto* bt = dynamic_cast<ui::Button*>(c)) {
            w = b.button(*bt, window);
        } else if (auto* i = dynamic_cast<ui::Image*>(c)) {
            ImageLook look;
            look.bar = true;
            look.caption = i->caption().isEmpty() ? i->name() : i->caption();
            w = b.image(*i, look, window);
            w->setFixedHeight(32);
        }
        if (w) grid->addWidget(w, row++, 1);
    }
    // The empty row after the last control takes the spare height, which keeps the controls
    // together at the top.
    grid->setRowStretch(row, 1);
    return {QSize(480, 360), false};
}

} // namespace qtview
