#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// The one reading of a command's options: each "--name VALUE" or "--name=VALUE" for a
// name the command knows. Errors are the texts the user reads.
namespace cli {

struct Options {
    std::map<QString, QString> values;
    QString error;

    // The text given for `name`, when it was given.
    std::optional<QString> value(const QString& name) const;
    // The day given for `name`: nothing when absent; `dayError` set when it is not a day.
    std::optional<QDate> day(const QString& name, QString& dayError) const;
};

Options ParseOptions(const QStringList& args, const QStringList& known);

// A whole number of at least `least` for an option; nothing when the text is not one.
std::optional<int> WholeOption(const QString& text, int least);

// "--pdf FILE" (or "--pdf=FILE") taken out of the arguments, wherever it stands among the
// command's own options: `file` is empty when it is missing, `error` set when its file is.
struct PdfArgument {
    QStringList rest;
    QString file;
    QString error;
};

PdfArgument TakePdfOption(const QStringList& args);

} // namespace cli
