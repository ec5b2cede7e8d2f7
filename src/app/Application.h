#pragma once

#include "ui/Desktop.h"

#include <QString>

#include <memory>

class TfrmPassword;
class TfrmAvvio;
class TfrmSplash;
class TfrmGuida;
class TfrmInfo;
class TfrmMagazzino;
class TfrmRiepilogo;
class TfrmGiacenza;
class TfrmAllegaCartella;
class TfrmSottoscorta;
class TfrmExpMagazzino;
class TfrmTrovaMagazzino;
class TfrmCambiaPassword;
class TfrmMenuRiepilogo;

// The program: its folder, its desktop, and one instance of each of its fourteen
// windows, created at start-up in a fixed order. Five of them are the screens the user
// moves between; the others are dialogs that are created afresh for every opening, so
// their start-up instances are never shown.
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
    TfrmSplash& frmSplash() const { return *frmSplash_; }
    TfrmGuida& frmGuida() const { return *frmGuida_; }
    TfrmInfo& frmInfo() const { return *frmInfo_; }
    TfrmMagazzino& frmMagazzino() const { return *frmMagazzino_; }
    TfrmRiepilogo& frmRiepilogo() const { return *frmRiepilogo_; }
    TfrmGiacenza& frmGiacenza() const { return *frmGiacenza_; }
    TfrmAllegaCartella& frmAllegaCartella() const { return *frmAllegaCartella_; }
    TfrmSottoscorta& frmSottoscorta() const { return *frmSottoscorta_; }
    TfrmExpMagazzino& frmExpMagazzino() const { return *frmExpMagazzino_; }
    TfrmTrovaMagazzino& frmTrovaMagazzino() const { return *frmTrovaMagazzino_; }
    TfrmCambiaPassword& frmCambiaPassword() const { return *frmCambiaPassword_; }
    TfrmMenuRiepilogo& frmMenuRiepilogo() const { return *frmMenuRiepilogo_; }

private:
    ui::Desktop& desktop_;
    QString folder_;
    QString programFolder_;

    std::unique_ptr<TfrmPassword> frmPassword_;
    std::unique_ptr<TfrmAvvio> frmAvvio_;
    std::unique_ptr<TfrmSplash> frmSplash_;
    std::unique_ptr<TfrmGuida> frmGuida_;
    std::unique_ptr<TfrmInfo> frmInfo_;
    std::unique_ptr<TfrmMagazzino> frmMagazzino_;
    std::unique_ptr<TfrmRiepilogo> frmRiepilogo_;
    std::unique_ptr<TfrmGiacenza> frmGiacenza_;
    std::unique_ptr<TfrmAllegaCartella> frmAllegaCartella_;
    std::unique_ptr<TfrmSottoscorta> frmSottoscorta_;
    std::unique_ptr<TfrmExpMagazzino> frmExpMagazzino_;
    std::unique_ptr<TfrmTrovaMagazzino> frmTrovaMagazzino_;
    std::unique_ptr<TfrmCambiaPassword> frmCambiaPassword_;
    std::unique_ptr<TfrmMenuRiepilogo> frmMenuRiepilogo_;
};
