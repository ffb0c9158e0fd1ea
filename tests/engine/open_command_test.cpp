// The open command without the window: sorted paths, reset of the counts,
// reading every file, summary lines and the list of problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/csv_export.h"
#include "export/tlm_report.h"
#include "input/open_command.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Frame;
using test::kissDataPiece;
using test::kissFile;

using Paths = std::vector<std::string>;

TEST(SortedPaths, LetterCaseIsIgnored) {
    const struct {
        Paths given, sorted;
    } cases[] = {
        {{"b.kss", "A.kss", "a2.kss", "C.kss"}, {"A.kss", "a2.kss", "b.kss", "C.kss"}},
        {{"/data/Z/a.kss", "/data/b.kss", "/Data/a.kss"}, {"/Data/a.kss", "/data/b.kss", "/data/Z/a.kss"}},
        {{"pass10.kss", "pass9.kss", "pass1.kss"}, {"pass1.kss", "pass10.kss", "pass9.kss"}},
        {{"x.KSS", "x.kss"}, {"x.KSS", "x.kss"}},  // equal but for case: given order kept
        {{"x.kss", "x.KSS"}, {"x.kss", "x.KSS"}},
        {{"_a", "Za", "[a"}, {"[a", "_a", "Za"}},  // compared as lower case: 'z' > '_' > '['
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sortedPaths(c.given), c.sorted);
}

class OpenCommand : public ::testing::Test {
protected:
    // A KISS file of n General frames whose first field is value.
    std::string generalFile(const std::string& name, int n, int value) {
        std::vector<std::string> pieces;
        for (int i = 0; i < n; ++i) pieces.push_back(kissDataPiece(Frame(3, 40).set(20, {static_cast<std::uint8_t>(value + i)})));
        const std::string path = dir.file(name);
        test::writeFile(path, kissFile(pieces));
        return path;
    }

    test::TempDir dir;
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    std::unique_ptr<OpenState> state = std::make_unique<OpenState>(*store);
    NullFrameLog log;
};

TEST_F(OpenCommand, ForgetsTheRecordsOfTheCommandBefore) {
    const OpenResult first = runOpenCommand(*state, InputKind::Kiss, {generalFile("first.kss", 25, 100)}, log);
    EXPECT_EQ(first.summaryLines[0], "type 1: 25");
    const std::string secondPath = generalFile("second.kss", 10, 0);
    const OpenResult second = runOpenCommand(*state, InputKind::Kiss, {secondPath}, log);
    EXPECT_EQ(store->count(FrameType::General), 10);
    EXPECT_EQ(second.summaryLines[0], "type 1: 10");
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(store->record(FrameType::General, n).values[39], n - 1) << n;
    // Above the count every record reads as after start-up.
    for (int n = 11; n <= 26; ++n) {
        EXPECT_EQ(store->record(FrameType::General, n).values[39], 0) << n;
        EXPECT_EQ(store->record(FrameType::General, n).timestamp, "") << n;
        EXPECT_EQ(store->record(FrameType::General, n).link, "") << n;
    }

    // The report at a position above the count and the CSV file show only
    // what the second command read.
    const std::array<std::string, kSlotCount> names = catalogueNames();
    const SlotTexts view = recordViewTexts(*store, 20, ".");
    EXPECT_EQ(view.values[39], "0");
    EXPECT_EQ(recordViewTexts(*store, 10, ".").values[39], "9");
    const std::string report = buildTlmReport(storeCounts(*store), view);
    EXPECT_EQ(report.find("119"), std::string::npos) << report;  // record 20 of the first command
    const std::string csv = test::csvText(*store, FrameType::General, names, ".");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);  // header and 10 records
    EXPECT_EQ(csv.find(";100;"), std::string::npos);
}

