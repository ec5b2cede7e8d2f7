#pragma once

#include "TempFolder.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

#include <ostream>

// One run of the real stockaro-cli as a separate process.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

std::ostream& operator<<(std::ostream& os, const CliRun& r);

// Runs the tool with these arguments; a crash or a hang fails the test. With
// `withoutDisplay` the run sees no display and no platform, as from a bare terminal.
CliRun RunCli(const QStringList& args, bool withoutDisplay = false);
// Any program of ours, with its own environment, as a separate process.
CliRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env);
// The same, with the program folder set to `folder`.
CliRun RunCliIn(const TempFolder& folder, const QStringList& command, bool withoutDisplay = false);
