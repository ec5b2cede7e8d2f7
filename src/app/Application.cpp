#include "app/Application.h"

#include "app/ProgramFolder.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "archive/ArchiveFile.h"
#include "card/TfrmMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"

#include <QDir>

Application::Application(ui::Desktop& desktop, QString folder, QString programFolder)
    : desktop_(desktop), folder_(std::move(folder)),
      programFolder_(programFolder.isEmpty() ? ExecutableFolder() : std::move(programFolder)) {
    // The order matters: the first window is the main window, and each window may reach
    // the ones created before it while it is being built.
    frmPassword_ = std::make_unique<TfrmPassword>(*this);
    frmAvvio_ = std::make_unique<TfrmAvvio>(*this);
    frmMagazzino_ = std::make_unique<TfrmMagazzino>(*this);
    frmCambiaPassword_ = std::make_unique<TfrmCambiaPassword>(*this);
    frmMenuRiepilogo_ = std::make_unique<TfrmMenuRiepilogo>(*this);
}

Application::~Application() = default;

QString Application::filePath(const QString& name) const {
    return QDir(folder_).filePath(name);
}

QString Application::guidePath() const {
    return GuidePath(programFolder_, folder_);
}

QString Application::archivePath() const {
    return archive::ArchiveFile::pathIn(folder_);
}

// The access window comes first; the right password hands over to the start screen.
void Application::start() {
    frmPassword_->show();
}
