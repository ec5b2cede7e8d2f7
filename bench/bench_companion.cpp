// stockaro-bench-companion [--carte N] [--cartella DIR]
//
// The search and the low-stock list at the command line, whole processes, side by side with
// the same questions put to SQLite (the sqlite3 command) holding the same cards: the fields
// the two lists use, loaded from the archive through a CSV file. The runs alternate (the
// tool, sqlite3, the tool, ...) and the medians are compared; the two answers are checked
// to be the same cards (their codes, sorted). Also timed: the first list after a change the
// companion did not see, which reads the archive and makes the companion again. It reports
// and does not judge: the exit code is 0 whatever the figures, 1 without an archive or
// without sqlite3.

#include "BenchSupport.h"

#include "archive/ArchiveFile.h"
#include "archive/Companion.h"
#include "archive/Cp1252.h"
#include "archive/Numbers.h"
#include "archive/Record.h"
#include "lists/ListCore.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using archive::Field;
using bench::Clock;
using bench::Milliseconds;

constexpr int kRuns = 5;

// The columns of the table, the lists' fields: the code first, the stock and threshold as
// numbers (empty when the card holds no number, as the low-stock list passes it over).
constexpr Field kTexts[] = {Field::varCodice,         Field::varTipologia,   Field::varMarca,
                            Field::varModello,        Field::varAccessori,   Field::varDescrizione,
                            Field::varFornitore,      Field::varCosto,       Field::varDocumento,
                            Field::varPrezzo_con_Iva, Field::varCollocazione, Field::varNote};

