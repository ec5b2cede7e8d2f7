/*
 * Joins Qt's widgets to the form's model controls. Input events are put in the model's terms, keys
 * through KeyCode and KeyChar, and passed to the model inside Run; in the line edit the model's
 * rules can even change or drop the key. The list also works the other way: sync copies rows,
 * selection and state from the model into the view, with syncing_ set so that its own changes are
 * not reported back as the user's. Surfaces and command images paint themselves, and pointer moves
 * that a widget leaves unaccepted travel to the surface behind it.
 */
#include "qt/Widgets.h"

#include "qt/Boundary.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>

namespace qtview {

// The result describes the key, not the character: 'a' and 'A' both give 65, and Shift+Tab, which
// Qt reports as Key_Backtab, gives Tab. A result of 0 does not mean that nothing was typed; the
// caller also needs KeyChar.
ui::Key KeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    using namespace ui::keys;
    // The keypad's decimal key sends a point or a comma depending on the layout.
    if ((modifiers & Qt::KeypadModifier) && (qtKey == Qt::Key_Period || qtKey == Qt::Key_Comma))
        return Decimal;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Enter;
    case Qt::Key_Backspace:
        return Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Tab;
    case Qt::Key_Escape:
        return Escape;
    case Qt::Key_Space:
        return Space;
    case Qt::Key_PageUp:
        return PageUp;
    case Qt::Key_PageDown:
        return PageDown;
    case Qt::Key_End:
        return End;
    case Qt::Key_Home:
        return Home;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Right:
        return Right;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Insert:
        return Insert;
    case Qt::Key_Delete:
        return Delete;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    default:
        break;
    }
    // Qt numbers these keys without gaps, so the distance from F1 carries over: F5 becomes F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<ui::Key>(F1 + (qtKey - Qt::Key_F1));
    // Qt's codes for these keys equal the character codes of the digits and capital letters, so
    // the number passes through unchanged.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return static_cast<ui::Key>(qtKey);
    return 0; // a key that only types its character
}

// Reverse of KeyCode for digits, letters, function keys and the two page keys only. Any other key
// gives 0, which the caller must take as no key.
int QtKey(ui::Key key) {
    using namespace ui::keys;
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return key;
    if (key >= F1 && key < F1 + 24) return Qt::Key_F1 + (key - F1);
    switch (key) {
    case PageUp:
        return Qt::Key_PageUp;
    case PageDown:
        return Qt::Key_PageDown;
    default:
        return 0;
    }
}

QChar KeyChar(const QString& text, Qt::KeyboardModifiers modifiers) {
    // Shortcuts type nothing; neither do keys whose text is a control character.
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return {};
    // The size test drops keys without text as well as characters that need two UTF-16 units.
    // Enter, whose text is 0x0D, also ends here with a null character.
    if (text.size() != 1 || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) return {};
    return text.at(0);
}

// ----------------------------------------------------------------------------------------

ModelLineEdit::ModelLineEdit(ui::Edit& model, ui::Form& form, QWidget* parent)
    : QLineEdit(parent), model_(model), form_(form) {
    setObjectName(model.name());
    // Moving over a box leaves the status line as it is: the pointer must not reach the
    // surface beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    setText(model.text());
    // textEdited comes only from the user's edits, not from setText, so text set by the program
    // does not return to the model as typing.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& t) { Run([&] { model_.setText(t); }); });
}

void ModelLineEdit::keyPressEvent(QKeyEvent* event) {
    ui::Key key = KeyCode(event->key(), event->modifiers());
    QChar ch = KeyChar(event->text(), event->modifiers());
    // keyDown may change both key and ch; this copy is what later shows whether the character was
    // replaced.
    const QChar sent = ch;
    Run([&] { model_.keyDown(key, ch); });
    // Both have to be empty. The arrows come without a character and punctuation without a key
    // code, so either one alone does not mean the key was dropped.
    if (key == 0 && ch.isNull()) {
        event->accept(); // the rules discarded the key
        return;
    }
    // Enter is fully handled by the rules (it moves the focus); a line edit would only
    // pass it on to the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    // The rules typed another character than the key's own (the keypad's decimal key
    // gives the comma in an amount).
    if (!ch.isNull() && ch != sent && !isReadOnly()) {
        // For example the keypad's point arrives as '.', the rules make it ',', and the comma is
        // inserted in place of any selected text. The event ends here, since the base class would
        // type the original point.
        insert(QString(ch));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ModelLineEdit::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // By now the press has put its character in the box and textEdited has passed it to the model,
    // so keyUp can work on the finished text.
    Run([&] { model_.keyUp(); });
}

void ModelLineEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // A box reached by Enter, Tab or a command has its whole text selected, so what is
    // typed replaces it instead of being appended to it; a click puts the caret where it
    // lands, and a window coming back to the front keeps the caret where it was.
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
        break;
    }
    Run([&] { form_.focusFromView(model_); });
}

