/*
 * Carries out the requests windows make of the program: some show one of the five long-lived
 * screens built in the constructor, others run a dialog modally through one shared template. Card
 * requests go on to the card window, and path questions are answered from the stored folders.
 * Control starts at start(), while the daily backup exists only once startDailyBackup has been
 * called.
 */
#include "root/Application.h"

#include "app/DataFiles.h"
#include "app/ProgramFolder.h"
#include "app/TfrmAvvio.h"
#include "app/TfrmCambiaPassword.h"
#include "app/TfrmPassword.h"
#include "card/TfrmImporta.h"
#include "card/TfrmMagazzino.h"
#include "export/TfrmExpMagazzino.h"
#include "lists/TfrmMenuRiepilogo.h"
#include "lists/TfrmSottoscorta.h"
#include "lists/TfrmTrovaMagazzino.h"

namespace {

// A dialog is made afresh for each opening and gone when it closes.
template <class Dialog> void ShowDialog(Application& app) {
    // The dialog lives on the stack, so it is destroyed as soon as showModal returns.
    Dialog dialog(app);
    app.desktop().showModal(dialog);
}

} // namespace

Application::Application(ui::Desktop& desktop, QString folder, QString programFolder)
    : desktop_(desktop), folder_(std::move(folder)),
      programFolder_(programFolder.isEmpty() ? ExecutableFolder() : std::move(programFolder)) {
    // The order matters: the first window is the main window.
    frmPassword_ = std::make_unique<TfrmPassword>(*this);
    frmAvvio_ = std::make_unique<TfrmAvvio>(*this);
    frmMagazzino_ = std::make_unique<TfrmMagazzino>(*this);
    // The password window must already exist here, because its store path is read at once; the
    // callback looks it up only when called.
    frmCambiaPassword_ = std::make_unique<TfrmCambiaPassword>(
        *this, frmPassword_->storePath(), [this] { frmPassword_->showAgain(); });
    frmMenuRiepilogo_ = std::make_unique<TfrmMenuRiepilogo>(*this);
}

// Defined here because the header only forward-declares the window classes, and unique_ptr needs
// the complete types to delete them.
Application::~Application() = default;

QString Application::guidePath() const {
    return GuidePath(programFolder_, folder_);
}

std::optional<QString> Application::refuseOutput(const QString& path) const {
    return RefuseOutputPath(folder_, path);
}

// The access window comes first; the right password hands over to the start screen.
void Application::start() {
    frmPassword_->show();
}

void Application::showStart() {
    frmAvvio_->show();
}

void Application::showCardWindow() {
    frmMagazzino_->show();
}

void Application::showInventoryChoice() {
    frmMenuRiepilogo_->show();
}

void Application::showPasswordChange() {
    frmCambiaPassword_->show();
}

void Application::openSearch() {
    ShowDialog<TfrmTrovaMagazzino>(*this);
}

void Application::openLowStock() {
    ShowDialog<TfrmSottoscorta>(*this);
}

void Application::openExport() {
    ShowDialog<TfrmExpMagazzino>(*this);
}

void Application::openImport() {
    ShowDialog<TfrmImporta>(*this);
}

bool Application::awaitBackup(const std::function<bool(qint64, qint64)>& progress) {
    // With no backup started there is nothing to wait for, so the answer is true immediately.
    return !backup_ || backup_->wait(progress);
}

void Application::startDailyBackup(const QDate& today, backup::DailyBackup::Finished finished,
                                   backup::CopyPort* port) {
    // On a second call the new backup is constructed before the assignment destroys the earlier
    // one.
    backup_ = std::make_unique<backup::DailyBackup>(folder_, today, std::move(finished), port);
}

bool Application::leaveCard() {
    return frmMagazzino_->leaveCard();
}

void Application::loadCard(const archive::recordtype& record, qint64 slot) {
    frmMagazzino_->LoadCard(record, slot);
}

int& Application::labelSheet() {
    // Callers get the card window's own field, so writing through the reference changes it there.
    return frmMagazzino_->labelFormat;
}
