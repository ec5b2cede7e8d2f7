#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class Application;

namespace cli {

// One command of stockaro-cli: the word that picks it, its lines in the help text and its
// run. main() picks the command; everything the command does is its own.
class Command {
public:
    virtual ~Command() = default;

    virtual QString name() const = 0;
    // True also for the other spellings the command answers to.
    virtual bool answersTo(const QString& word) const { return word == name(); }
    // How it is called and what it does, each line ending with a line break.
    virtual QString usage() const = 0;
    // A command that draws text (into a PDF file) needs Qt Gui and its fonts, though never
    // a screen; the others stay on Qt Core.
    virtual bool draws() const { return false; }
    // False for a command that tells about the tool itself and touches no data folder.
    virtual bool usesDataFolder() const { return true; }
    // Runs on the data folder with the arguments after the command's word; the exit code.
    virtual int run(const QString& folder, const QStringList& args) = 0;
};

// A command that works the program's windows as a user would. Their messages go to
// standard error and every question is answered No, since nobody is there to answer.
class WindowCommand : public Command {
public:
    int run(const QString& folder, const QStringList& args) final;

protected:
    virtual int work(Application& app, const QStringList& args) = 0;
};

// Every command, in the order of the help text.
std::vector<std::unique_ptr<Command>> AllCommands();

// The whole help text of the tool.
QString HelpText();

} // namespace cli
