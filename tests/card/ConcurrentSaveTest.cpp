// Several copies of the program saving into one archive at the same time, as on a shared
// network folder: each child process runs its own application and card window, appends
// new cards and rewrites its own earlier ones. Afterwards every card must be whole, none
// lost, none sharing a slot with another.

#include "FakeDesktop.h"
#include "TempFolder.h"
#include "archive/Record.h"
#include "card/TfrmMagazzino.h"
#include "root/Application.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using archive::Field;

constexpr int kProcesses = 4;
constexpr int kCardsEach = 30; // each also rewrites one earlier card per new one

// Child exit statuses, so the parent can say what went wrong.
enum ChildStatus {
    kOk = 0,
    kBarrierFailed = 10,
    kInsertRefused = 11,
    kLoadFailed = 12,
    kWrongCardLoaded = 13,
    kRewriteRefused = 14,
    kSlotMoved = 15,
    kThrew = 16,
};

const char* Describe(int status) {
    switch (status) {
    case kOk:
        return "ok";
    case kBarrierFailed:
        return "the start signal failed";
    case kInsertRefused:
        return "a new card was not inserted";
    case kLoadFailed:
        return "an own card could not be loaded";
    case kWrongCardLoaded:
        return "an own slot held another text (lost or overwritten card)";
    case kRewriteRefused:
        return "rewriting an own card was refused";
    case kSlotMoved:
        return "a rewritten card changed slot";
    case kThrew:
        return "an exception escaped";
    }
    return "unknown status";
}

QString Code(int proc, int n) {
    return QStringLiteral("P%1-%2").arg(proc).arg(n);
}

// Long texts that repeat the code and version, in two fields far apart in the record:
// a card written half by one save and half by another cannot match both.
QString Note(const QString& code, int version) {
    const QString unit = code + QStringLiteral("/v") + QString::number(version) + QLatin1Char('|');
    return unit.repeated(250 / unit.size());
}
QString Brand(const QString& code, int version) {
    return QStringLiteral("marca ") + code + QStringLiteral(" v") + QString::number(version);
}

// Which of its own cards a process rewrites after saving card n.
int RewriteTarget(int n) {
    return n / 2;
}

// The version each card of a process ends with.
std::vector<int> FinalVersions() {
    std::vector<int> v(kCardsEach, 0);
    for (int n = 0; n < kCardsEach; ++n)
        ++v[size_t(RewriteTarget(n))];
    return v;
}

void Fill(TfrmMagazzino& w, const QString& code, int version) {
    w.txtCodice.setText(code);
    w.txtNote.setText(Note(code, version));
    w.txtMarca.setText(Brand(code, version));
}

int RunChild(const QString& folder, int proc, int startFd) {
    char c;
    ssize_t r;
    do {
        r = ::read(startFd, &c, 1); // returns 0 once the parent lets every child go
    } while (r < 0 && errno == EINTR);
    if (r != 0) return kBarrierFailed;

    FakeDesktop desktop;
    Application app(desktop, folder);
    TfrmMagazzino& w = app.frmMagazzino();
    w.show();
    std::vector<qint64> ownSlots;
    std::vector<int> versions;
    for (int n = 0; n < kCardsEach; ++n) {
        w.cmdNuovoClick();
        Fill(w, Code(proc, n), 0);
        desktop.messages.clear();
        w.cmdSalvaClick();
        if (desktop.messages != std::vector<QString>{QStringLiteral(
                                    "La scheda corrente è stata inserita in archivio.")})
            return kInsertRefused;
        ownSlots.push_back(w.lblPosizione.text().toLongLong());
        versions.push_back(0);

        // Back to an earlier card of this process, as the arrows would show it.
        const int m = RewriteTarget(n);
        const QString code = Code(proc, m);
        if (w.showSlot(ownSlots[size_t(m)]) != TfrmMagazzino::SlotResult::Loaded)
            return kLoadFailed;
        if (w.txtCodice.text() != code || w.txtNote.text() != Note(code, versions[size_t(m)]) ||
            w.txtMarca.text() != Brand(code, versions[size_t(m)]))
            return kWrongCardLoaded;
        ++versions[size_t(m)];
        w.txtNote.setText(Note(code, versions[size_t(m)]));
        w.txtMarca.setText(Brand(code, versions[size_t(m)]));
        desktop.messages.clear();
        w.cmdSalvaClick();
        if (desktop.messages !=
            std::vector<QString>{QStringLiteral(
                "Le modifiche apportate alla scheda corrente sono state salvate in archivio.")})
            return kRewriteRefused;
        if (w.lblPosizione.text().toLongLong() != ownSlots[size_t(m)]) return kSlotMoved;
    }
    return kOk;
}

TEST(ConcurrentSave, CopiesOfTheProgramSavingAtOnceLoseAndTearNoCard) {
    TempFolder folder;
    int barrier[2];
    ASSERT_EQ(::pipe(barrier), 0);

    // Nothing buffered may be written twice by the children.
    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (int proc = 0; proc < kProcesses; ++proc) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(barrier[1]);
            ::alarm(30); // a child stuck on a lock dies instead of hanging the test
            int status = kThrew;
            try {
                status = RunChild(folder.path(), proc, barrier[0]);
            } catch (...) {
            }
            // Straight out: no destructors, no atexit handlers, no gtest report.
            ::_exit(status);
        }
        if (pid < 0) break;
        children.push_back(pid);
    }
    ::close(barrier[0]);
    ::close(barrier[1]); // all children start together
    ASSERT_EQ(children.size(), size_t(kProcesses)) << "fork failed: " << std::strerror(errno);

    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(children[i], &status, 0);
        } while (done < 0 && errno == EINTR);
        ASSERT_EQ(done, children[i]);
        ASSERT_TRUE(WIFEXITED(status)) << "child " << i << " killed by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), kOk)
            << "child " << i << ": " << Describe(WEXITSTATUS(status));
    }

    const QByteArray bytes = folder.readArchive();
    ASSERT_EQ(bytes.size() % archive::kRecordSize, 0) << "a record was written in part";
    ASSERT_EQ(bytes.size() / archive::kRecordSize, kProcesses * kCardsEach)
        << "cards were lost or slots shared";

    const std::vector<int> finalVersions = FinalVersions();
    static const QRegularExpression codeForm(QStringLiteral("^P(\\d+)-(\\d+)$"));
    std::map<QString, int> seen;
    for (qsizetype slot = 0; slot < bytes.size() / archive::kRecordSize; ++slot) {
        archive::recordtype card;
        std::memcpy(card.data(), bytes.constData() + slot * archive::kRecordSize,
                    archive::kRecordSize);
        const QString code = card.get(Field::varCodice);
        const QRegularExpressionMatch m = codeForm.match(code);
        ASSERT_TRUE(m.hasMatch()) << "slot " << slot + 1 << " holds \"" << code.toStdString()
                                  << "\"";
        const int proc = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        ASSERT_LT(proc, kProcesses);
        ASSERT_LT(n, kCardsEach);
        ++seen[code];
        const int version = finalVersions[size_t(n)];
        EXPECT_EQ(card.get(Field::varNote), Note(code, version)) << "slot " << slot + 1;
        EXPECT_EQ(card.get(Field::varMarca), Brand(code, version)) << "slot " << slot + 1;
    }
    EXPECT_EQ(seen.size(), size_t(kProcesses * kCardsEach)) << "some card appears twice";
}

} // namespace
