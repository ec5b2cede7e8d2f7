#pragma once

#include "qt/Binder.h"

#include <QColor>

class TfrmAvvio;
class TfrmSplash;
class TfrmInfo;
class TfrmGuida;
class TfrmMagazzino;
class TfrmMenuRiepilogo;
class TfrmPassword;
class TfrmCambiaPassword;
class TfrmGiacenza;
class TfrmAllegaCartella;
class TfrmTrovaMagazzino;
class TfrmSottoscorta;
class TfrmRiepilogo;
class TfrmExpMagazzino;
class TfrmImporta;
class TfrmMovimenti;

namespace qtview {

// One builder per window: layout and binding only; every rule stays in the window's logic.
WindowSpec BuildAvvio(TfrmAvvio& form, Binder& b, QWidget* window);
WindowSpec BuildSplash(TfrmSplash& form, Binder& b, QWidget* window);
WindowSpec BuildInfo(TfrmInfo& form, Binder& b, QWidget* window);
WindowSpec BuildGuida(TfrmGuida& form, Binder& b, QWidget* window);
WindowSpec BuildMagazzino(TfrmMagazzino& form, Binder& b, QWidget* window);
WindowSpec BuildMenuRiepilogo(TfrmMenuRiepilogo& form, Binder& b, QWidget* window);
WindowSpec BuildGiacenza(TfrmGiacenza& form, Binder& b, QWidget* window);
WindowSpec BuildAllegaCartella(TfrmAllegaCartella& form, Binder& b, QWidget* window);
WindowSpec BuildTrovaMagazzino(TfrmTrovaMagazzino& form, Binder& b, QWidget* window);
WindowSpec BuildSottoscorta(TfrmSottoscorta& form, Binder& b, QWidget* window);
WindowSpec BuildRiepilogo(TfrmRiepilogo& form, Binder& b, QWidget* window);
WindowSpec BuildExpMagazzino(TfrmExpMagazzino& form, Binder& b, QWidget* window);
WindowSpec BuildImporta(TfrmImporta& form, Binder& b, QWidget* window);
WindowSpec BuildMovimenti(TfrmMovimenti& form, Binder& b, QWidget* window);
WindowSpec BuildPassword(TfrmPassword& form, Binder& b, QWidget* window);
WindowSpec BuildCambiaPassword(TfrmCambiaPassword& form, Binder& b, QWidget* window);
// A plain layout of a form's controls, one under the other.
WindowSpec BuildGeneric(ui::Form& form, Binder& b, QWidget* window);

// The program's colours, shared by every window.
inline const QColor kLightBlue(0xBF, 0xD8, 0xEF); // foot of the window gradients
inline const QColor kSection(0xE3, 0xEE, 0xF9);   // shaded sections and panels
inline const QColor kStatus(0x4F, 0x5D, 0x8A);    // slate-blue status bars
inline const QColor kBlue(0x1F, 0x5F, 0xA8);      // headings and captions
inline const QColor kCrimson(0xDC, 0x14, 0x3C);   // notices

// Shared pieces of the layouts.
QFont UiFont(const QString& family, int pixelSize, bool bold = false);
// The maximised screens: a gradient filling the window and a content panel of the
// designed size centred in it. Returns the panel.
QWidget* CentredPanel(QWidget* window, QColor top, QColor bottom, QSize panelSize,
                      std::function<void()> onBackgroundMove = {});
// A resource path of one of the program's pictures.
QString Picture(const QString& name);

} // namespace qtview
