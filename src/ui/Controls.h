#pragma once

#include "ui/ItemList.h"
#include "ui/Keys.h"
#include "ui/Signal.h"

#include <QString>
#include <algorithm>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The small toolkit layer: models of the controls the windows use. A window's logic reads
// and writes these models only; a view binds them to real widgets and forwards the user's
// events to the hooks. Every setter notifies `changed`, so a programmatic change reaches
// the screen, and an edit box's change hook fires on a programmatic change as well as on
// typing (OK buttons and "Apri" buttons follow every change of their boxes).
namespace ui {

class Form;

class Control {
public:
    explicit Control(QString name) : name_(std::move(name)) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const QString& name() const { return name_; }

    bool visible() const { return visible_; }
    void setVisible(bool v);
    bool enabled() const { return enabled_; }
    void setEnabled(bool e);

    // Whether the control takes the keyboard focus (edit boxes and push buttons do;
    // labels and clickable images do not).
    virtual bool focusable() const { return false; }
    // Runs when the control loses the focus to another control of its window.
    virtual void exit() {}

    Signal changed;

protected:
    void notify() { changed.fire(); }

private:
    QString name_;
    bool visible_ = true;
    bool enabled_ = true;
};

// The pointer events of the controls that take them: a click (press and release on the
// control), the button going down and up, and the pointer moving over it.
class PointerEvents {
public:
    void click() {
        if (onClick) onClick();
    }
    void mouseDown() {
        if (onMouseDown) onMouseDown();
    }
    void mouseUp() {
        if (onMouseUp) onMouseUp();
    }
    void mouseMove() {
        if (onMouseMove) onMouseMove();
    }
    std::function<void()> onClick, onMouseDown, onMouseUp, onMouseMove;
};

// A control that holds a text: edit boxes and labels.
class TextControl : public Control {
public:
    using Control::Control;

    const QString& text() const { return text_; }
    // Notifies only when the text differs from the current one.
    void setText(const QString& text);

protected:
    virtual void textChanged() {}

private:
    QString text_;
};

// A single-line edit box (also masked, also read-only).
class Edit : public TextControl {
public:
    using TextControl::TextControl;

    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool r);
    bool password() const { return password_; }
    void setPassword(bool p);

    bool focusable() const override { return true; }
    void exit() override {
        if (onExit) onExit();
    }

    // Key pressed: the handler may set both key and character to zero to discard it.
    void keyDown(Key& key, QChar& keyChar) {
        if (onKeyDown) onKeyDown(key, keyChar);
    }
    // Key released, after the press took effect in the box.
    void keyUp() {
        if (onKeyUp) onKeyUp();
    }

    std::function<void(Key&, QChar&)> onKeyDown;
    std::function<void()> onKeyUp;
    std::function<void()> onExit;
    // Fires on every change of the text, typed or set by the program.
    std::function<void()> onChange;

protected:
    void textChanged() override {
        if (onChange) onChange();
    }

private:
    bool readOnly_ = false;
    bool password_ = false;
};

// A text element: a caption, a status line, a link, or a hidden text holder.
class Label : public TextControl, public PointerEvents {
public:
    using TextControl::TextControl;

    // 0xRRGGBB; 0 means the view's default colour.
    unsigned color() const { return color_; }
    void setColor(unsigned rgb);

private:
    unsigned color_ = 0;
};

// A push button: takes the focus when clicked.
class Button : public Control, public PointerEvents {
public:
    Button(QString name, QString caption)
        : Control(std::move(name)), caption_(std::move(caption)) {}

    const QString& caption() const { return caption_; }
    void setCaption(const QString& caption);

    bool focusable() const override { return true; }

private:
    QString caption_;
};

// A clickable picture used as a command: hand cursor, no keyboard focus, so clicking one
// leaves the box being edited as it is (no exit rule runs). `caption` is the word its
// picture shows, if any.
class Image : public Control, public PointerEvents {
public:
    Image(QString name, QString caption = {})
        : Control(std::move(name)), caption_(std::move(caption)) {}

    const QString& caption() const { return caption_; }
    // The text shown while the pointer rests on the image (empty: none).
    const QString& toolTip() const { return toolTip_; }
    void setToolTip(const QString& text);

private:
    QString caption_;
    QString toolTip_;
};

// A container whose visibility switches a group of controls at once.
class Panel : public Control {
public:
    using Control::Control;
};

// A sorted list box of text items, each drawn in the list's own fixed font, with one
// selected item (or none). Items are kept in list order: ascending by their whole text,
// character codes compared one by one after folding the letters a-z to capitals.
class ListBox : public Control {
public:
    ListBox(QString name, QString fontFamily, int fontSize)
        : Control(std::move(name)), fontFamily_(std::move(fontFamily)), fontSize_(fontSize) {}

    bool focusable() const override { return true; }

    int count() const { return items_.count(); }
    QString item(int index) const { return items_.text(index); }
    // The item's text in UTF-8, made in `scratch` when the list keeps its items compact.
    std::string_view itemUtf8(int index, std::string& scratch) const {
        return items_.at(index, scratch);
    }
    // Asks for an item ahead of its use (see ItemList::prefetch).
    void prefetchItem(int index) const { items_.prefetch(index); }
    // The memory the items take.
    size_t heldBytes() const { return items_.heldBytes(); }
    // Every item's text, made on the call: for printing and checking, not for long lists
    // on every event.
    std::vector<QString> items() const;
    // Replaces every item; they are put in list order.
    void setItems(std::vector<QString> items);
    void setItems(ItemList items);
    void clear();
    // Changes with every new set of items, so a view can tell them from the ones it shows.
    quint64 generation() const { return generation_; }

