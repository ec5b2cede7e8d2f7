/*
 * Re-executes the test binary under another user id and folds the child's result into the calling
 * test. The parent names the running test in a filter, copies its own executable to a temporary
 * folder, starts the copy through setpriv and checks how it ended. In the child the first check
 * returns true, so no further copy is started.
 */
#include "OtherUser.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

bool RunningAsOrdinaryUser() {
    if (::geteuid() != 0) return true;

    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                    QString::fromUtf8(test->name()));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        ADD_FAILURE() << "setpriv is not installed: run scripts/install-deps.sh";
        return false;
    }
    // The build tree may sit where nobody else can reach it: the copy sits in a folder every
    // user may enter.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("test"));
    // Mode 0755, for folder and copy alike: QTemporaryDir makes its folder for the owner alone,
    // and nobody could not enter it.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), open) ||
        !QFile::copy(QStringLiteral("/proc/self/exe"), copy) ||
        !QFile::setPermissions(copy, open)) {
        ADD_FAILURE() << "cannot copy the test program for another user";
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", copy,
                      "--gtest_filter=" + filter});
    // Also false when setpriv could not be started. After a timeout the child is killed and waited
    // for before the folder goes away.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the test run as nobody did not finish";
        return false;
    }
    const QByteArray output = p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(p.exitCode(), 0) << output.constData();
    // A run that matched no test, or skipped it, checked nothing.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
    // False even after a good run: the test body has already run in the child.
    return false;
}