TEST_F(OpenCommand, SummaryLines) {
    std::vector<std::string> pieces;
    const int perType[] = {3, 1, 4, 1, 5};
    for (const FrameType type : kAllFrameTypes)
        for (int i = 0; i < perType[typeIndex(type)]; ++i) pieces.push_back(kissDataPiece(Frame(typeByteOf(type))));
    pieces.push_back(kissDataPiece(Frame(8)));  // no type 6 history
    const std::string path = dir.file("mixed.kss");
    test::writeFile(path, kissFile(pieces));
    const OpenResult result = runOpenCommand(*state, InputKind::Kiss, {path}, log);
    EXPECT_EQ(result.summaryLines, (std::vector<std::string>{"type 1: 3", "type 2: 1", "type 3: 4", "type 4: 1",
                                                             "type 5: 5", "type 6: 0", "type 7: 0"}));
    EXPECT_EQ(summaryLines(*store), result.summaryLines);
    EXPECT_FALSE(result.lostData());
    EXPECT_TRUE(result.problems().empty());
    // Nothing read: seven lines of 0.
    const OpenResult none = runOpenCommand(*state, InputKind::Kiss, {}, log);
    for (int t = 0; t < 7; ++t) EXPECT_EQ(none.summaryLines[static_cast<std::size_t>(t)], "type " + std::to_string(t + 1) + ": 0");
}

TEST_F(OpenCommand, ProblemsDoNotStopLaterFiles) {
    const std::string missing = dir.file("a-missing.kss");
    const std::string good = generalFile("b-good.kss", 2, 7);
    const std::string oversized = dir.file("c-oversized.kss");
    test::writeFile(oversized, kissFile({kissDataPiece(Frame(4, 600)), kissDataPiece(Frame(4))}));
    const std::string folder = dir.file("d-folder.kss");
    std::filesystem::create_directory(folder);
    const std::string last = generalFile("e-last.kss", 1, 9);

    std::vector<std::string> before, after;
    OpenHooks hooks;
    hooks.beforeFile = [&](const std::string& p, int index, int total) {
        before.push_back(p + " " + std::to_string(index) + "/" + std::to_string(total));
        EXPECT_EQ(state->inputPath, p);
    };
    hooks.afterFile = [&](const FileOutcome& o) { after.push_back(o.path); };

    const Paths paths = {missing, good, oversized, folder, last};
    const OpenResult result = runOpenCommand(*state, InputKind::Kiss, paths, log, hooks);
    ASSERT_EQ(result.files.size(), 5u);
    EXPECT_EQ(before, (Paths{missing + " 1/5", good + " 2/5", oversized + " 3/5", folder + " 4/5", last + " 5/5"}));
    EXPECT_EQ(after, paths);
    EXPECT_EQ(store->count(FrameType::General), 3);
    EXPECT_EQ(store->count(FrameType::Power), 1);
    EXPECT_EQ(state->inputPath, last);
    EXPECT_TRUE(result.lostData());
    const auto problems = result.problems();
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].rfind(missing + ": could not be read: ", 0), 0u) << problems[0];
    EXPECT_EQ(problems[1], oversized + ": 1 frame was skipped: longer than the 513-byte frame buffer");
    EXPECT_EQ(problems[2], folder + ": could not be read: it is a folder, not a file");
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(OpenCommand, ReceiveTimestampCarriesOverToTheNextFile) {
    const std::string first = dir.file("1.kss");
    test::writeFile(first, kissFile({test::kissTimeText("2021-03-04 05:06:07"), kissDataPiece(Frame(7))}));
    const std::string second = dir.file("2.kss");
    test::writeFile(second, kissFile({kissDataPiece(Frame(7))}));
    runOpenCommand(*state, InputKind::Kiss, {first, second}, log);
    ASSERT_EQ(store->count(FrameType::FdirTmtc), 2);
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 2).timestamp, "2021-03-04 05:06:07");
    // And to the next command.
    runOpenCommand(*state, InputKind::Kiss, {second}, log);
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 1).timestamp, "2021-03-04 05:06:07");
}

