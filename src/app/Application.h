#pragma once

#include "ui/Desktop.h"

#include <QString>

#include <memory>

class TfrmPassword;
class TfrmAvvio;
class TfrmMagazzino;
class TfrmCambiaPassword;
class TfrmMenuRiepilogo;

// The program: its folder, its desktop, and the five screens the user moves between,
// created at start-up in a fixed order and shown again and again. The other windows are
// dialogs, each created afresh where it is opened and gone when it closes.
class Application {
public:
    // `folder` is the data folder; `programFolder` the folder of the executable, where
    // the program's own files are looked for first.
    Application(ui::Desktop& desktop, QString folder, QString programFolder = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    ui::Desktop& desktop() const { return desktop_; }
    // The program folder, where the archive and the other data files live.
    const QString& folder() const { return folder_; }
    // A file of the program folder.
    QString filePath(const QString& name) const;
    QString archivePath() const;
    // The user guide, Guida.pdf, wherever this copy of the program has it.
    QString guidePath() const;

    // Shows the first screen.
    void start();

    TfrmPassword& frmPassword() const { return *frmPassword_; } // the main window
    TfrmAvvio& frmAvvio() const { return *frmAvvio_; }
    TfrmMagazzino& frmMagazzino() const { return *frmMagazzino_; }
    TfrmCambiaPassword& frmCambiaPassword() const { return *frmCambiaPassword_; }
    TfrmMenuRiepilogo& frmMenuRiepilogo() const { return *frmMenuRiepilogo_; }

private:
    ui::Desktop& desktop_;
    QString folder_;
    QString programFolder_;

    std::unique_ptr<TfrmPassword> frmPassword_;
    std::unique_ptr<TfrmAvvio> frmAvvio_;
    std::unique_ptr<TfrmMagazzino> frmMagazzino_;
    std::unique_ptr<TfrmCambiaPassword> frmCambiaPassword_;
    std::unique_ptr<TfrmMenuRiepilogo> frmMenuRiepilogo_;
};
