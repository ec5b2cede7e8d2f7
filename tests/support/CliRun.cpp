/*
 * Runs a program as a child process and gathers its exit code and both output streams, reporting a
 * failed run to the current test. RunCliIn puts the folder option before the command and calls
 * RunCli, which prepares the environment and calls RunProgram, where the process is started and
 * awaited.
 */
#include "CliRun.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

std::ostream& operator<<(std::ostream& os, const CliRun& r) {
    return os << "exit " << r.exitCode << "\n--- stdout:\n"
              << r.out.constData() << "\n--- stderr:\n"
              << r.err.constData();
}

CliRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    CliRun r;
    // Up to 10 s to start and 60 s to finish; past either, the child is killed and reaped, and the
    // result keeps exit code -1 with empty outputs.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "did not run: " << program.toStdString();
        return r;
    }
    // Not fatal to the test, so the output of a crashed run is still collected for the caller.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << program.toStdString() << " crashed";
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

CliRun RunCli(const QStringList& args, bool withoutDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (withoutDisplay) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
    }
    return RunProgram(QStringLiteral(STOCKARO_CLI), args, env);
}

CliRun RunCliIn(const TempFolder& folder, const QStringList& command, bool withoutDisplay) {
    return RunCli(QStringList{QStringLiteral("--cartella"), folder.path()} + command,
                  withoutDisplay);
}
