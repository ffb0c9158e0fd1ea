// The open command without the window: sorted paths, reset of the counts,
// reading every file, summary lines and the list of problems.
#include <gtest/gtest.h>

#include <algorithm>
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
    NullFrameLog log;
};

TEST_F(OpenCommand, ForgetsTheRecordsOfTheCommandBefore) {
    const OpenResult first = runOpenCommand(*store, InputKind::Kiss, {generalFile("first.kss", 25, 100)}, log);
    EXPECT_EQ(first.summaryLines[0], "type 1: 25");
    const std::string secondPath = generalFile("second.kss", 10, 0);
    const OpenResult second = runOpenCommand(*store, InputKind::Kiss, {secondPath}, log);
    EXPECT_EQ(store->count(1), 10);
    EXPECT_EQ(second.summaryLines[0], "type 1: 10");
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(store->record(1, n).values[39], n - 1) << n;
    // Above the count every record reads as after start-up.
    for (int n = 11; n <= 26; ++n) {
        EXPECT_EQ(store->record(1, n).values[39], 0) << n;
        EXPECT_EQ(store->record(1, n).timestamp, "") << n;
        EXPECT_EQ(store->record(1, n).link, "") << n;
    }

    // The report at a position above the count and the CSV file show only
    // what the second command read.
    const std::array<std::string, kSlotCount> names = catalogueNames();
    const SlotTexts view = recordViewTexts(*store, 20, ".");
    EXPECT_EQ(view.values[39], "0");
    EXPECT_EQ(recordViewTexts(*store, 10, ".").values[39], "9");
    const std::string report = buildTlmReport(storeCounts(*store), view);
    EXPECT_EQ(report.find("119"), std::string::npos) << report;  // record 20 of the first command
    const std::string csv = buildCsv(*store, 1, names, ".");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11);  // header and 10 records
    EXPECT_EQ(csv.find(";100;"), std::string::npos);
}

TEST_F(OpenCommand, SummaryLines) {
    std::vector<std::string> pieces;
    const int perType[] = {3, 1, 4, 1, 5};
    for (int type = 1; type <= 5; ++type)
        for (int i = 0; i < perType[type - 1]; ++i) pieces.push_back(kissDataPiece(Frame(typeByteOf(type))));
    pieces.push_back(kissDataPiece(Frame(8)));  // no type 6 history
    const std::string path = dir.file("mixed.kss");
    test::writeFile(path, kissFile(pieces));
    const OpenResult result = runOpenCommand(*store, InputKind::Kiss, {path}, log);
    EXPECT_EQ(result.summaryLines, (std::vector<std::string>{"type 1: 3", "type 2: 1", "type 3: 4", "type 4: 1",
                                                             "type 5: 5", "type 6: 0", "type 7: 0"}));
    EXPECT_EQ(summaryLines(*store), result.summaryLines);
    EXPECT_FALSE(result.lostData());
    EXPECT_TRUE(result.problems().empty());
    // Nothing read: seven lines of 0.
    const OpenResult none = runOpenCommand(*store, InputKind::Kiss, {}, log);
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
        EXPECT_EQ(store->inputPath, p);
    };
    hooks.afterFile = [&](const FileOutcome& o) { after.push_back(o.path); };

    const Paths paths = {missing, good, oversized, folder, last};
    const OpenResult result = runOpenCommand(*store, InputKind::Kiss, paths, log, hooks);
    ASSERT_EQ(result.files.size(), 5u);
    EXPECT_EQ(before, (Paths{missing + " 1/5", good + " 2/5", oversized + " 3/5", folder + " 4/5", last + " 5/5"}));
    EXPECT_EQ(after, paths);
    EXPECT_EQ(store->count(1), 3);
    EXPECT_EQ(store->count(2), 1);
    EXPECT_EQ(store->inputPath, last);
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
    runOpenCommand(*store, InputKind::Kiss, {first, second}, log);
    ASSERT_EQ(store->count(5), 2);
    EXPECT_EQ(store->record(5, 2).timestamp, "2021-03-04 05:06:07");
    // And to the next command.
    runOpenCommand(*store, InputKind::Kiss, {second}, log);
    EXPECT_EQ(store->record(5, 1).timestamp, "2021-03-04 05:06:07");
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
        runOpenCommand(*store, {{dumpPath, InputKind::TextDump}, {kissPath, InputKind::Kiss}}, text, hooks);
    EXPECT_EQ(before, (Paths{dumpPath + " 1/2", kissPath + " 2/2"}));
    ASSERT_EQ(mixed.files.size(), 2u);
    EXPECT_GT(mixed.files[0].lineFeeds, 0);  // counted by the text reader only
    EXPECT_EQ(mixed.files[1].lineFeeds, -1);
    EXPECT_EQ(store->count(4), 1);
    EXPECT_EQ(store->count(1), 3);
    EXPECT_EQ(mixed.summaryLines[0], "type 1: 3");
    EXPECT_EQ(mixed.summaryLines[3], "type 4: 1");
    EXPECT_FALSE(mixed.lostData());
    EXPECT_EQ(store->inputPath, kissPath);

    // The same files each read with the other reader give nothing.
    const OpenResult swapped =
        runOpenCommand(*store, {{dumpPath, InputKind::Kiss}, {kissPath, InputKind::TextDump}}, text);
    EXPECT_EQ(swapped.summaryLines[0], "type 1: 0");
    EXPECT_EQ(swapped.summaryLines[3], "type 4: 0");

    // readInputFile alone: the input path first, then the reader of the kind.
    store->resetCounts();
    const FileOutcome one = readInputFile(*store, {dumpPath, InputKind::TextDump}, text);
    EXPECT_EQ(one.path, dumpPath);
    EXPECT_EQ(store->inputPath, dumpPath);
    EXPECT_EQ(store->count(4), 1);
}

TEST_F(OpenCommand, TextDumpsAreReadWithTheTextReader) {
    const std::string path = dir.file("pass.txt");
    const std::string dump = "2022-02-02 22:22:22\n" + test::textDumpBlock(Frame(6));
    test::writeFile(path, dump);
    TextFrameLog text;
    const OpenResult result = runOpenCommand(*store, InputKind::TextDump, {path}, text);
    EXPECT_EQ(result.summaryLines[3], "type 4: 1");
    EXPECT_EQ(test::frameLogLines(text.text).size(), 2u);
    EXPECT_EQ(result.files[0].lineFeeds, std::count(dump.begin(), dump.end(), '\n'));
    EXPECT_EQ(result.files[0].characters, dump.size());
    // The same file as KISS gives nothing.
    const OpenResult asKiss = runOpenCommand(*store, InputKind::Kiss, {path}, text);
    EXPECT_EQ(asKiss.summaryLines[3], "type 4: 0");
}

}  // namespace
}  // namespace orvek
