#pragma once

#include "ui/Controls.h"

#include <QAbstractListModel>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <vector>

class QSvgRenderer;

namespace qtview {

// Maps a toolkit key press to the key code and character the entry rules use.
ui::Key KeyCode(int qtKey, Qt::KeyboardModifiers modifiers = {});
QChar KeyChar(const QString& text, Qt::KeyboardModifiers modifiers);
// The toolkit key of a key code of the windows' keyboard commands (letters, digits, the
// page keys, F1 to F24); 0 for any other.
int QtKey(ui::Key key);

// An edit box bound to its model: key presses go through the model's key rules first
// (which may discard them), typing updates the model, and the model's text is shown.
class ModelLineEdit : public QLineEdit {
public:
    ModelLineEdit(ui::Edit& model, ui::Form& form, QWidget* parent);
    ui::Edit& model() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    ui::Edit& model_;
    ui::Form& form_;
};

// A push button bound to its model; it takes the focus, so the box being edited runs its
// exit rule before the click.
class ModelButton : public QPushButton {
public:
    ModelButton(ui::Button& model, ui::Form& form, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ui::Button& model_;
    ui::Form& form_;
};

// A text label bound to its model: text, colour, visibility; it forwards pointer events,
// so it can serve as a link or as a status surface.
class ModelLabel : public QLabel {
public:
    ModelLabel(ui::Label& model, QWidget* parent);
    // A link: underlined, hand cursor.
    void makeLink();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    ui::Label& model_;
};

// The items of a list model as Qt's model/view reads them: one row per item, read straight
// from the model's own vector, so a list of 100,000 cards costs no widget or copy per line.
class ListItems : public QAbstractListModel {
public:
    ListItems(const ui::ListBox& list, QFont font, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Takes in the model's items and item width when they are not the ones shown, with a
    // reset of the rows; returns whether it did.
    bool refresh();
    const QFont& font() const { return font_; }

private:
    const ui::ListBox& list_;
    QFont font_;
    int rowHeight_;
    // What is shown: the row count, the items' generation, the item width. The model counts
    // a generation whenever its items change, so these three tell a new list from the one
    // on screen without comparing texts.
    int rows_ = 0;
    quint64 shown_ = 0; // the generation of items the view shows
    int itemWidth_ = 0;
};

// A list bound to its model: the items and the selected one are shown, a click on an
// item selects it in the model, a double-click on an item runs the model's double-click,
// and taking the focus tells the form, so the exit rule of the box that had it runs.
class ModelListView : public QListView {
public:
    ModelListView(ui::ListBox& model, ui::Form& form, QWidget* parent);
    ui::ListBox& listBox() const { return model_; }
    ListItems* items() const { return items_; }

    // Brings the view in line with the model: items, selected item, scroll bars, state.
    void sync();

    // The pixel size of a list font given in points, as the lists were designed at 96 dpi
    // (the other windows' fonts are given in pixels too).
    static int PixelSize(int points) { return (points * 96 + 36) / 72; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void selectionFromView();

    ui::ListBox& model_;
    ui::Form& form_;
    ListItems* items_;
    bool syncing_ = false;
};

// How a clickable image paints itself.
struct ImageLook {
    QString picture;  // resource of an SVG picture, filling the control
    QString icon;     // resource of a small icon, for a command bar
    QString caption;  // the word of a command bar
    bool bar = false; // a blue rounded bar with icon and white caption
    // A picture over its caption, as the commands of a toolbar: the picture takes the
    // square above the caption's line, and the pointer over it lights the whole command.
    bool captionBelow = false;
    int fontSize = 11;
    // The caption's pixel size in a bar; 0 lets a caption too long for the bar take a
    // smaller font than its neighbours.
    int captionPixels = 0;
};

// A clickable picture used as a command: no keyboard focus (clicking it leaves the box
// being edited untouched), hand cursor, pointer events forwarded to the model.
class CommandImage : public QWidget {
public:
    CommandImage(ui::Image& model, ImageLook look, QWidget* parent);
    ui::Image& model() const { return model_; }
    const ImageLook& look() const { return look_; }

    // The largest pixel size, up to the look's own, at which a caption fits a bar of the
    // given size: a column of bars takes the smallest of its captions' for all of them.
    static int FittingCaptionPixels(const ImageLook& look, const QString& caption, QSize size);
    // The font of a caption under its picture, and the height of its line.
    static QFont CaptionBelowFont(const ImageLook& look);
    static int CaptionBelowHeight(const ImageLook& look);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ui::Image& model_;
    ImageLook look_;
    QSvgRenderer* picture_ = nullptr;
    QSvgRenderer* icon_ = nullptr;
    bool hover_ = false;
    bool pressed_ = false;
};

// A surface whose pointer movement reaches a handler (the status line's emptying
// surfaces). Paints an optional fill and rounded border.
class Surface : public QWidget {
public:
    Surface(QWidget* parent, std::function<void()> onMove = {});
    void setFill(const QColor& fill, int radius = 0) {
        fill_ = fill;
        radius_ = radius;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::function<void()> onMove_;
    QColor fill_;
    int radius_ = 0;
};

// A vertical gradient background, bottom colour to top colour.
class GradientBackground : public Surface {
public:
    GradientBackground(QWidget* parent, QColor top, QColor bottom,
                       std::function<void()> onMove = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor top_, bottom_;
};

} // namespace qtview
