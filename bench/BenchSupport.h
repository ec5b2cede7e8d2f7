#pragma once

#include "ui/Canvas.h"
#include "ui/UnattendedDesktop.h"

#include <QString>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h> // RUSAGE_SELF, RUSAGE_CHILDREN for CpuMs

// What the benchmark programs share: the clock, the memory and processor readings, a
// desktop for running the windows with nobody in front of them, the command line and the
// archive they measure.
namespace bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d);

// Memory as the kernel sees it, in kB, read from /proc/self/status: the value of `key`
// ("VmRSS", "VmHWM", ...), -1 when it cannot be read.
long StatusKb(const char* key);
// The resident set now.
long ResidentKb();
// Its peak since the last ResetPeak (or since the start).
long PeakKb();
// Linux lets a process restart its own peak count (VmHWM); ru_maxrss keeps the peak of the
// whole run. Returns false where the kernel does not allow it.
bool ResetPeak();
// User and system time of `who` (RUSAGE_SELF, RUSAGE_CHILDREN), for the figures on a busy
// machine: the wall clock counts the time spent waiting for the processor, this does not.
double CpuMs(int who);
// The peak resident set of the whole run (ru_maxrss), in kB.
long MaxRssKb();

// One run of another program: its wall time, its own peak resident set (-1 when it could
// not be measured) and how it ended (the exit code, -1 when it did not exit by itself).
struct ChildRun {
    double ms = 0;
    long peakKb = -1;
    int exitCode = -1;
};
// Runs `argv` (argv[0] the program, looked up in PATH without a slash) with its output
// thrown away and waits for it. The peak is the program's alone, not the benchmark's: it is
// measured by /usr/bin/time (package time), which starts the program; without it the peak
// stays unknown. A program that the meter cannot start exits with 127.
ChildRun RunChild(const std::vector<std::string>& argv);
// A peak in MB as the tables print it, "n/d" when unknown.
std::string PeakText(long kb);
// The middle value (the mean of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);

// Reads the whole file at `path` once so that what follows finds it in the page cache and
// the figures compare work done on the data, not the disk. Returns the bytes read, -1 when
// the file cannot be opened.
long long WarmPageCache(const QString& path);
// Asks the system to drop the file's pages from its cache, so the next read comes from the
// disk (or from whatever cache lies below this system's). False when it refused.
bool EvictFromPageCache(const QString& path);
// Waits `ms` milliseconds (none when 0).
void Pause(int ms);
// A plain sequential read of the file, the yardstick of the passes: dd with 1 MB blocks,
// run as its own process. Its wall time in ms, or -1 when dd could not run.
double TimeDd(const QString& path);

// A printer that draws nothing: the passes never print, but the desktop must offer one.
class NullCanvas : public ui::Canvas {
public:
    void beginDoc() override {}
    void newPage() override {}
    void endDoc() override {}
    int pageWidth() const override { return 9917; } // A4 at 1200 dots per inch
    int pageHeight() const override { return 14033; }
    void setFillBlack() override {}
    void setFont(const QString&, int, int) override {}
    double textHeight(const QString&) override { return 100; }
    void drawText(const ui::RectF&, const QString&, bool) override {}
    double textWidth(const QString& text) override { return 50.0 * double(text.size()); }
    void fillRect(const ui::RectF&) override {}
    ui::RectF paperRect() const override { return {0, 0, 9917, 14033}; }
};

// Nothing on the screen and nobody to answer. The steps measured must not ask anything,
// and a message would mean that a step failed, so the messages are kept (shown()) for the
// program to report at the end. A question gets the answer the program chose and is not
// kept with the messages.
class SilentDesktop : public ui::UnattendedDesktop {
public:
    explicit SilentDesktop(bool answer) : answer_(answer) {}

    bool confirm(const QString&) override { return answer_; }
    ui::Canvas& printer() override { return canvas_; }

private:
    bool answer_;
    NullCanvas canvas_;
};

// The exit codes shared by the programs besides 0.
constexpr int kExitNoArchive = 1;
constexpr int kExitUsage = 2;

// The command line of a benchmark: [--carte N] [--cartella DIR].
struct Options {
    long long cards = 0;
    QString folder;
};

// Parses the command line; on a wrong argument prints the usage of `program` on standard
// error and returns nothing (the program then exits with kExitUsage).
std::optional<Options> ParseOptions(int argc, char** argv, const char* program);

// Makes the folder and, unless the archive in it already has options.cards cards, the
// archive, saying on standard output which of the two it found or did; with `reportTime`
// it also says how long the making took. Returns the archive's path, or nothing after
// printing why on standard error (the program then exits with kExitNoArchive).
std::optional<QString> PrepareArchive(const Options& options, const char* program, bool reportTime);

} // namespace bench
