#include "qt/QtDesktop.h"

#include "app/DataFiles.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "card/TfrmMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "print/Printing.h"
#include "qt/Binder.h"
#include "qt/PainterCanvas.h"
#include "root/Application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace qtview {

QtDesktop::QtDesktop() = default;
QtDesktop::~QtDesktop() = default;

QString QtDesktop::displayText(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QUrl QtDesktop::targetUrl(const QString& target) {
    // A scheme of two letters or more ("http:", "mailto:", "file:"); a single letter
    // followed by a colon is a drive, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(target).hasMatch()) return QUrl(target, QUrl::TolerantMode);
    return QUrl::fromLocalFile(target);
}

void QtDesktop::message(const QString& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Stockaro"), displayText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtDesktop::confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Stockaro"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

ui::Answer QtDesktop::ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Stockaro"), displayText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ui::Answer::Yes;
    case QMessageBox::No:
        return ui::Answer::No;
    default:
        return ui::Answer::Cancel;
    }
}

void QtDesktop::open(const QString& target) {
    // Whatever the desktop makes of it is not reported: a missing file or program leaves
    // the window as it is.
    QDesktopServices::openUrl(targetUrl(target));
}

void QtDesktop::setUpFileDialog(QFileDialog& dialog, const QString& filter) {
    // The dialog shows an entry's caption without its last bracketed list of patterns, and
    // matches the names with that list: so each entry gets one more list, where "*.*"
    // becomes "*", and keeps its own text as its caption.
    static const QRegularExpression patterns(QStringLiteral("^.*\\(([^()]*)\\)$"));
    QStringList entries;
    for (const QString& entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = patterns.match(entry);
        if (!m.hasMatch()) {
            entries << entry;
            continue;
        }
        QStringList names = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& n : names)
            if (n == QLatin1String("*.*")) n = QStringLiteral("*");
        entries << entry + QStringLiteral(" (") + names.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(entries);
}

