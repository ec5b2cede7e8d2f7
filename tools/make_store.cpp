// Writes the first password store of an installation, holding the scrambled
// first-access password, unless the program folder already has one: a rebuild or a
// reinstallation must never reset a password the user has changed.

#include "app/PasswordStore.h"
#include "app/TCrypt.h"
#include "archive/Numbers.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fputs("Uso: stockaro-make-store FILE\n", stderr);
        return 2;
    }
    const QString path = args[1];
    if (QFile::exists(path)) return 0;
    try {
        PasswordStore(path).write(
            TCrypt::Encripta(archive::Trim(archive::AsciiUpper(FirstAccessPassword()))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Impossibile scrivere %s: %s\n", qPrintable(path), e.what());
        return 1;
    }
    return 0;
}
