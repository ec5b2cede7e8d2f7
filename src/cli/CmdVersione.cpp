/*
 * Prints one line with the tool's name and its built-in version, then returns 0. The folder and
 * the arguments are ignored, so extra words after the command's own cause no error here.
 */
#include "cli/Commands.h"

#include "BuildConfig.h"

#include <cstdio>

namespace cli {

namespace {

// "--version": the program's version, for scripts and bug reports.
class Versione : public Command {
public:
    QString name() const override { return QStringLiteral("--version"); }
    QString usage() const override {
        return QStringLiteral("  --version         stampa la versione del programma\n");
    }
    bool usesDataFolder() const override { return false; }

    int run(const QString&, const QStringList&) override {
        std::printf("stockaro-cli %s\n", buildconfig::kVersion);
        return 0;
    }
};

} // namespace

std::unique_ptr<Command> MakeVersione() {
    return std::make_unique<Versione>();
}

} // namespace cli