std::optional<QString> QtDesktop::openFile(const QString& title, const QString& filter) {
    QFileDialog dialog(QApplication::activeWindow(), title);
    setUpFileDialog(dialog, filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

std::optional<ui::SaveChoice> QtDesktop::saveFile(const QString& title, const QString& folder,
                                                  const QString& name,
                                                  const std::vector<ui::FileType>& types,
                                                  int type) {
    QFileDialog dialog(QApplication::activeWindow(), title, QDir(folder).filePath(name));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Each kind shows its own caption; its list of patterns only picks the files shown,
    // in either case.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const ui::FileType& t : types) {
        const QString suffix = t.extension.mid(1);
        filters << t.caption + QStringLiteral(" (*.") + suffix + QStringLiteral(" *.") +
                       suffix.toUpper() + QLatin1Char(')');
    }
    dialog.setNameFilters(filters);
    // A name typed without an extension gets the chosen kind's before the dialog checks
    // whether that file exists, so its question to replace it (Italian through qtbase_it)
    // is about the file that will be written.
    // The dialog names the kind chosen by its whole entry or, hiding the patterns, by
    // its caption alone.
    const auto kindOf = [&filters, &types](const QString& text) {
        for (qsizetype i = 0; i < filters.size(); ++i)
            if (text == filters[i] || text.trimmed() == types[size_t(i)].caption) return int(i);
        return -1;
    };
    const auto follow = [&dialog, &types](int index) {
        if (index >= 0 && index < int(types.size()))
            dialog.setDefaultSuffix(types[size_t(index)].extension.mid(1));
    };
    if (type >= 0 && type < filters.size()) dialog.selectNameFilter(filters[type]);
    follow(type);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& filter) { follow(kindOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    ui::SaveChoice choice;
    choice.path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    choice.type = std::max(0, kindOf(dialog.selectedNameFilter()));
    return choice;
}

// The printer the print dialog chose. Every copy is a job of its own; when the printer
// writes a PDF file, each copy goes to the file print::PdfCopyPath names for it. A PDF
// file is written the safe way (a temporary file renamed over the chosen one once the copy
// is whole) and never over one of the shop's data files.
class PrinterCanvas : public PainterCanvas {
public:
    explicit PrinterCanvas(QString dataFolder)
        : PainterCanvas(nullptr), printer_(QPrinter::HighResolution),
          dataFolder_(std::move(dataFolder)) {
        setDevice(&printer_);
        printer_.setPageSize(QPageSize(QPageSize::A4));
    }
    ~PrinterCanvas() override { abandon(); }
    QPrinter& qprinter() { return printer_; }

    void startCopies() {
        baseName_ = printer_.outputFileName();
        copy_ = 0;
    }
    void beginDoc() override {
        const bool toPdf = printer_.outputFormat() == QPrinter::PdfFormat;
        ++copy_;
        const QString target = toPdf && !baseName_.isEmpty() ? print::PdfCopyPath(baseName_, copy_)
                                                             : printer_.outputFileName();
        if (toPdf && !target.isEmpty()) {
            if (const std::optional<QString> refused = RefuseOutputPath(dataFolder_, target))
                throw ui::PrintError(refused->toStdString());
            pdf_ = std::make_unique<PdfFile>(target, printer_.pageLayout());
            setDevice(pdf_->device());
        }
        PainterCanvas::beginDoc();
    }
    void endDoc() override {
        PainterCanvas::endDoc();
        if (!pdf_) return;
        std::unique_ptr<PdfFile> pdf = std::move(pdf_);
        setDevice(&printer_);
        pdf->commit();
    }

private:
    QPrinter printer_;
    QString dataFolder_;
    QString baseName_;
    int copy_ = 0;
    std::unique_ptr<PdfFile> pdf_;
};

std::optional<QString> QtDesktop::prompt(const QString& caption, const QString& label,
                                         const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, label,
                                               QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<int> QtDesktop::choose(const QString& caption, const QString& label,
                                     const QStringList& items, int current) {
    bool ok = false;
    const QString chosen = QInputDialog::getItem(QApplication::activeWindow(), caption, label,
                                                 items, current, false, &ok);
    if (!ok) return std::nullopt;
    const qsizetype index = items.indexOf(chosen);
    if (index < 0) return std::nullopt;
    return static_cast<int>(index);
}

std::optional<int> QtDesktop::printDialog(int copies) {
    if (!printer_) printer_ = std::make_unique<PrinterCanvas>(dataFolder_);
    QPrinter& p = printer_->qprinter();
    p.setCopyCount(copies);
    QPrintDialog dialog(&p, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const int chosen = p.copyCount();
    // The copies are printed one job each, not by the printer.
    p.setCopyCount(1);
    p.setResolution(1200);
    printer_->startCopies();
    return chosen;
}

ui::Canvas& QtDesktop::printer() {
    if (!printer_) printer_ = std::make_unique<PrinterCanvas>(dataFolder_);
    return *printer_;
}

void QtDesktop::showModal(ui::Form& form) {
    DialogWindow dialog(form, QApplication::activeWindow());
    // The window is on the screen before its show event runs: one that builds a long list
    // as it shows is seen doing it, with its wait figure and its "Annulla".
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    form.show();
    if (form.visible()) dialog.exec();
}

namespace {

// The events by which the user acts on the program, as opposed to those by which the
// screen keeps up (paints, resizes, timers, the pointer's hover look).
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Gesture:
    case QEvent::NativeGesture:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

// A long pass runs inside one of the windows' handlers, so the event loop only runs when
// the pass lets it. It does so every few hundredths of a second: the screen is repainted,
// while this filter keeps every input from the windows' logic (which is in the middle of
// the pass) except what calls the pass off.
class QtPassWatch : public QObject, public ui::PassWatch {
public:
    QtPassWatch(QtDesktop& desktop, const ui::Form& form, const ui::Control& cancel)
        : desktop_(desktop) {
        ++desktop_.passes_;
        // The pass's window and its cancel button, by the names the views gave them.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == form.name() && (!window_ || w->isVisible())) window_ = w;
        if (window_) cancel_ = window_->findChild<QWidget*>(cancel.name());
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~QtPassWatch() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
        if (--desktop_.passes_ == 0 && !desktop_.pending_.isEmpty())
            QTimer::singleShot(0, qApp, [d = &desktop_] { d->showPendingMessages(); });
    }

    bool goOn() override {
        if (!cancelled_ && (!clock_.isValid() || clock_.elapsed() >= kSliceMs)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, kSliceMs);
            clock_.start();
        }
        return !cancelled_;
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        // A key combination goes straight to its shortcut, which is no widget: none acts
        // while the pass runs.
        if (event->type() == QEvent::Shortcut) return true;
        // The window system's own windows pass their input on to the widgets, where it is
        // judged.
        if (!target->isWidgetType() || !IsUserInput(event->type())) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) cancelled_ = true;
            break;
        case QEvent::MouseButtonPress:
            if (target == cancel_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                cancelled_ = true;
            break;
        case QEvent::Close:
            // A window closes only when its close event comes back accepted.
            event->ignore();
            if (target == window_) cancelled_ = true;
            break;
        default:
            break;
        }
        return true;
    }

private:
    static constexpr int kSliceMs = 40;
    QtDesktop& desktop_;
    QWidget* window_ = nullptr;
    QWidget* cancel_ = nullptr;
    QElapsedTimer clock_;
    bool cancelled_ = false;
};

std::unique_ptr<ui::PassWatch> QtDesktop::watchPass(ui::Form& window, const ui::Control& cancel) {
    return std::make_unique<QtPassWatch>(*this, window, cancel);
}

void QtDesktop::messageFromEventLoop(const QString& text) {
    QMetaObject::invokeMethod(
        qApp,
        [this, text] {
            pending_ << text;
            showPendingMessages();
        },
        Qt::QueuedConnection);
}

void QtDesktop::showPendingMessages() {
    while (passes_ == 0 && !pending_.isEmpty())
        message(pending_.takeFirst());
}

void QtDesktop::terminate() {
    QCoreApplication::quit();
}

void QtDesktop::attach(Application& app) {
    dataFolder_ = app.folder();
    for (ui::Form* f : std::initializer_list<ui::Form*>{
             &app.frmPassword(), &app.frmCambiaPassword(), &app.frmAvvio(), &app.frmMagazzino(),
             &app.frmMenuRiepilogo()})
        screens_.push_back(std::make_unique<ScreenWindow>(*f));
}

void QtDesktop::detach() {
    screens_.clear();
}

} // namespace qtview
