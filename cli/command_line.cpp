/*
 * Reads argv into a CommandLine without running anything. Each argument is matched in turn: first
 * against the archive, forward and limits readers, which may consume a following value, and then
 * against the options handled here. The first bad argument returns at once as a UsageError command
 * carrying the reason. After the loop, the rules for options that go together are checked in a
 * fixed order, so the problem reported is always the first one met. usageText assembles the help
 * text once, splicing two constants into it so the seconds it states follow the code.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "cli/listen.h"
#include "core/store.h"
#include "input/file_outcome.h"

namespace orvek::cli {

namespace {

// The usage text in three parts, around the numbers taken from the rules
// they describe.
constexpr const char* kUsageToCommitSeconds =
    "usage: orvek-decode [--format F] [--text] [--log] [--csv] [--tlm] [--record N] FILE...\n"
    "       orvek-decode --listen HOST:PORT [--listen HOST:PORT]... [--capture FILE]\n"
    "                    [--frames N] [--seconds S] [--archive PATH [--station NAME]]\n"
    "                    [--log] [--csv] [--tlm]\n"
    "                    [--record N]\n"
    "       orvek-decode --forward --station-callsign C --station-lat D --station-lon D\n"
    "                    --norad-id N [--forward-url U] [--forward-queue PATH]\n"
    "                    [--forward-dry-run FILE] (--listen HOST:PORT... | --forward-files FILE...)\n"
    "       orvek-decode --archive PATH [--station NAME] [--format F] [--log] [--csv]\n"
    "                    [--tlm] FILE...\n"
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
    "               session's at least every ";
// Continues the sentence cut off after "at least every", once kArchiveCommitSeconds has been
// inserted, so it starts mid-line with " s;".
constexpr const char* kUsageToDuplicateSeconds =
    " s; without: read the\n"
    "               archived frames of a range in time order, the CSV files\n"
    "               holding every record of it. PATH may be a PostgreSQL\n"
    "               database that several stations share:\n"
    "               postgresql://USER@HOST:PORT/DB (the password from ~/.pgpass\n"
    "               or PGPASSWORD)\n"
    "  --station NAME  the receiving station, recorded with each frame it\n"
    "               delivers to a shared archive (default: the host name)\n"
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
    "               the same frame from several within ";
// Continues after kDuplicateWindowSeconds, finishing the --listen description and then the rest of
// the help text through the exit statuses.
constexpr const char* kUsageRest =
    " s counts once\n"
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

// Keeps everything parsed so far and only sets the action and the reason. Every caller returns
// this result immediately, so no later argument is read.
CommandLine usageError(CommandLine command, std::string why) {
    command.action = CommandLine::Action::UsageError;
    command.usageError = std::move(why);
    return command;
}

// Used for Help, Version and LimitsTemplate, which stop parsing without being errors.
CommandLine answer(CommandLine command, CommandLine::Action action) {
    command.action = action;
    return command;
}

}  // namespace

const char* usageText() {
    // The function-local static string is built on the first call only. The returned pointer stays
    // valid for the rest of the program because the string is never changed afterwards.
    static const std::string text = kUsageToCommitSeconds + std::to_string(kArchiveCommitSeconds) +
                                    kUsageToDuplicateSeconds + std::to_string(kDuplicateWindowSeconds) + kUsageRest;
    return text.c_str();
}

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine c;
    // Set by a lone "--". From then on every argument, even one such as "-x", is taken as a FILE.
    bool optionsDone = false;
    std::string archiveWhy, forwardWhy, limitsWhy;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An empty argument, anything not starting with '-', and "-" itself (standard input) are
        // files. They are only collected here and are checked against the listen and archive rules
        // after the loop.
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            c.files.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--help" || arg == "-h") {
            return answer(std::move(c), CommandLine::Action::Help);
        } else if (arg == "--version") {
            return answer(std::move(c), CommandLine::Action::Version);
        } else if (const auto taken = takeArchiveOption(argc, argv, i, c.archive, archiveWhy);
                   taken != OptionTaken::NotArchiveOption) {
            if (taken == OptionTaken::UsageError) return usageError(std::move(c), archiveWhy);
        } else if (arg == "--text") {
            c.kind = InputKind::TextDump;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string value;
            if (arg == "--format") {
                if (i + 1 >= argc)
                    return usageError(std::move(c), "--format needs kiss, text, satnogs-csv, satnogs-json or auto");
                value = argv[++i];
            } else {
                value = std::string(arg.substr(9));
            }
            const auto named = kindOfName(value);
            // A name that maps to the folder kind is refused. A later --format or --text overrides
            // an earlier one, because kind is simply overwritten.
            if (!named || *named == InputKind::SatnogsFolder)
                return usageError(std::move(c), "--format takes kiss, text, satnogs-csv, satnogs-json or auto, not \"" +
                                                    value + "\"");
            c.kind = *named;
        } else if (const auto taken = takeForwardOption(argc, argv, i, c.forward, forwardWhy);
                   taken != ForwardOptionTaken::No) {
            if (taken == ForwardOptionTaken::UsageError) return usageError(std::move(c), forwardWhy);
        } else if (takeLimitsOption(argc, argv, i, c.limits, limitsWhy)) {
            if (!limitsWhy.empty()) return usageError(std::move(c), limitsWhy);
        } else if (arg == "--log") {
            c.log = true;
        } else if (arg == "--csv") {
            c.csv = true;
        } else if (arg == "--tlm") {
            c.tlm = true;
        } else if (arg == "--listen" || arg == "--capture" || arg == "--frames" || arg == "--seconds") {
            if (i + 1 >= argc) return usageError(std::move(c), std::string(arg) + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--listen") {
                c.listening = true;
                c.listen.servers.push_back(value);
            } else if (arg == "--capture") {
                if (value.empty()) return usageError(std::move(c), "--capture needs a file name");
                c.listen.capture = value;
            } else {
                char* end = nullptr;
                errno = 0;
                // The checks below require that the whole text was consumed, that there was no
                // range error, and that 0 < n ≤ 1e9. Written as !(n > 0), the test refuses NaN as
                // well. For --frames, "2.5" becomes long 2, which compares unequal to 2.5 and is
                // refused, while "1e3" passes as 1000.
                const double n = std::strtod(value.c_str(), &end);
                const bool whole = arg == "--frames";
                if (value.empty() || *end != '\0' || errno != 0 || !(n > 0) || n > 1e9 ||
                    (whole && n != static_cast<double>(static_cast<long>(n))))
                    return usageError(std::move(c), std::string(arg) + " takes a " + (whole ? "whole " : "") +
                                                        "number above 0, not \"" + value + "\"");
                if (whole)
                    c.listen.frames = static_cast<long>(n);
                else
                    c.listen.seconds = n;
            }
        } else if (arg == "--record" || arg.rfind("--record=", 0) == 0) {
            std::string value;
            if (arg == "--record") {
                if (i + 1 >= argc) return usageError(std::move(c), "--record needs a number");
                value = argv[++i];
            } else {
                value = std::string(arg.substr(9));
            }
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            // "12x" stops strtol at 'x', so *end is not the terminator and the value is refused.
            // An overflowing value comes back as LONG_MAX, which is above kHistoryCapacity and
            // refused too. Whether the position lies within the records actually read is only
            // known after reading.
            if (value.empty() || *end != '\0' || n < 1 || n > kHistoryCapacity)
                return usageError(std::move(c), "--record takes a number from 1 to " + std::to_string(kHistoryCapacity) + ", not \"" + value + "\"");
            c.record = static_cast<int>(n);
        } else {
            return usageError(std::move(c), "unknown option " + std::string(arg));
        }
    }
    // The rules for options that go together follow, in this order; the first one that fails is
    // the one reported.
    if (c.listening && !c.files.empty()) return usageError(std::move(c), "--listen reads no FILE");
    // A frames or seconds value above 0 means the option was given, because parsing refuses 0 and
    // anything below it.
    if (!c.listening && (!c.listen.capture.empty() || c.listen.frames > 0 || c.listen.seconds > 0))
        return usageError(std::move(c), "--capture, --frames and --seconds go with --listen");
    if (c.listening && c.kind == InputKind::TextDump)
        return usageError(std::move(c), "--listen reads KISS frames: --text does not apply");
    // With --listen, only auto or kiss may stand. --text gets its own message above because it
    // sets TextDump without naming --format.
    if (c.listening && c.kind != InputKind::Auto && c.kind != InputKind::Kiss)
        return usageError(std::move(c), "--listen reads KISS frames: --format applies to files only");
    // Checked before the archive rules, so any FILE, --listen or --archive given with
    // --limits-template is reported as this problem.
    if (c.limits.printTemplate) {
        if (c.listening || !c.files.empty() || !c.archive.path.empty())
            return usageError(std::move(c), "--limits-template reads no FILE");
        return answer(std::move(c), CommandLine::Action::LimitsTemplate);
    }
    // Receives whether any FILE was given and whether a session listens, so it can separate adding
    // to an archive from reading a range.
    if (std::string problem = archiveUsageProblem(c.archive, !c.files.empty(), c.listening, c.csv, c.tlm);
        !problem.empty())
        return usageError(std::move(c), std::move(problem));
    // Reading an archive range (--archive with no FILE and no --listen) is the only way to run
    // with neither files nor --listen.
    if (!c.listening && c.files.empty() && !c.readingArchive()) return usageError(std::move(c), "no FILE given");
    // The forward rules come last, so a problem found by both the archive and the forward checks
    // is reported as the archive's.
    if (std::string problem = forwardUsageProblem(c.forward, c.listening, !c.files.empty()); !problem.empty())
        return usageError(std::move(c), std::move(problem));
    // The action is still Read, its default.
    return c;
}

}  // namespace orvek::cli