// One command may mix kinds: each file goes to the reader of its own kind,
// and the store holds the records of both.
TEST_F(OpenCommand, EachFileIsReadWithTheReaderOfItsKind) {
    const std::string dumpPath = dir.file("a-pass.txt");
    test::writeFile(dumpPath, "2022-02-02 22:22:22\n" + test::textDumpBlock(Frame(6)));
    const std::string kissPath = generalFile("b-pass.kss", 3, 1);
    TextFrameLog text;
    std::vector<std::string> before;
    OpenHooks hooks;
    hooks.beforeFile = [&](const std::string& p, int index, int total) {
        before.push_back(p + " " + std::to_string(index) + "/" + std::to_string(total));
    };
    const OpenResult mixed =
        runOpenCommand(*state, {{dumpPath, InputKind::TextDump}, {kissPath, InputKind::Kiss}}, text, hooks);
    EXPECT_EQ(before, (Paths{dumpPath + " 1/2", kissPath + " 2/2"}));
    ASSERT_EQ(mixed.files.size(), 2u);
    EXPECT_GT(mixed.files[0].lineFeeds, 0);  // counted by the text reader only
    EXPECT_EQ(mixed.files[1].lineFeeds, -1);
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
    EXPECT_EQ(store->count(FrameType::General), 3);
    EXPECT_EQ(mixed.summaryLines[0], "type 1: 3");
    EXPECT_EQ(mixed.summaryLines[3], "type 4: 1");
    EXPECT_FALSE(mixed.lostData());
    EXPECT_EQ(state->inputPath, kissPath);

    // The same files each read with the other reader give nothing.
    const OpenResult swapped =
        runOpenCommand(*state, {{dumpPath, InputKind::Kiss}, {kissPath, InputKind::TextDump}}, text);
    EXPECT_EQ(swapped.summaryLines[0], "type 1: 0");
    EXPECT_EQ(swapped.summaryLines[3], "type 4: 0");

    // readInputFile alone: the input path first, then the reader of the kind.
    store->resetCounts();
    const FileOutcome one = readInputFile(*state, resolveInput({dumpPath, InputKind::TextDump}), text);
    EXPECT_EQ(one.path, dumpPath);
    EXPECT_EQ(state->inputPath, dumpPath);
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
}

TEST_F(OpenCommand, TextDumpsAreReadWithTheTextReader) {
    const std::string path = dir.file("pass.txt");
    const std::string dump = "2022-02-02 22:22:22\n" + test::textDumpBlock(Frame(6));
    test::writeFile(path, dump);
    TextFrameLog text;
    const OpenResult result = runOpenCommand(*state, InputKind::TextDump, {path}, text);
    EXPECT_EQ(result.summaryLines[3], "type 4: 1");
    EXPECT_EQ(test::frameLogLines(text.text).size(), 2u);
    EXPECT_EQ(result.files[0].lineFeeds, std::count(dump.begin(), dump.end(), '\n'));
    EXPECT_EQ(result.files[0].characters, dump.size());
    // The same file as KISS gives nothing.
    const OpenResult asKiss = runOpenCommand(*state, InputKind::Kiss, {path}, text);
    EXPECT_EQ(asKiss.summaryLines[3], "type 4: 0");
}


// ---------------------------------------------------------------- stopping a command

// Files of three kinds, each a few read pieces long, of General frames told
// apart by their first field; the frames are 240 bytes, so that no more than
// the history's 1000 fit in a file.
struct StopCase {
    std::string name;
    InputKind kind;
    std::string (*make)(int frames, int firstTag);
};

Frame taggedGeneral(int tag) {
    Frame f(3, 240);
    f.fillFields(static_cast<unsigned>(tag));
    return f.set(20, {static_cast<std::uint8_t>(tag & 0xFF), static_cast<std::uint8_t>(tag >> 8)});
}

