#pragma once

#include "app/Backup.h"
#include "window/Program.h"

#include <QDate>
#include <QString>

#include <memory>

class TfrmPassword;
class TfrmAvvio;
class TfrmMagazzino;
class TfrmCambiaPassword;
class TfrmMenuRiepilogo;

// The program: its folder, its desktop, and the five screens the user moves between,
// created at start-up in a fixed order and shown again and again. The other windows are
// dialogs, each created afresh where it is opened and gone when it closes. This is the one
// place that knows every window: the windows reach each other through the Program it is.
class Application : public Program {
public:
    // `folder` is the data folder; `programFolder` the folder of the executable, where
    // the program's own files are looked for first.
    Application(ui::Desktop& desktop, QString folder, QString programFolder = {});
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ui::Desktop& desktop() const override { return desktop_; }
    const QString& folder() const override { return folder_; }
    QString guidePath() const override;
    std::optional<QString> refuseOutput(const QString& path) const override;
    QString& saveFolder() override { return saveFolder_; }

    // Shows the first screen.
    void start();

    void showStart() override;
    void showCardWindow() override;
    void showInventoryChoice() override;
    void showPasswordChange() override;
    void openSearch() override;
    void openLowStock() override;
    void openExport() override;
    void openImport() override;
    bool leaveCard() override;
    void loadCard(const archive::recordtype& record, qint64 slot) override;
    int& labelSheet() override;
    bool awaitBackup(const std::function<bool(qint64, qint64)>& progress) override;

    // Starts the day's backup on a thread of its own (see backup::DailyBackup); `finished`
    // hears from that thread how it went, `port` (not owned; none for the kernel's)
    // carries its copies. A backup still running when the program ends is called off with
    // the Application.
    void startDailyBackup(const QDate& today, backup::DailyBackup::Finished finished,
                          backup::CopyPort* port = nullptr);

    TfrmPassword& frmPassword() const { return *frmPassword_; } // the main window
    TfrmAvvio& frmAvvio() const { return *frmAvvio_; }
    TfrmMagazzino& frmMagazzino() const { return *frmMagazzino_; }
    TfrmCambiaPassword& frmCambiaPassword() const { return *frmCambiaPassword_; }
    TfrmMenuRiepilogo& frmMenuRiepilogo() const { return *frmMenuRiepilogo_; }

private:
    ui::Desktop& desktop_;
    QString folder_;
    QString programFolder_;
    QString saveFolder_;

    std::unique_ptr<TfrmPassword> frmPassword_;
    std::unique_ptr<TfrmAvvio> frmAvvio_;
    std::unique_ptr<TfrmMagazzino> frmMagazzino_;
    std::unique_ptr<TfrmCambiaPassword> frmCambiaPassword_;
    std::unique_ptr<TfrmMenuRiepilogo> frmMenuRiepilogo_;
    // Last, so that it is called off before the windows go.
    std::unique_ptr<backup::DailyBackup> backup_;
};
