// orvek-decode: the decoder for scripts and pipelines. Reads KISS files,
// gr-satellites text dumps and SatNOGS frames (found by content unless
// --format says otherwise) as one open command, prints the frame log and the
// summary lines, and writes the CSV files and the TLM report on request.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "core/value_text.h"
#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "input/input_detection.h"
#include "input/open_command.h"
#include "orvek_version.h"

namespace {

constexpr const char* kUsage =
    "usage: orvek-decode [--format F] [--text] [--log] [--csv] [--tlm] [--record N] FILE...\n"
    "\n"
    "Decodes ORVEK telemetry frames. All FILEs are read as one open command, in\n"
    "ascending order of their full paths (letter case ignored). A FILE may be a\n"
    "folder of SatNOGS demoddata files; \"-\" reads standard input.\n"
    "\n"
    "  --format F   kiss, text, satnogs-csv, satnogs-json or auto (the default):\n"
    "               auto tells each FILE by its content (KISS file, gr-satellites\n"
    "               text dump, SatNOGS DB export or API file, demoddata folder)\n"
    "  --text       the same as --format text\n"
    "  --log        print the frame log before the summary lines\n"
    "  --csv        write <name>_type1.csv ... <name>_type5.csv next to the last file\n"
    "  --tlm        write the report <name>.tlm next to the last file\n"
    "  --record N   browse position of the report, 1 to 1000 (default 1)\n"
    "  --help       print this text\n"
    "  --version    print the version and its date\n"
    "\n"
    "A FILE of \"-\" is standard input. Only regular files are read from names.\n"
    "\n"
    "Exit status: 0 when everything was read, stored and written; 1 when a file\n"
    "could not be read, a frame was skipped or not stored, an export failed or\n"
    "standard output could not be written; 2 for a usage error.\n";

// The first failure to write standard output, kept for the end: errno, or 0.
int stdoutError = 0;

bool stdoutFailed() {
    if (stdoutError == 0 && std::ferror(stdout)) stdoutError = errno ? errno : EIO;
    return stdoutError != 0;
}

class StdoutFrameLog : public orvek::FrameLog {
public:
    void appendLine(std::string_view line) override {
        if (stdoutError != 0) return;  // the log is lost already; reading goes on for the exports
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
            stdoutError = errno ? errno : EIO;
    }
};

void errorLine(const std::string& text) {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    std::fprintf(stderr, "%s\n", text.c_str());
}

int usageError(const std::string& why) {
    std::fprintf(stderr, "orvek-decode: %s\n%s", why.c_str(), kUsage);
    return 2;
}


}  // namespace

int main(int argc, char** argv) {
    orvek::InputKind kind = orvek::InputKind::Auto;
    bool logLines = false, csv = false, tlm = false;
    int record = 1;
    std::vector<std::string> files;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("orvek-decode %s (%s)\n", orvek::kVersion, orvek::kVersionDate);
            return 0;
        } else if (arg == "--text") {
            kind = orvek::InputKind::TextDump;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string value;
            if (arg == "--format") {
                if (i + 1 >= argc) return usageError("--format needs kiss, text, satnogs-csv, satnogs-json or auto");
                value = argv[++i];
            } else {
                value = std::string(arg.substr(9));
            }
            const auto named = orvek::kindOfName(value);
            if (!named || *named == orvek::InputKind::SatnogsFolder)
                return usageError("--format takes kiss, text, satnogs-csv, satnogs-json or auto, not \"" + value + "\"");
            kind = *named;
        } else if (arg == "--log") {
            logLines = true;
        } else if (arg == "--csv") {
            csv = true;
        } else if (arg == "--tlm") {
            tlm = true;
        } else if (arg == "--record" || arg.rfind("--record=", 0) == 0) {
            std::string value;
            if (arg == "--record") {
                if (i + 1 >= argc) return usageError("--record needs a number");
                value = argv[++i];
            } else {
                value = std::string(arg.substr(9));
            }
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > orvek::kHistoryCapacity)
                return usageError("--record takes a number from 1 to 1000, not \"" + value + "\"");
            record = static_cast<int>(n);
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }
    if (files.empty()) return usageError("no FILE given");

    std::setlocale(LC_ALL, "");
    const std::string separator = orvek::localeDecimalSeparator();
    orvek::setUserMessageHandler([](const std::string& m) { errorLine(m); });

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

    for (std::string& f : files) f = orvek::absoluteInputPath(f);
    files = orvek::sortedPaths(std::move(files));

    auto store = std::make_unique<orvek::TelemetryStore>();
    StdoutFrameLog stdoutLog;
    orvek::NullFrameLog noLog;
    orvek::FrameLog& log = logLines ? static_cast<orvek::FrameLog&>(stdoutLog) : noLog;

    const orvek::OpenResult result = orvek::runOpenCommand(*store, kind, files, log);
    for (const std::string& line : result.summaryLines) std::printf("%s\n", line.c_str());
    for (const std::string& problem : result.problems()) errorLine(problem);
    int status = result.lostData() ? 1 : 0;

    // Exports are named after the last file read; standard input has no name.
    const bool fromStandardInput = store->inputPath == orvek::kStandardInput;
    if (fromStandardInput && (csv || tlm)) {
        errorLine("standard input was read last: no file to write the exports beside");
        status = 1;
        csv = tlm = false;
    }
    if (csv) {
        const auto written = orvek::writeCsvFiles(store->inputPath, *store, orvek::catalogueNames(), separator,
                                                  [](const orvek::ExportResult& r) { errorLine(r.statusText()); });
        if (written.empty()) errorLine("no frame type has records: no CSV file written");
        for (const auto& r : written)
            if (!r.ok) status = 1;
    }
    if (tlm) {
        const orvek::ExportResult r = orvek::writeTlmReport(store->inputPath, orvek::storeCounts(*store),
                                                            orvek::recordViewTexts(*store, record, separator), store->filesRead);
        errorLine(r.statusText());
        if (!r.ok) status = 1;
    }
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    if (stdoutFailed()) {
        std::fprintf(stderr, "orvek-decode: standard output could not be written: %s\n", std::strerror(stdoutError));
        return 1;
    }
    return status;
}