std::string kissOf(int frames, int firstTag) {
    std::vector<std::string> pieces;
    for (int i = 0; i < frames; ++i) pieces.push_back(kissDataPiece(taggedGeneral(firstTag + i)));
    return kissFile(pieces);
}

std::string dumpOf(int frames, int firstTag) {
    std::string text;
    for (int i = 0; i < frames; ++i) text += test::textDumpBlock(taggedGeneral(firstTag + i));
    return text;
}

std::string csvOf(int frames, int firstTag) {
    std::string text;
    for (int i = 0; i < frames; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-03-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
        text += std::string(time) + "|" + test::hexText(taggedGeneral(firstTag + i).bytes()) + "\n";
    }
    return text;
}

std::string jsonOf(int frames, int firstTag) {
    std::string text = "[";
    for (int i = 0; i < frames; ++i) {
        char time[32];
        std::snprintf(time, sizeof time, "2024-03-01T%02d:%02d:%02dZ", i / 3600, i / 60 % 60, i % 60);
        text += std::string(i ? ",\n" : "") + "{\"frame\": \"" + test::hexText(taggedGeneral(firstTag + i).bytes()) +
                "\", \"timestamp\": \"" + time + "\"}";
    }
    return text + "]";
}

const StopCase kStopCases[] = {
    {"KISS", InputKind::Kiss, kissOf},
    {"text dump", InputKind::TextDump, dumpOf},
    {"SatNOGS CSV", InputKind::SatnogsCsv, csvOf},
    {"SatNOGS JSON", InputKind::SatnogsJson, jsonOf},
    {"found by content", InputKind::Auto, dumpOf},
};

// The records and frame log of a command, to compare two commands by.
struct Read {
    std::vector<std::array<int, kTypeCount>> counts;
    std::vector<std::string> firstFields;
    std::string log;
};

Read readBack(const TelemetryStore& store, const TextFrameLog& log) {
    Read r;
    std::array<int, kTypeCount> c{};
    for (const FrameType t : kAllFrameTypes) c[typeIndex(t)] = store.count(t);
    r.counts.push_back(c);
    for (int n = 1; n <= store.count(FrameType::General); ++n)
        r.firstFields.push_back(std::to_string(store.record(FrameType::General, n).values[39]) + " " + store.record(FrameType::General, n).timestamp.str());
    r.log = log.text;
    return r;
}

