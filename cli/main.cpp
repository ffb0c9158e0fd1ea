// orvek-decode: the decoder for scripts and pipelines. Reads KISS files,
// gr-satellites text dumps and SatNOGS frames (found by content unless
// --format says otherwise) as one open command, prints the frame log and the
// summary lines, and writes the CSV files and the TLM report on request.
#include <algorithm>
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
#include "export/limits_csv.h"
#include "export/tlm_report.h"
#include "cli/archive_command.h"
#include "cli/forward_option.h"
#include "cli/limits_option.h"
#include "cli/listen.h"
#ifdef ORVEK_DECODE_LISTEN
#include "cli/forward_run.h"
#endif
#include "input/input_detection.h"
#include "input/open_command.h"
#include "orvek_version.h"

namespace {

constexpr const char* kUsage =
    "usage: orvek-decode [--format F] [--text] [--log] [--csv] [--tlm] [--record N] FILE...\n"
    "       orvek-decode --listen HOST:PORT [--listen HOST:PORT]... [--capture FILE]\n"
    "                    [--frames N] [--seconds S] [--archive PATH] [--log] [--csv] [--tlm]\n"
    "                    [--record N]\n"
    "       orvek-decode --forward --station-callsign C --station-lat D --station-lon D\n"
    "                    --norad-id N [--forward-url U] [--forward-queue PATH]\n"
    "                    [--forward-dry-run FILE] (--listen HOST:PORT... | --forward-files FILE...)\n"
    "       orvek-decode --archive PATH [--format F] [--log] [--csv] [--tlm] FILE...\n"
    "       orvek-decode --archive PATH [--from TIME] [--to TIME] [--log] [--csv] [--tlm]\n"
    "                    [--record N] [--limits FILE] [--out STEM]\n"
    "       orvek-decode --limits-template\n"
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
    "               (and <name>_limits.csv, the changes of state, with --limits)\n"
    "  --tlm        write the report <name>.tlm next to the last file\n"
    "  --record N   browse position of the report, from 1 to the most records\n"
    "               read of a frame type (default 1)\n"
    "  --archive PATH  with FILEs or --listen: add their frames to the archive\n"
    "               PATH (made when missing), each transmission once, a live\n"
    "               session's at least every 2 s; without: read the\n"
    "               archived frames of a range in time order, the CSV files\n"
    "               holding every record of it\n"
    "  --from TIME, --to TIME  the range, UTC, inclusive: YYYY-MM-DD or\n"
    "               \"YYYY-MM-DD HH:MM:SS\"; with neither, frames without a time too\n"
    "  --out STEM   write the range's files as STEM_type1.csv ... and STEM.tlm\n"
    "  --limits FILE  check every record read against the limits in FILE: each\n"
    "               change of state and a summary line go to stderr\n"
    "  --limits-template  print every parameter with its unit and no limits,\n"
    "               a limits file to fill in\n"
    "  --help       print this text\n"
    "  --version    print the version and its date\n"
    "\n"
    "  --listen HOST:PORT  decode the frames a KISS TCP server sends as they\n"
    "               arrive (the ground-station decoder's KISS server, a software\n"
    "               TNC); the connection is made again after a failure. Given\n"
    "               again, more servers: their frames are decoded together and\n"
    "               the same frame from several within 60 s counts once\n"
    "  --capture FILE  append every received frame to FILE (default: a new file\n"
    "               named by the start time in ~/.local/share/orvek-telemetry-\n"
    "               decoder/captures); the exports are written beside it\n"
    "  --frames N   end the session after N data frames\n"
    "  --seconds S  end the session after S seconds\n"
    "\n"
    "  --forward    send every frame of the session to SatNOGS DB (off by default),\n"
    "               queued on disk until the server takes it; needs:\n"
    "  --station-callsign C, --station-lat D, --station-lon D (degrees, N and E\n"
    "               positive), --norad-id N (the satellite's NORAD number)\n"
    "  --forward-url U  the server (default https://db.satnogs.org/api/telemetry/)\n"
    "  --forward-files  send the frames of FILEs too (true receive times only)\n"
    "  --forward-dry-run FILE  send nothing: write each request to FILE\n"
    "  --forward-queue PATH  the queue (default ~/.local/share/orvek-telemetry-\n"
    "               decoder/forward-queue)\n"
    "\n"
    "A FILE of \"-\" is standard input. Only regular files are read from names.\n"
    "A session ends cleanly on SIGINT or SIGTERM as well; its frame log lines\n"
    "are printed as the frames arrive.\n"
    "\n"
    "Exit status: 0 when everything was read, stored and written; 1 when a file\n"
    "could not be read, a frame was skipped or not stored, an export failed or\n"
    "standard output could not be written (a session: also when no connection\n"
    "was made or a frame was not captured); 2 for a usage error (a limits file\n"
    "with errors included: nothing is read then); 3 when a value was red against\n"
    "the --limits file and nothing else failed.\n";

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
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF ||
            (flushEachLine && std::fflush(stdout) != 0))
            stdoutError = errno ? errno : EIO;
    }
    bool flushEachLine = false;  // a live session: each line as its frame arrives
};