// ----------------------------------------------------------------------------------------

ModelButton::ModelButton(ui::Button& model, ui::Form& form, QWidget* parent)
    : QPushButton(model.caption(), parent), model_(model), form_(form) {
    setObjectName(model.name());
    setMouseTracking(true);
    // pressed comes before clicked, and the Space key causes both, so mouseDown runs ahead of
    // click for the keyboard as well.
    connect(this, &QPushButton::pressed, this, [this] { Run([&] { model_.mouseDown(); }); });
    connect(this, &QPushButton::clicked, this, [this] { Run([&] { model_.click(); }); });
}

void ModelButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    Run([&] { form_.focusFromView(model_); });
}

void ModelButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    Run([&] { model_.mouseMove(); });
    // A button ignores a move without a pressed button, which would then reach the
    // surface behind it and empty the status line the button has just written.
    event->accept();
}

// ----------------------------------------------------------------------------------------

ModelLabel::ModelLabel(ui::Label& model, QWidget* parent) : QLabel(parent), model_(model) {
    setObjectName(model.name());
    setMouseTracking(true);
}

void ModelLabel::makeLink() {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
}

void ModelLabel::mousePressEvent(QMouseEvent* event) {
    // The event stays accepted because the base class, which would ignore it, is not called. That
    // makes Qt send the matching release to this label as well.
    if (event->button() != Qt::LeftButton) return;
    Run([&] { model_.mouseDown(); });
}

void ModelLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    Run([&] { model_.mouseUp(); });
    // Dragging off the label before letting go cancels the click, though mouseUp has still been
    // reported.
    if (rect().contains(event->position().toPoint())) Run([&] { model_.click(); });
}

void ModelLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    Run([&] { model_.mouseMove(); });
}

// ----------------------------------------------------------------------------------------

ListItems::ListItems(const ui::ListBox& list, QFont font, QObject* parent)
    : QAbstractListModel(parent), list_(list), font_(std::move(font)),
      rowHeight_(QFontMetrics(font_).height() + 2) {
    refresh();
}

int ListItems::rowCount(const QModelIndex& parent) const {
    // The list is flat, so an item has no children. rows_ is the count taken at the last refresh,
    // not the list's present one, because a view must learn of a new count through a reset.
    return parent.isValid() ? 0 : rows_;
}

QVariant ListItems::data(const QModelIndex& index, int role) const {
    // The rows shown may briefly outnumber the model's items while a reset is under way.
    if (!index.isValid() || index.row() >= list_.count()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return list_.item(index.row());
    case Qt::FontRole:
        // Each item carries the list's own font, whatever the style would give it, so the
        // fixed-width columns line up.
        return font_;
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::SizeHintRole:
        // Once a list is built every item is as wide as the model says, so the longest
        // lines can be scrolled into view.
        if (itemWidth_ > 0) return QSize(itemWidth_, rowHeight_);
        return {};
    default:
        return {};
    }
}

bool ListItems::refresh() {
    // The generation can show what the count cannot, such as one of five items replaced by
    // another. When nothing differs the reset is avoided, as it would cost the view its selection
    // and current item; a true result tells sync to restore them.
    const quint64 generation = list_.generation();
    if (rows_ == list_.count() && shown_ == generation && itemWidth_ == list_.itemWidth())
        return false;
    beginResetModel();
    rows_ = list_.count();
    shown_ = generation;
    itemWidth_ = list_.itemWidth();
    endResetModel();
    return true;
}

ModelListView::ModelListView(ui::ListBox& model, ui::Form& form, QWidget* parent)
    : QListView(parent), model_(model), form_(form) {
    setObjectName(model.name());
    QFont font(model.fontFamily());
    font.setPixelSize(PixelSize(model.fontSize()));
    setFont(font);
    items_ = new ListItems(model, font, this);
    setModel(items_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Opaque black on white; the selected item stays marked when the focus is elsewhere
    // (on "Trova", after a find in the list).
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    for (QPalette::ColorGroup g : {QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(g, QPalette::HighlightedText,
                     pal.color(QPalette::Active, QPalette::HighlightedText));
    }
    setPalette(pal);

    // setModel installs a new selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionFromView(); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) Run([&] { model_.dblClick(); });
    });
}