// A command stopped by its progress hook keeps exactly what a command over
// the bytes read so far keeps, reads none of the later files, and says so.
TEST_F(OpenCommand, StoppedCommandKeepsWhatWasRead) {
    for (const StopCase& c : kStopCases) {
        SCOPED_TRACE(c.name);
        const std::string first = c.make(20, 1);
        const std::string second = c.make(700, 100);  // several read pieces
        ASSERT_GT(second.size(), 2 * kReadPieceSize);
        test::writeFile(dir.file("a"), first);
        test::writeFile(dir.file("b"), second);
        test::writeFile(dir.file("c"), c.make(30, 900));
        // What the first piece of the second file holds, as a file of its own;
        // of a SatNOGS export, its whole lines: the line the cancel cut is not read.
        std::string_view head = std::string_view(second).substr(0, kReadPieceSize);
        if (c.kind == InputKind::SatnogsCsv) head = head.substr(0, head.rfind('\n') + 1);
        test::writeFile(dir.file("b-head"), head);

        const struct {
            std::string when;
            int stopAtCall;  // of the hook's calls with the second file's bytes, 0: before any
            Paths expectedFrom;
            std::string note;
        } stops[] = {
            {"after the first piece", 1, {"a", "b-head"}, "reading cancelled: 1 of 3 files read, b in part"},
            {"between two files", 0, {"a"}, "reading cancelled: 1 of 3 files read"},
        };
        for (const auto& s : stops) {
            SCOPED_TRACE(s.when);
            auto stopped = std::make_unique<TelemetryStore>();
            OpenState stoppedState(*stopped);
            TextFrameLog stoppedLog;
            int file = 0;
            int calls = 0;
            OpenHooks hooks;
            hooks.beforeFile = [&](const std::string&, int index, int) { file = index; };
            hooks.progress = [&](std::uint64_t done, std::uint64_t total) {
                // The command asks once before each file, with nothing read.
                if (s.stopAtCall == 0) return !(file == 1 && done == 0 && total == 0);
                return !(file == 2 && done > 0 && ++calls >= s.stopAtCall);
            };
            const OpenResult result = runOpenCommand(stoppedState, c.kind, {dir.file("a"), dir.file("b"), dir.file("c")},
                                                     stoppedLog, hooks);
            EXPECT_TRUE(result.cancelled);
            // A SatNOGS reader says where it stopped: after the last whole
            // line or record of what was read.
            std::string where;
            if (s.stopAtCall > 0 && c.kind == InputKind::SatnogsCsv)
                where = " (stopped after line " + std::to_string(std::count(second.begin(), second.begin() + kReadPieceSize, '\n')) + ")";
            if (s.stopAtCall > 0 && c.kind == InputKind::SatnogsJson)
                where = " (stopped after record " + std::to_string(std::count(second.begin(), second.begin() + kReadPieceSize, '}')) + ")";
            EXPECT_EQ(result.cancelNote(), s.note + where);
            EXPECT_EQ(result.files.size(), s.expectedFrom.size());
            // The line or record the cancel cut is not reported as bad.
            EXPECT_TRUE(result.problems().empty()) << result.problems().front();

            auto whole = std::make_unique<TelemetryStore>();
            OpenState wholeState(*whole);
            TextFrameLog wholeLog;
            Paths paths;
            for (const std::string& p : s.expectedFrom) paths.push_back(dir.file(p));
            const OpenResult reference = runOpenCommand(wholeState, c.kind, paths, wholeLog);
            EXPECT_FALSE(reference.cancelled);
            EXPECT_EQ(reference.cancelNote(), "");
            EXPECT_EQ(result.summaryLines, reference.summaryLines);
            const Read got = readBack(*stopped, stoppedLog);
            const Read want = readBack(*whole, wholeLog);
            EXPECT_GT(stopped->count(FrameType::General), 20 * (s.stopAtCall > 0));  // some of the second file when stopped in it
            EXPECT_EQ(got.counts, want.counts);
            EXPECT_EQ(got.firstFields, want.firstFields);
            EXPECT_EQ(got.log, want.log);
        }
    }
}

// The hook sees every file's bytes in order, to the file's size; without a
// hook, or when it never says stop, the command is not cancelled.
TEST_F(OpenCommand, ProgressGoesToTheEndOfEveryFile) {
    const std::string big = kissOf(600, 1);
    test::writeFile(dir.file("big.kss"), big);
    const std::string small = generalFile("small.kss", 3, 7);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    OpenHooks hooks;
    hooks.progress = [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
        return true;
    };
    const OpenResult result = runOpenCommand(*state, InputKind::Kiss, {dir.file("big.kss"), small}, log, hooks);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.cancelNote(), "");
    EXPECT_EQ(store->count(FrameType::General), 603);
    // One call per piece of the big file, the last at its size.
    std::vector<std::uint64_t> bigDone;
    for (const auto& [done, total] : calls)
        if (total == big.size()) bigDone.push_back(done);
    ASSERT_EQ(bigDone.size(), (big.size() + kReadPieceSize - 1) / kReadPieceSize);
    EXPECT_TRUE(std::is_sorted(bigDone.begin(), bigDone.end()));
    EXPECT_EQ(bigDone.back(), big.size());
    EXPECT_EQ(bigDone.front(), kReadPieceSize);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, calls.back().second);  // the small file read to its end
}

}  // namespace
}  // namespace orvek