// Every message line goes through here: what it quotes from a file, a path
// or an argument reaches the terminal escaped.
void errorLine(const std::string& text) {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    std::fprintf(stderr, "%s\n", orvek::printableText(text).c_str());
}

// The reason alone stays in sight; the whole usage text would bury it.
constexpr const char* kHelpHint = "try 'orvek-decode --help'\n";

int usageError(const std::string& why) {
    errorLine("orvek-decode: " + why);
    std::fputs(kHelpHint, stderr);
    return 2;
}


}  // namespace

int main(int argc, char** argv) {
    orvek::InputKind kind = orvek::InputKind::Auto;
    bool logLines = false, csv = false, tlm = false;
    int record = 1;
    std::vector<std::string> files;
    bool listening = false;
    orvek::cli::ListenRequest listenRequest;
    bool optionsDone = false;
    orvek::cli::ArchiveRequest archiveRequest;
    std::string archiveWhy;
    orvek::cli::LimitsRequest limitsRequest;
    std::string limitsWhy;
    orvek::cli::ForwardRequest forwardRequest;
    std::string forwardWhy;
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
        } else if (const auto taken = orvek::cli::takeArchiveOption(argc, argv, i, archiveRequest, archiveWhy);
                   taken != orvek::cli::OptionTaken::NotArchiveOption) {
            if (taken == orvek::cli::OptionTaken::UsageError) return usageError(archiveWhy);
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
        } else if (const auto taken = orvek::cli::takeForwardOption(argc, argv, i, forwardRequest, forwardWhy);
                   taken != orvek::cli::ForwardOptionTaken::No) {
            if (taken == orvek::cli::ForwardOptionTaken::UsageError) return usageError(forwardWhy);
        } else if (orvek::cli::takeLimitsOption(argc, argv, i, limitsRequest, limitsWhy)) {
            if (!limitsWhy.empty()) return usageError(limitsWhy);
        } else if (arg == "--log") {
            logLines = true;
        } else if (arg == "--csv") {
            csv = true;
        } else if (arg == "--tlm") {
            tlm = true;
        } else if (arg == "--listen" || arg == "--capture" || arg == "--frames" || arg == "--seconds") {
            if (i + 1 >= argc) return usageError(std::string(arg) + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--listen") {
                listening = true;
                listenRequest.servers.push_back(value);
            } else if (arg == "--capture") {
                if (value.empty()) return usageError("--capture needs a file name");
                listenRequest.capture = value;
            } else {
                char* end = nullptr;
                errno = 0;
                const double n = std::strtod(value.c_str(), &end);
                const bool whole = arg == "--frames";
                if (value.empty() || *end != '\0' || errno != 0 || !(n > 0) || n > 1e9 ||
                    (whole && n != static_cast<double>(static_cast<long>(n))))
                    return usageError(std::string(arg) + " takes a " + (whole ? "whole " : "") +
                                      "number above 0, not \"" + value + "\"");
                if (whole)
                    listenRequest.frames = static_cast<long>(n);
                else
                    listenRequest.seconds = n;
            }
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
    if (listening && !files.empty()) return usageError("--listen reads no FILE");
    if (!listening && (!listenRequest.capture.empty() || listenRequest.frames > 0 || listenRequest.seconds > 0))
        return usageError("--capture, --frames and --seconds go with --listen");
    if (listening && kind == orvek::InputKind::TextDump)
        return usageError("--listen reads KISS frames: --text does not apply");
    if (listening && kind != orvek::InputKind::Auto && kind != orvek::InputKind::Kiss)
        return usageError("--listen reads KISS frames: --format applies to files only");
    if (limitsRequest.printTemplate) {
        if (listening || !files.empty() || !archiveRequest.path.empty())
            return usageError("--limits-template reads no FILE");
        return orvek::cli::printLimitsTemplate();
    }
    if (const std::string why = orvek::cli::archiveUsageProblem(archiveRequest, !files.empty(), listening, csv, tlm);
        !why.empty())
        return usageError(why);
    const bool readingArchive = !archiveRequest.path.empty() && files.empty() && !listening;
    if (!listening && files.empty() && !readingArchive) return usageError("no FILE given");
    if (const std::string why = orvek::cli::forwardUsageProblem(forwardRequest, listening, !files.empty()); !why.empty())
        return usageError(why);
#ifndef ORVEK_DECODE_LISTEN
    // A live session needs Qt's event loop and network classes. They live in
    // a program of their own, so that decoding files loads neither: that
    // would cost more than decoding a whole pass.
    // Forwarding sends through Qt's network classes as well.
    if (listening || forwardRequest.enabled()) return orvek::cli::runListenProgram(argv, errorLine);
#endif

    // A limits file with errors stops everything before a frame is read.
    orvek::LimitSet limits;
    if (limitsRequest.checking() && !orvek::cli::loadRequestedLimits(limitsRequest, limits)) return 2;

    std::setlocale(LC_ALL, "");
    const std::string separator = orvek::localeDecimalSeparator();
    orvek::setUserMessageHandler([](const std::string& m) { errorLine(m); });

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);

    if (readingArchive) {
        StdoutFrameLog out;
        const int status = orvek::cli::readArchiveRange(archiveRequest, logLines, csv, tlm, record, separator,
                                                        limitsRequest.checking() ? &limits : nullptr, [&](std::string_view line) { out.appendLine(line); }, errorLine,
                                                        usageError);
        errno = 0;
        if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
        if (stdoutFailed()) {
            std::fprintf(stderr, "orvek-decode: standard output could not be written: %s\n", std::strerror(stdoutError));
            return 1;
        }
        return status;
    }

    for (std::string& f : files) f = orvek::absoluteInputPath(f);
    files = orvek::sortedPaths(std::move(files));

    auto store = std::make_unique<orvek::TelemetryStore>();
    StdoutFrameLog stdoutLog;
    orvek::NullFrameLog noLog;
    orvek::FrameLog& log = logLines ? static_cast<orvek::FrameLog&>(stdoutLog) : noLog;

    orvek::OpenResult result;
    int status = 0;
    // Every frame the decoder is handed goes to the archive as well.
    orvek::cli::ArchiveImport archiveImport;
    if (!archiveRequest.path.empty()) {
        if (archiveImport.open(archiveRequest.path, errorLine)) store->frameSinks.add(archiveImport.sink());
        else status = 1;
    }