    // -1 when no item is selected.
    int selected() const { return selected_; }
    void setSelected(int index);

    const QString& fontFamily() const { return fontFamily_; }
    int fontSize() const { return fontSize_; }
    // Width of the items' area in pixels, and whether scroll bars show; set once a list
    // has been built so long lines can be scrolled into view.
    int itemWidth() const { return itemWidth_; }
    void setItemWidth(int width, bool scrollBars);
    bool scrollBars() const { return scrollBars_; }

    void dblClick() {
        if (onDblClick) onDblClick();
    }
    std::function<void()> onDblClick;

private:
    QString fontFamily_;
    int fontSize_;
    ItemList items_;
    quint64 generation_ = 0;
    int selected_ = -1;
    int itemWidth_ = 0;
    bool scrollBars_ = false;
};

// A window: caption, visibility, the focused control, and its show and close events.
class Form {
public:
    Form(QString name, QString caption) : name_(std::move(name)), caption_(std::move(caption)) {}
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const QString& name() const { return name_; }
    const QString& caption() const { return caption_; }

    bool visible() const { return visible_; }
    // Makes the window visible and runs its show event.
    void show();
    void hide();
    // Runs the close event, then hides the window (a modal dialog's loop ends with it);
    // unless the close query answers false, which keeps the window open.
    void close();

    Control* focused() const { return focused_; }
    // Moves the focus; the control that had it runs its exit rule first. A box the program
    // sends the focus to has its whole text selected, so typing replaces it; that holds
    // also when the box has the focus already.
    void setFocus(Control& control);
    // The user moved the focus on the screen (a click, Tab): the same move as setFocus, but
    // the view leaves the caret where the user put it.
    void focusFromView(Control& control);
    // Counts the program's setFocus calls, so a view can tell a new request from a repaint.
    int focusRequests() const { return focusRequests_; }
    bool hasFocus(const Control& control) const { return focused_ == &control; }

    // Every control of the window, in tab order, for the views to bind.
    const std::vector<Control*>& controls() const { return controls_; }
    Control* find(const QString& name) const;

    // Window events, bound by each window to its own handlers.
    std::function<void()> onShow;
    std::function<void()> onClose;
    std::function<bool()> onCloseQuery;
    std::function<void()> onMouseMove;

    Signal changed; // caption, visibility, focus

protected:
    // Each window registers its controls once, in tab order.
    void add(Control& control) { controls_.push_back(&control); }
    void setCaption(const QString& caption);

private:
    QString name_;
    QString caption_;
    bool visible_ = false;
    Control* focused_ = nullptr;
    int focusRequests_ = 0;
    std::vector<Control*> controls_;
};

} // namespace ui

namespace ui {

// A grid of text cells: a fixed set of columns, each with its heading and width in
// pixels, any number of rows, and at most one column whose cells the user may edit.
// The cells live in one vector, row after row, so a grid of 100,000 cards by twenty
// columns costs one QString per cell and no widget per cell. Rows and columns count
// from 0; the headings are not a row.
class StringGrid : public Control {
public:
    using Control::Control;

    bool focusable() const override { return true; }

    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }
    // Keeps the texts of the rows and columns that stay; new cells are empty. A grid shown
    // from a source holds its texts again, all empty.
    void setRowCount(int rows);
    void setColCount(int cols);

    // The cell's text: the one set on it, else (for a grid shown from a source) the
    // source's.
    QString cell(int row, int col) const;
    // One cell, set by the program or edited by the user in the view. Fires cellChanged
    // (not changed) when the text differs, with the cell in changedRow()/changedCol().
    void setCell(int row, int col, const QString& text);
    // Replaces every row at once: `cells` holds rows × colCount() texts, row after row.
    void setRows(int rows, std::vector<QString> cells);

    // Shows `rows` rows whose texts `source` gives when a cell is asked for, so a grid of a
    // million rows holds none of them: only the cells set afterwards are kept, by place.
    using CellSource = std::function<QString(int row, int col)>;
    void setSource(int rows, CellSource source);
    // The cells of one column set since the source was given (or all of them, for a grid
    // holding its texts), by row.
    std::map<int, QString> setCellsOf(int col) const;

    const QString& heading(int col) const { return headings_[static_cast<size_t>(col)]; }
    int colWidth(int col) const { return widths_[static_cast<size_t>(col)]; }
    void setHeading(int col, const QString& heading);
    void setColWidth(int col, int width);

    // -1 when every cell is read-only.
    int editableCol() const { return editableCol_; }
    void setEditableCol(int col);

    int changedRow() const { return changedRow_; }
    int changedCol() const { return changedCol_; }
    // A single cell's new text: the view repaints that cell only.
    Signal cellChanged;

private:
    qint64 placeOf(int row, int col) const { return qint64(row) * cols_ + col; }

    int rows_ = 0;
    int cols_ = 0;
    std::vector<QString> cells_;    // every cell, row after row; empty with a source
    CellSource source_;             // set: the texts come from it
    std::map<qint64, QString> set_; // with a source: the cells set since, by place
    std::vector<QString> headings_;
    std::vector<int> widths_;
    int editableCol_ = -1;
    int changedRow_ = -1;
    int changedCol_ = -1;
};

} // namespace ui
