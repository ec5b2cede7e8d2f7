#pragma once

#include "ui/Desktop.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace archive {
class recordtype;
}

// The program as its windows see it: the desktop they speak through, the data folder, and
// the moves that lead to a window of another folder. A window calls these and never names
// the window at the other end, so the window folders stay libraries that do not need each
// other; only the program that holds them all (root/Application.h) knows every window.
class Program {
public:
    virtual ~Program() = default;

    virtual ui::Desktop& desktop() const = 0;
    // The data folder, where the archive and the other data files live.
    virtual const QString& folder() const = 0;
    // A file of the data folder.
    QString filePath(const QString& name) const;
    QString archivePath() const;
    // The user guide, Guida.pdf, wherever this copy of the program has it.
    virtual QString guidePath() const = 0;
    // When `path` names one of the data folder's own files (the archive, the password
    // store, the stock book), however it is spelt or linked, the message that refuses to
    // write a document there; nothing when a document may go there. Every front end asks
    // this before it writes a file the user named.
    virtual std::optional<QString> refuseOutput(const QString& path) const = 0;
    // The folder the user last saved a document into in this session, where the next save
    // dialog opens; empty before the first.
    virtual QString& saveFolder() = 0;

    // The screens, each shown again as it was left. The caller hides itself.
    virtual void showStart() = 0;
    virtual void showCardWindow() = 0;
    virtual void showInventoryChoice() = 0;
    virtual void showPasswordChange() = 0;

    // The dialogs of another folder, each made here and shown modal until it closes.
    virtual void openSearch() = 0;
    virtual void openLowStock() = 0;
    virtual void openExport() = 0;
    virtual void openImport() = 0;

    // The card window, as a list hands it the card chosen there: first leaving the card on
    // show (false when the user stays on it), then loading each chosen record.
    virtual bool leaveCard() = 0;
    virtual void loadCard(const archive::recordtype& record, qint64 slot) = 0;
    // The label sheet chosen last, kept by the card window and preset for the next labels.
    virtual int& labelSheet() = 0;

    // The day's backup may still be copying the data files, under the archive's shared
    // lock, when the user writes a card: the write waits for the copy here rather than
    // frozen on the lock. `progress` is told the bytes copied of the bytes to copy every few
    // tens of milliseconds and answers false when the user gives up waiting; then this
    // answers false and nothing may be written. True at once when no copy runs.
    virtual bool awaitBackup(const std::function<bool(qint64 copied, qint64 total)>& progress) {
        (void)progress;
        return true;
    }
};