std::string CsvText(std::string_view bytes) {
    std::string utf8;
    archive::AppendCp1252AsUtf8(utf8, bytes);
    std::string out = "\"";
    for (const char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The cards' fields as a CSV file, straight from the archive.
bool WriteCsv(const QString& archivePath, const std::string& csv) {
    std::FILE* out = std::fopen(csv.c_str(), "w");
    if (!out) return false;
    std::string line;
    lists::ScanArchive(archivePath, [&](const archive::recordtype& r, qint64 slot) {
        line = std::to_string(slot);
        for (const Field f : kTexts)
            line += "," + CsvText(r.raw(f));
        for (const Field f : {Field::varGiacenza, Field::varSottoscorta}) {
            line += ",";
            if (const auto n = archive::ParseDecimalBytes(r.raw(f))) {
                char number[32];
                std::snprintf(number, sizeof number, "%.15g", *n);
                line += number;
            }
        }
        line += "\n";
        std::fwrite(line.data(), 1, line.size(), out);
        return true;
    });
    return std::fclose(out) == 0;
}

// A command's standard output, or nothing when it did not run to a clean end.
std::optional<std::string> Output(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The codes of the tool's list: the items' first 30 characters (the count line, which
// follows them, is no item).
std::vector<std::string> ToolCodes(const std::string& out) {
    std::vector<std::string> codes;
    for (const std::string& line : Lines(out))
        if (line.size() > 30 && line.compare(30, 2, "  ") == 0) codes.push_back(Trimmed(line.substr(0, 30)));
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<std::string> SqlCodes(const std::string& out) {
    std::vector<std::string> codes = Lines(out);
    for (std::string& c : codes)
        c = Trimmed(c);
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Question {
    const char* name;
    std::vector<std::string> tool; // the tool's arguments after the folder
    std::string sql;
};

} // namespace

int main(int argc, char** argv) {
    constexpr const char* kProgram = "stockaro-bench-companion";
    const std::optional<bench::Options> options = bench::ParseOptions(argc, argv, kProgram);
    if (!options) return bench::kExitUsage;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::optional<QString> archivePath = bench::PrepareArchive(*options, kProgram, true);
    if (!archivePath) return bench::kExitNoArchive;
    const std::string folder = options->folder.toStdString();
    const std::string db = folder + "/confronto.sqlite";
    const std::string csv = folder + "/confronto.csv";

    // The database, made again each run from the archive as it is.
    QFile::remove(QString::fromStdString(db));
    const auto loadStart = Clock::now();
    if (!WriteCsv(*archivePath, csv) ||
        !Output("sqlite3 " + Quoted(db) + " " +
                Quoted("CREATE TABLE carte(slot INTEGER PRIMARY KEY, codice TEXT, tipologia TEXT, "
                       "marca TEXT, modello TEXT, accessori TEXT, descrizione TEXT, fornitore "
                       "TEXT, costo TEXT, documento TEXT, prezzo_con_iva TEXT, collocazione TEXT, "
                       "note TEXT, giacenza INTEGER, sottoscorta INTEGER);") +
                " " + Quoted(".import --csv " + csv + " carte"))) {
        std::printf("sqlite3 non disponibile o caricamento non riuscito: nessun confronto\n");
        return bench::kExitNoArchive;
    }
    QFile::remove(QString::fromStdString(csv));
    std::printf("Database SQLite dalle stesse schede (campi delle liste): %.0f ms, %.1f MB\n",
                Milliseconds(Clock::now() - loadStart),
                double(QFile(QString::fromStdString(db)).size()) / 1e6);

    const std::vector<Question> questions = {
        {"cerca (Tipologia \"cavi\", Note \"magazzino\")",
         {"cerca", "--tipologia", "cavi", "--note", "magazzino"},
         "SELECT codice FROM carte WHERE tipologia LIKE '%cavi%' AND note LIKE '%magazzino%';"},
        {"sottoscorta",
         {"sottoscorta"},
         "SELECT codice FROM carte WHERE giacenza <> '' AND sottoscorta <> '' AND giacenza <= "
         "sottoscorta;"},
    };
    const auto toolArgs = [&](const Question& q) {
        std::vector<std::string> args{STOCKARO_CLI, "--cartella", folder};
        args.insert(args.end(), q.tool.begin(), q.tool.end());
        return args;
    };
    const auto toolCommand = [&](const Question& q) {
        std::string command;
        for (const std::string& a : toolArgs(q))
            command += Quoted(a) + " ";
        return command + "2>/dev/null";
    };

    // The files in the system's cache, and the companion made, before anything is timed.
    bench::WarmPageCache(*archivePath);
    const auto firstStart = Clock::now();
    Output(toolCommand(questions[1]));
    std::printf("Prima lista (lettura dell'archivio, indice Magazzino.idx rifatto): %.0f ms\n",
                Milliseconds(Clock::now() - firstStart));

    std::printf("\n%-44s %10s %10s %8s %s\n", "Lista (processi interi, mediane)", "Stockaro",
                "sqlite3", "rapporto", "stesse schede");
    for (const Question& q : questions) {
        const std::string sqlCommand = "sqlite3 " + Quoted(db) + " " + Quoted(q.sql);
        const std::optional<std::string> toolOut = Output(toolCommand(q));
        const std::optional<std::string> sqlOut = Output(sqlCommand);
        const bool same = toolOut && sqlOut && ToolCodes(*toolOut) == SqlCodes(*sqlOut);
        std::vector<double> tool;
        std::vector<double> sql;
        std::vector<double> toolCpu;
        std::vector<double> sqlCpu;
        // The processor time of each run as well: on a busy machine the wall clock also
        // counts the waits for a core.
        const auto timed = [](const std::vector<std::string>& command, std::vector<double>& wall,
                              std::vector<double>& cpu) {
            const double before = bench::CpuMs(RUSAGE_CHILDREN);
            wall.push_back(bench::RunChild(command).ms);
            cpu.push_back(bench::CpuMs(RUSAGE_CHILDREN) - before);
        };
        for (int run = 0; run < kRuns; ++run) {
            timed(toolArgs(q), tool, toolCpu);
            timed({"sqlite3", db, q.sql}, sql, sqlCpu);
        }
        const double t = bench::Median(tool);
        const double s = bench::Median(sql);
        std::printf("%-44s %7.1f ms %7.1f ms %7.2f x %s (%zu schede)\n", q.name, t, s, t / s,
                    same ? "sì" : "NO", toolOut ? ToolCodes(*toolOut).size() : size_t(0));
        const double tc = bench::Median(toolCpu);
        const double sc = bench::Median(sqlCpu);
        std::printf("%-44s %7.1f ms %7.1f ms %7.2f x\n", "  (cpu, utente + sistema)", tc, sc,
                    sc > 0 ? tc / sc : 0.0);
    }

    // A change the companion did not see (a copy that knows nothing of it): the next list
    // reads the archive and makes it again.
    {
        archive::ArchiveFile file(*archivePath);
        file.open();
        archive::recordtype card;
        file.read(card);
        file.seek(0);
        file.write(card);
    }
    const auto staleStart = Clock::now();
    Output(toolCommand(questions[1]));
    std::printf("\nDopo una modifica non vista dall'indice: %.0f ms (lettura dell'archivio e "
                "indice rifatto), poi %.0f ms\n",
                Milliseconds(Clock::now() - staleStart), bench::RunChild(toolArgs(questions[1])).ms);
    QFile::remove(QString::fromStdString(db));
    return 0;
}
