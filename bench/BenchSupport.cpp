/*
 * Gives the benchmark programs their readings of time and memory, and the archive they work on.
 * Options from ParseOptions go to PrepareArchive, which reuses a matching archive or has
 * MakeArchive write one. RunChild runs and measures other programs, and TimeDd is built on it.
 * Failures come back as values such as -1, false or an empty optional, so callers have to test for
 * them.
 */
#include "BenchSupport.h"

#include "ArchiveMaker.h"

#include "archive/ArchiveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A line reads like "VmRSS: 12345 kB": strtol skips the blanks after the colon and stops at the
// unit. The colon in the prefix keeps a key from matching a longer name that begins with it.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

long ResidentKb() {
    return StatusKb("VmRSS");
}

long PeakKb() {
    return StatusKb("VmHWM");
}

bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The stream is buffered, so a refusal by the kernel shows in its state only after the flush.
    clear.flush();
    return bool(clear);
}

// With RUSAGE_CHILDREN the kernel counts only children that have ended and been waited for, so
// read it after RunChild has returned.
double CpuMs(int who) {
    struct rusage usage = {};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) {
        return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Linux gives ru_maxrss in kB, so no conversion is needed.
long MaxRssKb() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

namespace {

// The program that measures a child's peak for RunChild. The kernel hands the peak resident
// set of a process on to the program it executes, and a child forked from the benchmark
// starts as large as the benchmark is: wait4 would report the benchmark's own peak whenever
// it is the larger. Started through this small program, the measured one is forked from
// something of a megabyte or two.
constexpr const char* kPeakMeter = "/usr/bin/time";

// The peak in kB that the meter wrote, the last line of its file (a line saying that the
// program failed may come before it); -1 when there is none.
long PeakWritten(const std::string& path) {
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    char* end = nullptr;
    const long kb = std::strtol(last.c_str(), &end, 10);
    // The empty case needs its own test: strtol on an empty text stops at the terminator and would
    // pass as a peak of 0. Any text after the number also gives -1.
    return last.empty() || *end != '\0' ? -1 : kb;
}

} // namespace

// Puts the meter's command in front of argv when it is available, then forks, waits and reads back
// the peak. Leaving early returns the defaults of ChildRun, which stand for a run that failed.
ChildRun RunChild(const std::vector<std::string>& argv) {
    ChildRun run;
    std::vector<std::string> command;
    std::string peakFile;
    if (::access(kPeakMeter, X_OK) == 0) {
        // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
        // X characters.
        char name[] = "/tmp/stockaro-bench-peak-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) {
            ::close(fd);
            // An empty peakFile means that no meter is in use: the program then runs directly and
            // its peak stays -1.
            peakFile = name;
            command = {kPeakMeter, "-f", "%M", "-o", peakFile};
        }
    }
    command.insert(command.end(), argv.begin(), argv.end());
    // execvp wants an array of pointers ended by a null. These point into the strings of command,
    // which must not change from here on. Building them before the fork leaves the child little to
    // do besides system calls.
    std::vector<char*> args;
    for (const std::string& a : command)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The time covers starting the process and, when used, the meter too.
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) return run;
    // The child must not return into the benchmark's code. If the program cannot start it leaves
    // through _exit, which does not write out a second time the output buffered by the parent.
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait while the child is still running, so only that error is
    // retried.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return run;
    run.ms = Milliseconds(Clock::now() - start);
    // A process ended by a signal has no exit code, hence -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!peakFile.empty()) {
        run.peakKb = PeakWritten(peakFile);
        ::unlink(peakFile.c_str());
    }
    return run;
}

std::string PeakText(long kb) {
    if (kb < 0) return "n/d";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", double(kb) / 1024.0);
    return text;
}

// Takes its own copy, so sorting leaves the caller's order alone. The values 4, 1, 3 give 3; 4, 1,
// 3, 2 give 2.5.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long long WarmPageCache(const QString& path) {
    long long bytes = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The contents are not used; the large buffer just keeps the number of calls low.
    std::vector<char> buffer(8 << 20);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        bytes += n;
    }
    ::close(fd);
    return bytes;
}

bool EvictFromPageCache(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Offset 0 with length 0 covers the whole file. The call returns its error number directly
    // instead of setting errno. Success means that the advice was accepted, not that each page is
    // gone.
    const bool done = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return done;
}

void Pause(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Exit code 127, for a program that could not be started, also ends up as -1.
double TimeDd(const QString& path) {
    const ChildRun dd = RunChild({"dd", "if=" + path.toStdString(), "of=/dev/null", "bs=1M"});
    return dd.exitCode == 0 ? dd.ms : -1;
}

namespace {

void PrintUsage(const char* program) {
    std::fprintf(stderr, "uso: %s [--carte N] [--cartella DIR]\n", program);
}

} // namespace

std::optional<Options> ParseOptions(int argc, char** argv, const char* program) {
    Options options;
    options.cards = kDefaultCards;
    options.folder = QStringLiteral("bench-data");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last, without its value, fails this test and reaches the usage message.
        // When an option is repeated, the later value wins.
        if (arg == "--carte" && i + 1 < argc) {
            char* end = nullptr;
            options.cards = std::strtoll(argv[++i], &end, 10);
            // The number must use up the whole text, so 12x is refused. 0 is accepted and asks for
            // an empty archive.
            if (*end != '\0' || options.cards < 0) {
                PrintUsage(program);
                return std::nullopt;
            }
        } else if (arg == "--cartella" && i + 1 < argc) {
            options.folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            PrintUsage(program);
            return std::nullopt;
        }
    }
    return options;
}

std::optional<QString> PrepareArchive(const Options& options, const char* program,
                                      bool reportTime) {
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(options.folder)) {
        std::fprintf(stderr, "%s: impossibile creare la cartella %s\n", program,
                     qPrintable(options.folder));
        return std::nullopt;
    }
    const QString path = archive::ArchiveFile::pathIn(options.folder);
    // Only the count is compared, not the contents. After a change to the generator an archive
    // with the same count is still reused, so delete it to get the new cards. A missing file
    // counts as -1, which differs from any count that ParseOptions lets through.
    if (CardsIn(path) == options.cards) {
        std::printf("Archivio esistente: %s (%lld schede)\n", qPrintable(path), options.cards);
        return path;
    }
    std::printf("Creazione archivio di %lld schede in %s...\n", options.cards, qPrintable(path));
    const auto start = Clock::now();
    QString error;
    // The seed is fixed, so archives with the same number of cards are identical and their figures
    // can be compared.
    if (!MakeArchive(path, options.cards, kDefaultSeed, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(error));
        return std::nullopt;
    }
    if (reportTime) std::printf("  fatto in %.0f ms\n", Milliseconds(Clock::now() - start));
    return path;
}

} // namespace bench