void ModelListView::selectionFromView() {
    // sync sets this flag while it changes the selection; without the test the view's echo would
    // go to the model as a choice by the user.
    if (syncing_) return;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    if (rows.isEmpty()) {
        // A list always keeps the item the model selected: a Ctrl-click does not clear it.
        sync();
        return;
    }
    Run([&] { model_.setSelected(rows.first().row()); });
}

void ModelListView::sync() {
    // The earlier value is restored at the end, not false, so that a nested sync does not switch
    // the guard off for the outer one.
    const bool wasSyncing = syncing_;
    syncing_ = true;
    const bool reset = items_->refresh();
    setHorizontalScrollBarPolicy(model_.scrollBars() ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAsNeeded);
    const int row = model_.selected();
    // A selected row of -1, or one past the end, fails this test, and the view's selection is
    // cleared instead.
    if (row >= 0 && row < items_->rowCount()) {
        const QModelIndex index = items_->index(row);
        // Selecting and scrolling only on a real difference keeps the list from jumping back to
        // the selected row at each sync while the user has scrolled away from it.
        if (reset || currentIndex() != index || !selectionModel()->isSelected(index)) {
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
        }
    } else if (currentIndex().isValid() || selectionModel()->hasSelection()) {
        selectionModel()->clear();
    }
    setEnabled(model_.enabled());
    setVisible(model_.visible());
    syncing_ = wasSyncing;
}

void ModelListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    Run([&] { form_.focusFromView(model_); });
}

// ----------------------------------------------------------------------------------------

CommandImage::CommandImage(ui::Image& model, ImageLook look, QWidget* parent)
    : QWidget(parent), model_(model), look_(std::move(look)) {
    setObjectName(model.name());
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The handlers are looked at once, here, so one assigned after the widget is built does not
    // bring the hand cursor.
    if (model.onClick || model.onMouseDown) setCursor(Qt::PointingHandCursor);
    if (!look_.picture.isEmpty()) picture_ = new QSvgRenderer(look_.picture, this);
    if (!look_.icon.isEmpty()) icon_ = new QSvgRenderer(look_.icon, this);
    if (look_.caption.isEmpty()) look_.caption = model.caption();
    setToolTip(QString());
}

namespace {
// Where a bar's caption stands: after its icon, if any, up to the rounded end.
QRectF CaptionArea(const QRectF& bar, bool icon) {
    // In a bar 40 high the text starts 14 from the left, or 14 + 28 + 10 = 52 with an icon. The
    // 0.35 and 0.7 have to match the icon's place and size in paintEvent, or the text would run
    // into the icon or drift from it.
    qreal x = bar.left() + bar.height() * 0.35;
    if (icon) x += bar.height() * 0.7 + bar.height() * 0.25;
    return QRectF(x, bar.top(), bar.right() - x - 6, bar.height());
}
} // namespace

// Starts at fontSize + 3 and goes down a pixel at a time until the caption fits. With fontSize 11
// it measures 14, 13 and so on to 9; if 9 is still too wide it returns 8 unmeasured, so a very
// long caption can still be wider than its room. The font and the half-pixel inset must match
// paintEvent's.
int CommandImage::FittingCaptionPixels(const ImageLook& look, const QString& caption, QSize size) {
    const QRectF bar = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal room = CaptionArea(bar, !look.icon.isEmpty()).width();
    QFont f(QStringLiteral("Verdana"));
    f.setBold(true);
    int pixels = look.fontSize + 3;
    do {
        f.setPixelSize(pixels);
    } while (QFontMetricsF(f).horizontalAdvance(caption) > room && --pixels > 8);
    return pixels;
}

QFont CommandImage::CaptionBelowFont(const ImageLook& look) {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(look.fontSize);
    return f;
}

int CommandImage::CaptionBelowHeight(const ImageLook& look) {
    return QFontMetrics(CaptionBelowFont(look)).height() + 2;
}

void CommandImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts a one-pixel outline on pixel centres, so antialiasing does not smear it
    // over two rows.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (look_.captionBelow) {
        if (hover_ || pressed_) {
            QPainterPath path;
            path.addRoundedRect(r, 6, 6);
            p.fillPath(path, pressed_ ? QColor(0xD6, 0xE6, 0xF7) : QColor(0xEA, 0xF2, 0xFB));
        }
        const int line = CaptionBelowHeight(look_);
        // The largest square that leaves the caption line and a small margin free. At 80 by 90
        // with a line of 18 it is min(76, 68) = 68, drawn at x = 6 from y 2 to 70, and the caption
        // starts at 71.
        const qreal side = std::min<qreal>(width() - 4, height() - line - 4);
        QRectF square((width() - side) / 2, 2, side, side);
        if (pressed_) square.translate(1, 1);
        if (picture_) picture_->render(&p, square);
        p.setFont(CaptionBelowFont(look_));
        p.setPen(QColor(0x1F, 0x3F, 0x66));
        p.drawText(QRectF(0, height() - line - 1, width(), line), Qt::AlignCenter, look_.caption);
        return;
    }
    if (look_.bar) {
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        QColor top(0x3A, 0x86, 0xD4), bottom(0x1F, 0x5F, 0xA8);
        if (hover_) {
            top = top.lighter(112);
            bottom = bottom.lighter(112);
        }
        if (pressed_) std::swap(top, bottom);
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        QPainterPath path;
        const qreal radius = r.height() / 2.5;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0x17, 0x4A, 0x85), 1));
        p.drawPath(path);

        qreal x = r.left() + r.height() * 0.35;
        if (icon_) {
            const qreal s = r.height() * 0.7;
            icon_->render(&p, QRectF(x, r.top() + (r.height() - s) / 2, s, s));
        }
        const QRectF text = CaptionArea(r, icon_ != nullptr);
        QFont f(QStringLiteral("Verdana"));
        f.setBold(true);
        // A positive captionPixels overrides the fitting, so a caller can give several bars one
        // common size.
        f.setPixelSize(look_.captionPixels > 0
                           ? look_.captionPixels
                           : FittingCaptionPixels(look_, look_.caption, size()));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(text, (icon_ ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                   look_.caption);
        return;
    }
    if (picture_) {
        QRectF target = rect();
        if (pressed_) target.translate(1, 1);
        picture_->render(&p, target);
    }
}

void CommandImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
    Run([&] { model_.mouseDown(); });
}

void CommandImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Cleared before the handlers run, so a repaint while one of them is busy already shows the
    // image released.
    pressed_ = false;
    update();
    Run([&] { model_.mouseUp(); });
    if (rect().contains(event->position().toPoint())) Run([&] { model_.click(); });
}

void CommandImage::mouseMoveEvent(QMouseEvent*) {
    // The base class is not called, as it would ignore the move and let it reach the surface
    // behind, whose callback would then run after mouseMove.
    Run([&] { model_.mouseMove(); });
}

void CommandImage::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void CommandImage::leaveEvent(QEvent*) {
    hover_ = false;
    pressed_ = false;
    update();
}

// ----------------------------------------------------------------------------------------

Surface::Surface(QWidget* parent, std::function<void()> onMove)
    : QWidget(parent), onMove_(std::move(onMove)) {
    setMouseTracking(true);
}

void Surface::paintEvent(QPaintEvent*) {
    // Without a valid fill nothing is painted and the parent shows through; such a surface still
    // reports pointer moves.
    if (!fill_.isValid()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill_);
    if (radius_ > 0)
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    else
        p.drawRect(rect());
}

void Surface::mouseMoveEvent(QMouseEvent* event) {
    if (onMove_) Run(onMove_);
    // The base class ignores the event, so it goes on to the parent. In CentredPanel a move over
    // the panel therefore runs the panel's callback and then the background's copy.
    QWidget::mouseMoveEvent(event);
}

GradientBackground::GradientBackground(QWidget* parent, QColor top, QColor bottom,
                                       std::function<void()> onMove)
    : Surface(parent, std::move(onMove)), top_(top), bottom_(bottom) {}

// Takes the place of Surface's painting, so setFill has no effect on a gradient background. The
// gradient is laid out anew for the present height, so its end colours stay at the top and bottom
// edges when the window grows.
void GradientBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top_);
    g.setColorAt(1, bottom_);
    p.fillRect(rect(), g);
}

} // namespace qtview
