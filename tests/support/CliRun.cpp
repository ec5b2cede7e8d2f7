#include "CliRun.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

std::ostream& operator<<(std::ostream& os, const CliRun& r) {
    return os << "exit " << r.exitCode << "\n--- stdout:\n"
              << r.out.constData() << "\n--- stderr:\n"
              << r.err.constData();
}

CliRun RunCli(const QStringList& args, bool withoutDisplay) {
    QProcess p;
    if (withoutDisplay) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        p.setProcessEnvironment(env);
    }
    p.setProgram(QStringLiteral(STOCKARO_CLI));
    p.setArguments(args);
    p.start();
    CliRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "stockaro-cli did not run: " << STOCKARO_CLI;
        return r;
    }
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << "stockaro-cli crashed";
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

CliRun RunCliIn(const TempFolder& folder, const QStringList& command, bool withoutDisplay) {
    return RunCli(QStringList{QStringLiteral("--cartella"), folder.path()} + command,
                  withoutDisplay);
}