#ifdef ORVEK_DECODE_LISTEN
    // Every frame the decoder is handed goes to the forwarding queue as well
    // (a file's only with --forward-files, checked above).
    orvek::cli::CliForwarding forwarding;
    if (forwardRequest.enabled()) {
        std::string why;
        const int started = forwarding.start(argc, argv, forwardRequest, why, errorLine);
        if (started == 2) return usageError(why);
        if (started != 0) return started;
        store->frameSinks.add(forwarding.sink());
    }
    if (listening) {
        // A live session: an open command whose one input is the server.
        stdoutLog.flushEachLine = true;
        if (!listenRequest.capture.empty()) listenRequest.capture = orvek::absoluteInputPath(listenRequest.capture);
        // The session's frames are archived as they come, a piece every two
        // seconds, each from the server that delivered it (the session names
        // it in the store's input path while the frame is decoded).
        if (store->frameSinks.contains(archiveImport.sink())) {
            listenRequest.everyTwoSeconds = [&archiveImport] { archiveImport.commit(errorLine); };
        }
        store->resetCounts();
        orvek::FileOutcome outcome;
        status = orvek::cli::listen(argc, argv, listenRequest, *store, log, outcome, errorLine);
        if (status == 2) {
            std::fputs(kHelpHint, stderr);
            return 2;
        }
        result.files.push_back(outcome);
        result.summaryLines = orvek::summaryLines(*store);
    } else
#endif
    {
        result = orvek::runOpenCommand(*store, kind, files, log);
    }
#ifdef ORVEK_DECODE_LISTEN
    if (forwardRequest.enabled()) {
        store->frameSinks.remove(forwarding.sink());
        // A session's end waits a little for the frames of its last moments;
        // a read of files sends all of them (or until a try fails).
        if (forwarding.finish(listening ? 10000 : 0, errorLine) != 0) status = 1;
    }
#endif
    if (store->frameSinks.contains(archiveImport.sink())) {
        store->frameSinks.remove(archiveImport.sink());
        // Frames beyond the histories' 1000 records are in the archive: not lost.
        if (archiveImport.finish(errorLine))
            for (orvek::FileOutcome& f : result.files) f.notStored.fill(0);
        else
            status = 1;
    }
    // A position past every history would report a record that was never
    // read, as zeros: the count is only known now.
    if (record > 1) {
        int most = 0;
        for (const orvek::FrameType type : orvek::kAllFrameTypes) most = std::max(most, store->count(type));
        if (record > most)
            return usageError("--record " + std::to_string(record) + " is beyond the " + std::to_string(most) +
                              (most == 1 ? " record" : " records") + " read (the most of a frame type)");
    }
    for (const std::string& line : result.summaryLines) std::printf("%s\n", line.c_str());
    for (const std::string& problem : result.problems()) errorLine(problem);
    for (const orvek::FileOutcome& file : result.files)
        if (const std::string line = file.notUiFramesLine(); !line.empty()) errorLine(line);
    if (result.lostData()) status = 1;
    orvek::cli::LimitsOutcome limitsOutcome;
    if (limitsRequest.checking()) limitsOutcome = orvek::cli::reportLimits(*store, limits, separator, errorLine);

    // Exports are named after the last file read; standard input has no name.
    const bool fromStandardInput = store->inputPath == orvek::kStandardInput;
    if (listening && store->inputPath.empty() && (csv || tlm)) {
        errorLine("no capture file: no file to write the exports beside");
        status = 1;
        csv = tlm = false;
    }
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
        if (limitsRequest.checking() && !written.empty()) {
            const orvek::ExportResult r =
                orvek::writeLimitsCsv(store->inputPath, limitsOutcome.transitions, separator, store->filesRead);
            errorLine(r.statusText());
            if (!r.ok) status = 1;
        }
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
    if (status == 0 && limitsOutcome.red) return 3;
    return status;
}
