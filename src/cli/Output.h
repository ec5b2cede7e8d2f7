#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <string>

namespace ui {
class ListBox;
}

// Everything stockaro-cli writes goes through these: results on standard output, messages
// on standard error, both made safe for a terminal.
namespace cli {

// The text as a terminal may show it: line-break pairs become plain line breaks and every
// other control character shows as "?".
QString TerminalText(QString text);

// The text and a line break, on standard output or standard error.
void printOut(const QString& text);
void printErr(const QString& text);

// A list line stays one line: a break inside a card's text shows as "?" like the rest.
void printLine(QString text);

// Every item of a window's list, one line each.
void printItems(const ui::ListBox& list);

// Lines made into the text a LineWriter writes, held in memory: a part of a long output
// made apart, on a thread of its own, then handed to the writer with LineWriter::take. A
// part made to follow a line of the writer (`afterLine`) begins with that line's break.
// Each on a cache line of its own, so that two threads making parts side by side do not
// keep taking the line from each other.
class alignas(64) LineMaker {
public:
    explicit LineMaker(bool afterLine = false) : open_(afterLine) {}

    // One line, without its line break.
    void line(QByteArrayView utf8);

private:
    friend class LineWriter;
    std::string text_;
    bool open_;             // a line is written whose line break is still to come
    bool endsInCr_ = false; // ... and its last character, a carriage return, is held back
    bool wrote_ = false;    // a line went into the text
};

// A long text written a line at a time, as printOut would write the lines joined with line
// breaks, byte for byte, without the whole text in memory nor a QString per line: the lines
// are UTF-8 and go out in blocks of a megabyte. A line of printable ASCII, or of other
// characters that need no changing, is copied as it is; the others go through TerminalText.
class LineWriter {
public:
    explicit LineWriter(std::FILE* stream = stdout);
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // One line, without its line break.
    void line(QByteArrayView utf8);
    // The lines of a part made to follow the last line written here, which must be one; the
    // part is emptied, ready to follow the lines it held.
    void take(LineMaker& part);
    // Ends the last line and hands everything to the stream.
    void finish();

private:
    void flush();

    std::FILE* stream_;
    LineMaker made_;
};

// A command used the wrong way: the reason, the hint to the help text, and exit code 2.
int usageError(const QString& why);

// The text as a JSON string, quotes included; control characters escaped.
QString jsonString(const QString& text);

// Rows done out of rows in the file, on one line of standard error that rewrites itself,
// only when standard error is a terminal: a script reading it wants the messages alone.
// Redrawn at most a few times a second, so a fast import is not slowed by its own progress.
class ProgressLine {
public:
    explicit ProgressLine(qsizetype total);
    void show(qsizetype done);
    // Removes the line, before a message or at the end.
    void clear();

private:
    qsizetype total_;
    bool shown_;
    bool drawn_ = false;
    int width_ = 0;
    QElapsedTimer timer_;
};

} // namespace cli
