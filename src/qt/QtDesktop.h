#pragma once

#include "ui/Desktop.h"

#include <QString>
#include <QUrl>

class QFileDialog;

#include <memory>
#include <vector>

class Application;

namespace qtview {

class ScreenWindow;

// The desktop behind the windows' logic: real message boxes, the desktop's opening of
// files and links, modal dialogs, and the screens the user moves between.
class QtDesktop : public ui::Desktop {
public:
    QtDesktop();
    ~QtDesktop() override;

    void message(const QString& text) override;
    bool confirm(const QString& text) override;
    ui::Answer ask(const QString& text) override;
    void open(const QString& target) override;
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<ui::SaveChoice> saveFile(const QString& title, const QString& folder,
                                           const QString& name,
                                           const std::vector<ui::FileType>& types,
                                           int type) override;
    std::optional<QString> prompt(const QString& caption, const QString& label,
                                  const QString& initial) override;
    std::optional<int> choose(const QString& caption, const QString& label,
                              const QStringList& items, int current) override;
    std::optional<int> printDialog(int copies) override;
    ui::Canvas& printer() override;
    void showModal(ui::Form& form) override;
    void terminate() override;
    // Keeps the screen painted during the pass and takes Esc, a press on `cancel` or
    // closing the pass's window as calling it off; any other input is dropped.
    std::unique_ptr<ui::PassWatch> watchPass(ui::Form& window, const ui::Control& cancel) override;

    // Creates the windows of the five screens; each then shows and hides as its form says.
    void attach(Application& app);
    // Takes those windows down again: they watch the forms of the Application, and must go
    // before it does.
    void detach();

    // A message that comes from no command of the user's (the day's backup failing on its
    // own thread); it may be called from any thread. The event loop shows it, after the
    // pass running meanwhile, if any: a message box under a pass's input filter could not
    // be answered.
    void messageFromEventLoop(const QString& text);

    // How a message text is shown: its line-break pairs become line breaks.
    static QString displayText(const QString& text);
    // What the desktop is asked to open for a target: a web, mail or file address as it
    // stands, anything else as a local path.
    static QUrl targetUrl(const QString& target);
    // Sets up a file-open dialog for one of the windows' filters ("Caption (*.ext)",
    // entries apart by ";;"). Each entry shows as written, but "*.*" lists every file, also
    // those without a point in their name, as it does on the system the filters were
    // written for.
    static void setUpFileDialog(QFileDialog& dialog, const QString& filter);

private:
    friend class QtPassWatch;
    void showPendingMessages();

    std::vector<std::unique_ptr<ScreenWindow>> screens_;
    int passes_ = 0;      // passes running, each under its watch
    QStringList pending_; // messages waiting for the passes to end
    std::unique_ptr<class PrinterCanvas> printer_;
    QString dataFolder_; // whose data files no print may overwrite
};

} // namespace qtview
