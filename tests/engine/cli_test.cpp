// orvek-decode run as a separate program on real files in temporary folders:
// stdout, stderr and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "input/open_command.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::Frame;
using test::kissDataPiece;
using test::kissFile;
using test::ProcessResult;

const std::string kUsageLine =
    "usage: orvek-decode [--format F] [--text] [--log] [--csv] [--tlm] [--record N] FILE...";
const std::string kSummaryZero = "type 1: 0\ntype 2: 0\ntype 3: 0\ntype 4: 0\ntype 5: 0\ntype 6: 0\ntype 7: 0\n";

// Runs the built binary with ORVEK_DECODE_BINARY as argv[0] and the given arguments after it. A
// fileSizeLimit below zero (the default -1) leaves RunOptions' limit as it is; zero or more sets
// it, which ExportsFailingHalfWay uses to make large writes fail.
ProcessResult decode(const std::vector<std::string>& args, long long fileSizeLimit = -1) {
    std::vector<std::string> argv = {ORVEK_DECODE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    test::RunOptions options;
    // The cast happens only after the >= 0 check, so a negative value never turns into a huge
    // unsigned limit.
    if (fileSizeLimit >= 0) options.fileSizeLimit = static_cast<rlim_t>(fileSizeLimit);
    return test::runProcess(argv, options);
}

// Each line gets its own LF, the last one too, so the result matches program output that ends in a
// newline; an empty vector gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// What the engine itself gives for the same files: the frame log with LF line
// ends, the summary lines, and the store for the exports.
struct Reference {
    // The store is declared before state because state is built from *store and members are
    // initialised in declaration order; swapping the two lines would hand state a null pointer's
    // target.
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    std::unique_ptr<OpenState> state = std::make_unique<OpenState>(*store);
    std::string logLines;
    std::string summary;

    // Runs the same open command the program uses, on sortedPaths(paths), so the expected output
    // follows the sorted read order whatever order the test lists the files in:
    // ExportsAreWrittenAndReported builds it from {first, second} and runs the program with
    // second, first.
    Reference(InputKind kind, const std::vector<std::string>& paths) {
        TextFrameLog log;
        const OpenResult r = runOpenCommand(*state, kind, sortedPaths(paths), log);
        logLines = joinLines(test::frameLogLines(log.text));
        summary = joinLines(r.summaryLines);
    }
};

// Each test gets a fresh TempDir, so the inputs and exports of one test never meet another's, and
// directory listings only see this test's files.
class Cli : public ::testing::Test {
protected:
    // Writes kissFile(pieces) into the temporary folder and returns the full path, which is both
    // what the program is given and what its messages quote.
    std::string kissOf(const std::string& name, const std::vector<std::string>& pieces) {
        const std::string path = dir.file(name);
        test::writeFile(path, kissFile(pieces));
        return path;
    }
    // One frame of each type with varying fields, after a receive time.
    std::string passFile(const std::string& name, unsigned seed) {
        // seed % 9 + 1 keeps the month a single digit from 1 to 9 after "2023-0"; seed 2 gives
        // "2023-03-01 10:00:00", which SummaryAndFrameLog finds at the start of the frame log.
        std::vector<std::string> pieces = {test::kissTimeText("2023-0" + std::to_string(seed % 9 + 1) + "-01 10:00:00")};
        // Two rounds over every frame type give the two records a type that the summaries expect;
        // fields vary by seed, type and round as seed * 10 + typeNumber + rep * 5, so seed 2, type
        // number 3, second round gives 20 + 3 + 5 = 28.
        for (int rep = 0; rep < 2; ++rep)
            for (const FrameType type : kAllFrameTypes)
                pieces.push_back(kissDataPiece(Frame(typeByteOf(type)).fillFields(seed * 10 + static_cast<unsigned>(typeNumber(type) + rep * 5))));
        return kissOf(name, pieces);
    }
    // Splits stderr into lines so a test can compare the whole list of messages in order.
    std::vector<std::string> stderrLines(const ProcessResult& r) const { return test::splitLines(r.err); }

    test::TempDir dir;
};

// Every case must exit with status 2, print nothing on stdout and give exactly the two-line shape
// below on stderr.
TEST_F(Cli, UsageErrors) {
    const std::string file = passFile("pass.kss", 1);
    // Covers no arguments, options with no FILE, unknown options, --record missing, out of range
    // (0 and 1001) or not a number, --format missing or unknown, and arguments carrying escape and
    // bell bytes.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--log"},
        {"--bogus", file},
        {"-x", file},
        {"--record"},
        {file, "--record"},
        {"--record", "0", file},
        {"--record", "1001", file},
        {"--record", "x", file},
        {"--record", "2x", file},
        {"--record=", file},
        {"--format"},
        {"--format", "csv", file},
        {"--format=satnogs-folder", file},
        {"--format=\x1b[2Jkiss", file},
        {"--\x1b]0;title\x07", file},
    };
    // The reason on one line, then where to find the usage: nothing else.
    const std::regex shape("orvek-decode: [^\n]+\ntry 'orvek-decode --help'\n");
    for (const auto& args : cases) {
        std::string shown;
        // Joins the arguments with spaces so SCOPED_TRACE names the failing argument list.
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProcessResult r = decode(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // regex_match must cover the whole of stderr, so any extra line, such as the full usage,
        // fails the case.
        EXPECT_TRUE(std::regex_match(r.err, shape)) << r.err;
        // The full usage line belongs to --help only; on an error the second line merely points
        // there.
        EXPECT_EQ(r.err.find(kUsageLine), std::string::npos) << r.err;
        // Escape and bell bytes given in an argument must not reach the terminal raw.
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    }
    // Instead the unknown option is quoted with each such byte written out as a backslash-x
    // escape.
    EXPECT_NE(decode({"--\x1b]0;title\x07", file}).err.find("--\\x1b]0;title\\x07"), std::string::npos);
    // No report appears beside the input after any of the failed runs.
    EXPECT_FALSE(fs::exists(dir.file("pass.tlm")));
}

TEST_F(Cli, HelpGoesToStdout) {
    // Both spellings must behave the same: exit 0, usage first on stdout, nothing on stderr.
    for (const char* option : {"--help", "-h"}) {
        const ProcessResult r = decode({option});
        EXPECT_EQ(r.exitCode, 0);
        // rfind with position 0 can only match at index 0, so this is a starts-with test; the same
        // idiom is used throughout these tests.
        EXPECT_EQ(r.out.rfind(kUsageLine + "\n", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--record N"), std::string::npos);
        EXPECT_NE(r.out.find("--version"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

// One line "orvek-decode <version> (<date>)" with the project's version and
// date; it ends the program before any file is read or written.
TEST_F(Cli, VersionLine) {
    // Built from the compile-time project macros; the regex check below then holds the line's
    // shape even if those values change.
    const std::string expected =
        std::string("orvek-decode ") + ORVEK_PROJECT_VERSION + " (" + ORVEK_PROJECT_DATE + ")\n";
    const std::string file = passFile("pass.kss", 2);
    // Alone, after other options and a file (a trailing --version still wins), and beside a
    // missing file: since it ends the run before reading, no "could not be read" message appears.
    const std::vector<std::vector<std::string>> cases = {
        {"--version"},
        {"--csv", "--tlm", file, "--version"},
        {"--version", dir.file("missing.kss")},
    };
    for (const auto& args : cases) {
        const ProcessResult r = decode(args);
        // args.front() tells which case failed.
        EXPECT_EQ(r.exitCode, 0) << args.front();
        EXPECT_EQ(r.out, expected);
        EXPECT_TRUE(std::regex_match(r.out, std::regex(R"(orvek-decode \d+\.\d+(\.\d+)? \(\d{4}-\d{2}-\d{2}\)\n)")))
            << r.out;
        EXPECT_EQ(r.err, "");
    }
    // Even with --csv and --tlm on the command line, no export is written.
    EXPECT_FALSE(fs::exists(dir.file("pass.tlm")));
    EXPECT_FALSE(fs::exists(dir.file("pass_type1.csv")));
}

TEST_F(Cli, SummaryAndFrameLog) {
    const std::string file = passFile("pass.kss", 2);
    const Reference ref(InputKind::Kiss, {file});
    ProcessResult r = decode({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ref.summary);
    // Pins the reference itself: two records each for types 1 to 5 and none for 6 and 7, from
    // passFile's two rounds.
    EXPECT_EQ(ref.summary, "type 1: 2\ntype 2: 2\ntype 3: 2\ntype 4: 2\ntype 5: 2\ntype 6: 0\ntype 7: 0\n");
    EXPECT_EQ(r.err, "");

    r = decode({"--log", file});
    EXPECT_EQ(r.exitCode, 0);
    // --log puts the frame log before the summary, and the log matches the engine's own line for
    // line.
    EXPECT_EQ(r.out, ref.logLines + ref.summary);
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    // Seventeen lines in all: the frame log, then the seven summary lines.
    EXPECT_EQ(test::splitLines(r.out).size(), 10u + 7u);
    // The first log line carries the receive time from the file's time piece, month 03 for seed 2.
    EXPECT_EQ(r.out.rfind("2023-03-01 10:00:00 | 141 | ", 0), 0u);
}

TEST_F(Cli, TextDumpLogKeepsACarriageReturnInsideTheBlock) {
    const std::string file = dir.file("pass.txt");
    // One type-3 frame written as a text dump block with a receive time and CRLF line ends.
    test::writeFile(file, test::textDumpBlock(Frame(3).fillFields(1), test::DumpOptions().withTime("2024-05-06 07:08:09").withCrLf()));
    const Reference ref(InputKind::TextDump, {file});
    const ProcessResult r = decode({"--text", "--log", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, ref.logLines + ref.summary);
    const auto lines = test::splitLines(r.out);
    // The one block gives two log lines, followed by the seven summary lines.
    ASSERT_EQ(lines.size(), 2u + 7u);
    EXPECT_EQ(lines[0].rfind("2024-05-06 07:08:09 | 000 | -2 | 88A6A8", 0), 0u);
    // The CR from the CRLF input stays at the end of the first log line; since the output also
    // equals the Reference's logLines, the engine keeps it too.
    EXPECT_EQ(lines[0].back(), '\r');
    EXPECT_EQ(lines[1].rfind("2024-05-06 07:08:09 | 142 | 1 | ", 0), 0u);
    // The one frame is counted under type 1.
    EXPECT_EQ(lines[2], "type 1: 1");
    // Read as KISS files, the dump gives nothing; found by content, it reads as with --text.
    EXPECT_EQ(decode({"--format", "kiss", file}).out, kSummaryZero);
    // With no format given, detection reads the dump as text, giving output identical to the
    // --text run.
    EXPECT_EQ(decode({"--log", file}).out, r.out);
}

TEST_F(Cli, FormatsFoundByContentAndStandardInput) {
    const std::string kiss = passFile("pass.kss", 3);
    const Reference ref(InputKind::Kiss, {kiss});
    const std::string hex = test::hexText(Frame(3, 30).fillFields(4).bytes());
    const std::string csv = dir.file("export.csv");
    // The same bytes twice, 30 s apart and listed newest first: within 60 s, so one is dropped and
    // "type 1: 1" remains.
    test::writeFile(csv, "2021-03-31 23:18:53|" + hex + "\r\n2021-03-31 23:18:23|" + hex + "\r\n");
    const std::string bad = dir.file("bad.csv");
    // The second line loses its first hex digit, leaving an odd count, the 59 the expected message
    // quotes.
    test::writeFile(bad, "2021-03-31 23:18:23|" + hex + "\r\n2021-03-31 23:18:24|" + hex.substr(1) + "\r\n");
    const std::string notes = dir.file("notes.txt");
    test::writeFile(notes, "nothing to see\n");
    const std::string oneGeneral = "type 1: 1\ntype 2: 0\ntype 3: 0\ntype 4: 0\ntype 5: 0\ntype 6: 0\ntype 7: 0\n";

    // Each case fixes the exit code and the exact stdout and stderr; exit 1 means something was
    // not read, even though the summary still prints.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    } cases[] = {
        {"KISS found", {kiss}, 0, ref.summary, ""},
        {"KISS named", {"--format", "kiss", kiss}, 0, ref.summary, ""},
        {"CSV found", {csv}, 0, oneGeneral,
         csv + ": 1 duplicate frame dropped (the same bytes received within 60 s of each other count once)\n"},
        {"CSV named", {"--format=satnogs-csv", csv}, 0, oneGeneral,
         csv + ": 1 duplicate frame dropped (the same bytes received within 60 s of each other count once)\n"},
        // The wrong reader forced: said, and counted as data not read.
        {"CSV as KISS", {"--format", "kiss", csv}, 1, kSummaryZero,
         "no frame found in " + csv + ": it looks like a SatNOGS CSV export\n"},
        {"KISS as text", {"--text", kiss}, 1, kSummaryZero, "no frame found in " + kiss + ": it looks like a KISS file\n"},
        {"bad line", {bad}, 1, oneGeneral, bad + ": line 2 skipped: odd number of hex digits (59)\n"},
        {"not telemetry", {notes, kiss}, 1, ref.summary, notes + ": not a recognised telemetry file: skipped\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult r = decode(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }

    // "-" reads a pipe, found by content or as named.
    const auto piped = [](const std::string& file, const std::string& options) {
        // A shell pipeline makes the program's standard input a pipe rather than a file; the paths
        // are single-quoted for the shell.
        return test::runProcess({"/bin/sh", "-c", "cat '" + file + "' | '" + ORVEK_DECODE_BINARY + "' " + options + " -"});
    };
    const std::string dump = dir.file("pass.txt");
    test::writeFile(dump, test::textDumpBlock(Frame(3).fillFields(1), test::DumpOptions().withTime("2024-05-06 07:08:09")));
    const Reference dumpRef(InputKind::TextDump, {dump});
    const Reference logged(InputKind::Kiss, {kiss});
    // Each tuple holds the file to pipe, the option string and the expected stdout.
    for (const auto& [file, options, expected] :
         {std::tuple{kiss, std::string("--log"), logged.logLines + logged.summary},
          std::tuple{kiss, std::string("--log --format kiss"), logged.logLines + logged.summary},
          std::tuple{dump, std::string("--log"), dumpRef.logLines + dumpRef.summary},
          std::tuple{dump, std::string("--log --text"), dumpRef.logLines + dumpRef.summary},
          std::tuple{csv, std::string(""), oneGeneral}}) {
        SCOPED_TRACE(file + " " + options);
        const ProcessResult r = piped(file, options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    // Streamed into the wrong reader: only that nothing came of it is known.
    const ProcessResult wrongPipe = piped(dump, "--format kiss");
    EXPECT_EQ(wrongPipe.exitCode, 1);
    // From a pipe the message drops the "it looks like" hint that a named file gets.
    EXPECT_EQ(wrongPipe.err, "no frame found in -\n");
    const ProcessResult nothing = piped(notes, "");
    EXPECT_EQ(nothing.exitCode, 1);
    // Even the unrecognised message names the input as "-".
    EXPECT_EQ(nothing.err, "-: not a recognised telemetry file: skipped\n");
}

TEST_F(Cli, SatnogsPagesAreOneTimeOrderWithTheDuplicatesReported) {
    // Two saved API pages, newest first as the API gives them, the same frame
    // on both; a third page's frame is the same bytes 61 s later: a new frame.
    const std::string hex = test::hexText(Frame(3, 30).fillFields(4).bytes());
    const std::string other = test::hexText(Frame(3, 30).fillFields(5).bytes());
    // One JSON record with the frame's hex and its timestamp.
    const auto rec = [](const std::string& frame, const std::string& time) {
        return "{\"frame\": \"" + frame + "\", \"timestamp\": \"" + time + "\"}";
    };
    const std::string page1 = dir.file("page1.json"), page2 = dir.file("page2.json"), page3 = dir.file("page3.json");
    // page1 holds the newer other frame, then hex at 23:18:30, 7 s after page2's copy at 23:18:23,
    // so page1's copy is the duplicate; page3's copy at 23:19:24 is 61 s after the kept 23:18:23
    // and so stays.
    test::writeFile(page1, "[" + rec(other, "2021-03-31T23:19:10Z") + "," + rec(hex, "2021-03-31T23:18:30Z") + "]");
    test::writeFile(page2, "[" + rec(hex, "2021-03-31T23:18:23Z") + "]");
    test::writeFile(page3, "[" + rec(hex, "2021-03-31T23:19:24Z") + "]");
    // The pages are given in reverse; the output is still one time order across them.
    const ProcessResult r = decode({"--log", page3, page2, page1});
    EXPECT_EQ(r.exitCode, 0);
    const auto lines = test::splitLines(r.out);
    // Three frames of two log lines each, then the seven summary lines.
    ASSERT_EQ(lines.size(), 3u * 2u + 7u);
    // Two frame log lines a frame, oldest first across the pages.
    const char* times[] = {"2021-03-31 23:18:23 | ", "2021-03-31 23:19:10 | ", "2021-03-31 23:19:24 | "};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(lines[i].rfind(times[i / 2], 0), 0u) << lines[i];
    EXPECT_EQ(lines[6], "type 1: 3");
    // One message for the file that had the duplicate, then a total across all SatNOGS inputs.
    EXPECT_EQ(r.err, page1 + ": 1 duplicate frame dropped (the same bytes received within 60 s of each other count once)\n"
                     "1 duplicate frame dropped in all across 3 SatNOGS inputs\n");
}

TEST_F(Cli, FilesAreReadInSortedOrder) {
    // Each file's time piece is a bare letter, so the start of each log line shows which file was
    // read when.
    const std::string b = kissOf("b.kss", {test::kissTimeText("B"), kissDataPiece(Frame(3, 20))});
    const std::string a = kissOf("A.kss", {test::kissTimeText("A"), kissDataPiece(Frame(3, 20))});
    const std::string c = kissOf("c.kss", {test::kissTimeText("C"), kissDataPiece(Frame(3, 20))});
    // Given as c, b, a; the log must still come out A, B, C.
    const ProcessResult r = decode({"--log", "--tlm", c, b, a});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = test::splitLines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), "A | ");
    EXPECT_EQ(lines[1].substr(0, 4), "B | ");
    EXPECT_EQ(lines[2].substr(0, 4), "C | ");
    // The exports go next to the last file read.
    EXPECT_EQ(r.err, dir.file("c.tlm") + " has been written\n");
}

TEST_F(Cli, ExportsAreWrittenAndReported) {
    const std::string first = passFile("pass1.kss", 3);
    const std::string second = passFile("pass2.kss", 4);
    const Reference ref(InputKind::Kiss, {first, second});
    // Given second, first; the sorted read ends with pass2.kss, so every export is named after
    // pass2.
    const ProcessResult r = decode({"--csv", "--tlm", "--record", "3", second, first});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, ref.summary);
    std::vector<std::string> expectedErr;
    for (const FrameType type : kAllFrameTypes) {
        // One CSV a frame type, named with csvSuffix; the messages come in type order, with the
        // report's last.
        const std::string path = dir.file("pass2" + csvSuffix(type));
        expectedErr.push_back(path + " has been written");
        EXPECT_EQ(test::readFile(path), test::csvText(*ref.store, type, catalogueNames(), "."));
    }
    expectedErr.push_back(dir.file("pass2.tlm") + " has been written");
    EXPECT_EQ(stderrLines(r), expectedErr);
    // Two files of two records a type give four, so record 3 exists, and the report must match the
    // engine's for record 3.
    EXPECT_EQ(test::readFile(dir.file("pass2.tlm")),
              buildTlmReport(storeCounts(*ref.store), recordViewTexts(*ref.store, 3, ".")));
    // Proves --record changed the report, rather than record 3 matching record 1 by chance.
    EXPECT_NE(test::readFile(dir.file("pass2.tlm")), buildTlmReport(storeCounts(*ref.store), recordViewTexts(*ref.store, 1, ".")));
    // --record=N works too, and the report is replaced.
    EXPECT_EQ(decode({"--tlm", "--record=1", first, second}).exitCode, 0);
    EXPECT_EQ(test::readFile(dir.file("pass2.tlm")),
              buildTlmReport(storeCounts(*ref.store), recordViewTexts(*ref.store, 1, ".")));
}

// The report's position must hold a record of some type: past the most
// records read it would be a report of zeros.
TEST_F(Cli, RecordPastTheCountIsAUsageError) {
    const std::string file = passFile("pass.kss", 3);  // two records of each type
    const std::string empty = dir.file("empty.kss");
    test::writeFile(empty, "");  // nothing read, and nothing to say of it
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string reason;
    } cases[] = {
        {{"--tlm", "--record", "2", file}, 0, ""},
        {{"--tlm", file}, 0, ""},
        {{"--tlm", "--record", "3", file}, 2, "--record 3 is beyond the 2 records read (the most of a frame type)"},
        {{"--tlm", "--record=999", file}, 2, "--record 999 is beyond the 2 records read (the most of a frame type)"},
        {{"--log", "--csv", "--tlm", "--record", "1000", file}, 2,
         "--record 1000 is beyond the 2 records read (the most of a frame type)"},
        {{"--record", "3", file}, 2, "--record 3 is beyond the 2 records read (the most of a frame type)"},
        {{"--tlm", "--record", "1", empty}, 0, ""},
        {{"--tlm", "--record", "2", empty}, 2, "--record 2 is beyond the 0 records read (the most of a frame type)"},
    };
    for (const auto& c : cases) {
        // The next-to-last argument is the record value or option, enough to tell the cases apart.
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        // Removes a report left by an earlier case so the exists checks reflect this run only.
        fs::remove(dir.file("pass.tlm"));
        fs::remove(dir.file("empty.tlm"));
        const ProcessResult r = decode(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 2) {
            EXPECT_EQ(r.err, "orvek-decode: " + c.reason + "\ntry 'orvek-decode --help'\n");
            // The count is only known after reading, yet the error still comes before any summary
            // or export.
            EXPECT_EQ(r.out.find("type 1:"), std::string::npos) << "no summary after a usage error";
            EXPECT_FALSE(fs::exists(dir.file("pass.tlm")));
            EXPECT_FALSE(fs::exists(dir.file("pass_type1.csv")));
        } else {
            // A successful case writes the report beside its one input.
            EXPECT_TRUE(fs::exists(dir.file("pass.tlm")) || fs::exists(dir.file("empty.tlm")));
        }
    }
}

TEST_F(Cli, NoRecordsNoCsv) {
    const std::string file = kissOf("empty.kss", {});
    // --csv alone; the one FEND gives no record of any type.
    const ProcessResult r = decode({"--csv", file});
    // A file of one FEND is not empty, but holds no frame: said, exit 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, kSummaryZero);
    EXPECT_EQ(stderrLines(r), (std::vector<std::string>{"no frame found in " + file + ": it looks like a KISS file",
                                                         "no frame type has records: no CSV file written"}));
    // The folder holds only the input: no CSV or other file was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(Cli, ProblemsNameTheFileAndGiveExitOne) {
    const std::string good = passFile("b-good.kss", 5);
    const std::string missing = dir.file("a-missing.kss");
    const std::string folder = dir.file("c-folder.kss");
    fs::create_directory(folder);
    // The first piece is too long and is skipped; the second is read and adds a third type-5
    // record to good's two, hence "type 5: 3".
    const std::string oversized = kissOf("d-oversized.kss", {kissDataPiece(Frame(7, 513)), kissDataPiece(Frame(7))});
    std::vector<std::string> pieces;
    // 1001 copies of one type-4 frame; the history holds at most 1000, so one is not stored and
    // the summary shows type 2: 1000.
    for (int i = 0; i < 1001; ++i) pieces.push_back(kissDataPiece(Frame(4, 30)));
    const std::string full = kissOf("e-full.kss", pieces);

    const struct {
        const char* what;
        std::vector<std::string> files;
        std::string message;
        const char* summaryLine;
    } cases[] = {
        {"missing file", {missing, good}, missing + ": could not be read: No such file or directory", "type 1: 2"},
        {"folder", {folder, good}, folder + ": not a recognised telemetry file: skipped", "type 1: 2"},
        {"folder as KISS", {"--format=kiss", folder, good}, folder + ": could not be read: it is a folder, not a file",
         "type 1: 2"},
        {"oversized piece", {oversized, good}, oversized + ": 1 frame was skipped: longer than the 513-byte frame buffer",
         "type 5: 3"},
        {"full history", {full}, full + ": 1 frame of type 2 (Power) not stored: its history already holds 1000 records",
         "type 2: 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case produces exactly one message on stderr and exit 1, while the good file is
        // still read.
        const ProcessResult r = decode(c.files);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(stderrLines(r), std::vector<std::string>{c.message});
        const auto out = test::splitLines(r.out);
        // The problem does not stop the seven summary lines.
        ASSERT_EQ(out.size(), 7u) << "the summary lines are printed all the same";
        EXPECT_NE(std::find(out.begin(), out.end(), c.summaryLine), out.end()) << r.out;
    }
    // Reading must never create the path it failed to open.
    EXPECT_FALSE(fs::exists(missing)) << "reading created the missing file";

    // The full history's frames are still logged.
    const ProcessResult logged = decode({"--log", full});
    // The frame left out of the history still has its log line: 1001 log lines plus the seven
    // summary lines.
    EXPECT_EQ(test::splitLines(logged.out).size(), 1001u + 7u);
}

// Whatever a file or its name holds, the messages reach the terminal as
// printable text: no escape sequence, bell or stray byte gets through.
TEST_F(Cli, MessagesShowUnprintableBytesEscaped) {
    const std::string binary = dir.file("binary.csv");
    // The explicit length 44 keeps the embedded NUL byte and everything after it in the string.
    test::writeFile(binary, std::string("\x1b[31mred\x07|00\n2021-01-01 00:00:00\x9b|0102\n\xff\xfe\x00x\n", 44));
    // A file name that itself carries an escape sequence and a bell.
    const std::string badName = dir.file("bad\x1b]0;x\x07name.txt");
    test::writeFile(badName, "not a telemetry file\n");
    const ProcessResult r = decode({"--format=satnogs-csv", binary});
    EXPECT_EQ(r.exitCode, 1);
    const ProcessResult named = decode({badName});
    EXPECT_EQ(named.exitCode, 1);
    // Every byte of both error outputs must be a newline or printable ASCII.
    for (const std::string& err : {r.err, named.err})
        for (const char c : err)
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(static_cast<unsigned char>(c)) << " in " << err;
    // Each unprintable byte appears as a backslash-x escape inside the quoted text.
    EXPECT_NE(r.err.find("line 1 skipped: bad time \"\\x1b[31mred\\x07\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad time \"2021-01-01 00:00:00\\x9b\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"\\xff\\xfe\\x00x\""), std::string::npos) << r.err;
    EXPECT_NE(named.err.find("bad\\x1b]0;x\\x07name.txt: not a recognised telemetry file"), std::string::npos)
        << named.err;
}

TEST_F(Cli, ExportThatCannotBeWritten) {
    const std::string file = passFile("pass.kss", 6);
    const Reference ref(InputKind::Kiss, {file});
    // The folder sits at the path of the CSV for FrameType::Obdh, so only that one write fails.
    fs::create_directory(dir.file("pass_type3.csv"));  // a folder in the way of one file
    const ProcessResult r = decode({"--csv", "--tlm", file});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, ref.summary);
    const auto err = stderrLines(r);
    // Five CSV messages and the report's, exactly.
    ASSERT_EQ(err.size(), 6u) << r.err;
    for (const FrameType type : kAllFrameTypes) {
        const std::string path = dir.file("pass" + csvSuffix(type));
        // The messages come in type order, so typeIndex finds each type's line.
        const std::string& line = err[typeIndex(type)];
        if (type == FrameType::Obdh) {
            EXPECT_EQ(line.rfind(path + " could not be written: ", 0), 0u) << line;
            // Something must follow the colon: a bare prefix would give no reason.
            EXPECT_GT(line.size(), (path + " could not be written: ").size()) << "no reason given";
        } else {
            EXPECT_EQ(line, path + " has been written");
            EXPECT_EQ(test::readFile(path), test::csvText(*ref.store, type, catalogueNames(), "."));
        }
    }
    // The report is still written after a CSV failed, and the run exits 1.
    EXPECT_EQ(err[5], dir.file("pass.tlm") + " has been written");
}

// The file size limit makes every write past it fail half-way: the files
// that fit are written, the others are reported and left absent.
TEST_F(Cli, ExportsFailingHalfWay) {
    const std::string file = passFile("pass.kss", 7);
    const Reference ref(InputKind::Kiss, {file});
    // The report as written without --record, from record 1.
    const std::string tlm = buildTlmReport(storeCounts(*ref.store), recordViewTexts(*ref.store, 1, "."));
    std::vector<std::pair<std::string, std::string>> outputs;  // path, contents
    for (const FrameType type : kAllFrameTypes)
        outputs.emplace_back(dir.file("pass" + csvSuffix(type)), test::csvText(*ref.store, type, catalogueNames(), "."));
    outputs.emplace_back(dir.file("pass.tlm"), tlm);
    std::vector<std::size_t> sizes;
    for (const auto& o : outputs) sizes.push_back(o.second.size());
    std::sort(sizes.begin(), sizes.end());
    // Midway between the third and fourth smallest of the six sizes, so exactly three outputs are
    // larger: sizes 100, 200, 300, 400, 500 and 600 give (300 + 400) / 2 = 350.
    const auto limit = static_cast<long long>((sizes[2] + sizes[3]) / 2);  // half fit, half do not

    const ProcessResult r = decode({"--csv", "--tlm", file}, limit);
    EXPECT_EQ(r.exitCode, 1);
    const auto err = stderrLines(r);
    ASSERT_EQ(err.size(), outputs.size()) << r.err;
    int failed = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto& [path, contents] = outputs[i];
        // Anything larger than the limit must fail, and everything else must be written whole.
        if (static_cast<long long>(contents.size()) > limit) {
            ++failed;
            EXPECT_EQ(err[i].rfind(path + " could not be written: ", 0), 0u) << err[i];
            // A failed export leaves nothing at its path.
            EXPECT_FALSE(fs::exists(path));
        } else {
            EXPECT_EQ(err[i], path + " has been written");
            EXPECT_EQ(test::readFile(path), contents);
        }
    }
    EXPECT_EQ(failed, 3);
    // No file whose name contains ".part" may be left in the folder after the failures.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

TEST_F(Cli, RealSamples) {
    const std::string kiss = dir.file("grsat-kiss-out.kss");
    const std::string text = dir.file("grsat-hexdump.txt");
    // Copies into the temporary folder so the exports land there, not in the test data folder.
    fs::copy_file(std::string(ORVEK_TEST_DATA) + "/grsat-kiss-out.kss", kiss);
    fs::copy_file(std::string(ORVEK_TEST_DATA) + "/grsat-hexdump.txt", text);
    const std::string summary = "type 1: 2\ntype 2: 2\ntype 3: 2\ntype 4: 2\ntype 5: 2\ntype 6: 0\ntype 7: 0\n";
    ProcessResult r = decode({"--log", "--csv", kiss});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Seventeen lines: the frame log, then the seven summary lines.
    EXPECT_EQ(test::splitLines(r.out).size(), 17u);
    EXPECT_EQ(r.out.substr(r.out.size() - summary.size()), summary);
    r = decode({"--text", "--csv", text});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, summary);
    // Same values; only the time column differs (the dump has no times).
    for (const FrameType type : kAllFrameTypes) {
        // Reads the CSV each input produced for the same type.
        const auto k = test::splitLines(test::readFile(dir.file("grsat-kiss-out" + csvSuffix(type))));
        const auto t = test::splitLines(test::readFile(dir.file("grsat-hexdump" + csvSuffix(type))));
        // A header and two records each.
        ASSERT_EQ(k.size(), 3u);
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(k[0], t[0]);
        for (std::size_t n = 1; n < 3; ++n) {
            // Rows from the KISS file begin with a 19-character receive time and a ';'.
            EXPECT_EQ(k[n].rfind("2026-11-28 14:05:00;", 0), 0u);
            // substr(19) drops that time but keeps the ';', so each dump row begins with ';': an
            // empty time column, with every value after it equal.
            EXPECT_EQ(k[n].substr(19), t[n]);
        }
    }
}

}  // namespace
}  // namespace orvek
