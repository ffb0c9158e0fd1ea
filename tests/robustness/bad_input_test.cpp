// Bad input through orvek-decode and the open command: every case ends with a
// clear message or is read as the readers' rules say, and the records of a
// good file read before it survive into the summary and the CSV files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "export/csv_export.h"
#include "export/export_file.h"
#include "input/open_command.h"
#include "robustness_support.h"
#include "test_support.h"

using namespace robustness;

namespace {

const fs::path kData = ORVEK_TEST_DATA;
const auto kDumpWithTime = orvek::test::DumpOptions().withTime("2026-11-28 14:05:00");
using orvek::test::kissFrame;
using orvek::test::kKissDataCommand;
using orvek::test::textDumpBlock;
const std::array<int, 5> kTwoOfEach{2, 2, 2, 2, 2};  // both sample files hold two frames of every type
// orvek-decode with full histories of every type needs about 20 MB; the
// sanitizers' shadow memory adds to that.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakRssLimitKiB = 256 * 1024;
#else
constexpr long kPeakRssLimitKiB = 48 * 1024;
#endif

std::array<int, 5> plus(std::array<int, 5> a, const std::array<int, 5>& b) {
    for (int i = 0; i < 5; ++i) a[i] += b[i];
    return a;
}

// The CSV text of each type for the good file read alone.
std::array<std::string, 5> goodCsv(orvek::InputKind kind, const fs::path& good) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    orvek::OpenState state(*store);
    orvek::NullFrameLog log;
    orvek::runOpenCommand(state, kind, {good.string()}, log);
    std::array<std::string, 5> csv;
    for (const orvek::FrameType t : orvek::kAllFrameTypes) csv[orvek::typeIndex(t)] = orvek::test::csvText(*store, t, orvek::catalogueNames(), ".");
    return csv;
}

// The CSV files written after reading good then bad begin with the good
// file's header and records, and hold one line per record of the summary.
void expectGoodRecordsKept(orvek::InputKind kind, const fs::path& good, const fs::path& bad,
                           const std::array<int, 5>& counts) {
    const auto expected = goodCsv(kind, good);
    for (const orvek::FrameType t : orvek::kAllFrameTypes) {
        SCOPED_TRACE("type " + std::to_string(orvek::typeNumber(t)));
        const fs::path csv = orvek::exportPath(bad.string(), orvek::csvSuffix(t));
        ASSERT_TRUE(fs::exists(csv)) << csv;
        const std::string text = readFile(csv);
        const std::string& goodText = expected[orvek::typeIndex(t)];
        EXPECT_EQ(text.compare(0, goodText.size(), goodText), 0) << "the good file's records changed";
        EXPECT_EQ(splitLines(text, "\r\n").size(), static_cast<std::size_t>(counts[orvek::typeIndex(t)] + 1));
    }
}

struct BadInput {
    const char* name;
    bool text;             // read as a text dump (--text)
    const char* fileName;  // sorts after the good file "a-good.*"
    std::function<void(const fs::path&)> make;  // empty: nothing is made
    int exitCode;
    std::array<int, 5> added;            // records the bad file adds to the good file's
    std::vector<std::string> stderrHas;  // "@" stands for the bad file's full path
};

// A KISS file of pieces around the buffer's size: 141 bytes (stored), 600
// (skipped), 513 (stored), 514 (skipped), 514 that unescape to 513 (stored),
// then 141 again (stored: reading goes on after skipped pieces).
void makeLongPieces(const fs::path& p) {
    std::string k = kissFrame(kKissDataCommand, ax25Frame(5));
    k += kissFrame(kKissDataCommand, ax25Frame(3, 599));
    k += kissFrame(kKissDataCommand, ax25Frame(4, 512));
    k += kissFrame(kKissDataCommand, ax25Frame(6, 513));
    std::string escaped = ax25Frame(6, 512, 0x20);
    escaped[100] = '\xdb';  // escaped, it is longer in the file; unescaped it fills the buffer exactly
    k += kissFrame(kKissDataCommand, escaped);
    k += kissFrame(kKissDataCommand, ax25Frame(7));
    writeFile(p, k);
}

// A dump whose first hex line is 10 MB long: only its characters 7 to 53
// count, so the frame reads as if the line were of normal length.
void makeTenMegabyteLine(const fs::path& p) {
    const std::string frame = ax25Frame(6, 141, 0x30);
    std::string dump = textDumpBlock(frame, kDumpWithTime);
    const std::size_t firstHex = dump.find("0000:");
    const std::size_t eol = dump.find('\n', firstHex);
    std::string longTail;
    while (longTail.size() < 10u << 20) longTail += " ff";
    dump.insert(eol, longTail);
    std::string line(10u << 20, 'x');  // and one 10 MB line of nothing
    writeFile(p, line + "\n" + dump + line);
}

// A complete dump, then two million hex lines and no end line.
void makeEndlessBlock(const fs::path& p) {
    std::string text = textDumpBlock(ax25Frame(6), kDumpWithTime);
    const std::string hexLine = "0000: 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff \n";
    text.reserve(text.size() + 2'000'000 * hexLine.size());
    for (int i = 0; i < 2'000'000; ++i) text += hexLine;
    writeFile(p, text);
}

// Binary noise (no line starting with "00" or "20", no "*") between dumps,
// and a dump whose payload hex text holds NUL, 0xFF and control bytes.
void makeBinaryBytes(const fs::path& p) {
    std::string noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1664525u + 1013904223u;
        char c = static_cast<char>(x >> 24);
        if (c == '*') c = '+';
        if ((c == '0' || c == '2') && (noise.empty() || noise.back() == '\n')) c = '1';
        noise.push_back(c);
    }
    std::string dump = textDumpBlock(ax25Frame(3), kDumpWithTime);
    const std::size_t line = dump.find("0030:");
    dump.replace(line + 6, 11, std::string("\0\xff\x01\x7f\r\t\xc0\xdb\x1b\x80\x00", 11));
    writeFile(p, noise + "\n" + textDumpBlock(ax25Frame(7), kDumpWithTime) + noise + "\n" + dump + noise);
}

// Far larger than the machine's memory; only its last byte is written.
constexpr std::uint64_t kSparseSize = std::uint64_t{64} << 30;

// A sparse file of 64 GiB whose only data, at its end, is `tail`.
void makeSparse(const fs::path& p, std::string_view tail) {
    writeFile(p, "");
    fs::resize_file(p, kSparseSize);
    std::ofstream(p, std::ios::binary | std::ios::app) << tail;
}

void makeFifo(const fs::path& p) {
    if (::mkfifo(p.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

std::vector<BadInput> badInputs() {
    return {
        {"empty KISS file", false, "b-empty.kss", [](const fs::path& p) { writeFile(p, ""); }, 0, {}, {}},
        {"text dump read as KISS (no FEND)", false, "b-text.kss",
         [](const fs::path& p) { fs::copy_file(kData / "grsat-hexdump.txt", p); }, 1, {},
         {"no frame found in @: it looks like a text dump"}},
        {"whole frames without any FEND", false, "b-nofend.kss",
         [](const fs::path& p) {
             std::string k = kissFrame(kKissDataCommand, ax25Frame(5)) + kissFrame(kKissDataCommand, ax25Frame(3));
             std::erase(k, '\xc0');
             writeFile(p, k);
         },
         1, {}, {"no frame found in @: it looks like binary data of no telemetry kind"}},
        {"pieces longer than the buffer", false, "b-long.kss", makeLongPieces, 1, {0, 1, 1, 1, 1},
         {"@: 2 frames were skipped: longer than the 513-byte frame buffer"}},
        {"folder given as a KISS file", false, "b-folder.kss", [](const fs::path& p) { fs::create_directory(p); }, 1,
         {}, {"@: could not be read: it is a folder, not a file"}},
        {"missing KISS file", false, "b-missing.kss", {}, 1, {}, {"@: could not be read: No such file or directory"}},
        {"empty text dump", true, "b-empty.txt", [](const fs::path& p) { writeFile(p, ""); }, 0, {}, {}},
        {"KISS file read as a text dump", true, "b-kiss.txt",
         [](const fs::path& p) { fs::copy_file(kData / "grsat-kiss-out.kss", p); }, 1, {},
         {"no frame found in @: it looks like a KISS file"}},
        {"text dump with 10 MB lines", true, "b-longline.txt", makeTenMegabyteLine, 0, {0, 0, 0, 1, 0}, {}},
        {"text dump block that never ends", true, "b-endless.txt", makeEndlessBlock, 0, {0, 0, 0, 1, 0}, {}},
        {"text dump with binary bytes", true, "b-binary.txt", makeBinaryBytes, 0, {1, 0, 0, 0, 1}, {}},
        {"folder given as a text dump", true, "b-folder.txt", [](const fs::path& p) { fs::create_directory(p); }, 1,
         {}, {"@: could not be read: it is a folder, not a file"}},
        {"missing text dump", true, "b-missing.txt", {}, 1, {}, {"@: could not be read: No such file or directory"}},
        // Names of things that are not regular files are refused at once: a
        // FIFO without a writer would wait for ever, /dev/zero never ends.
        {"FIFO without a writer as KISS", false, "b-fifo.kss", makeFifo, 1, {}, {"@: could not be read: it is not a regular file"}},
        {"FIFO without a writer as a text dump", true, "b-fifo.txt", makeFifo, 1, {},
         {"@: could not be read: it is not a regular file"}},
        {"/dev/zero as KISS", false, "b-zero.kss", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 1, {},
         {"@: could not be read: it is not a regular file"}},
        {"/dev/zero as a text dump", true, "b-zero.txt", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 1,
         {}, {"@: could not be read: it is not a regular file"}},
        // 64 GiB of zero bytes, then a FEND: one piece far too long for the buffer.
        {"sparse 64 GiB file as KISS", false, "b-sparse.kss", [](const fs::path& p) { makeSparse(p, "\xc0"); }, 1, {},
         {"@: 1 frame was skipped: longer than the 513-byte frame buffer"}},
        // 64 GiB of zero bytes (one line), then a dump: the dump is read.
        {"sparse 64 GiB file as a text dump", true, "b-sparse.txt",
         [](const fs::path& p) { makeSparse(p, "\n" + textDumpBlock(ax25Frame(5), kDumpWithTime)); }, 0, {0, 0, 1, 0, 0}, {}},
    };
}

TEST(BadInput, DecodeReportsOrReadsByTheRulesAndKeepsEarlierRecords) {
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path good = dir / (c.text ? "a-good.txt" : "a-good.kss");
        fs::copy_file(kData / (c.text ? "grsat-hexdump.txt" : "grsat-kiss-out.kss"), good);
        const fs::path bad = dir / c.fileName;
        if (c.make) c.make(bad);
        std::uintmax_t badSize = 0;
        if (fs::is_regular_file(bad)) badSize = fs::file_size(bad);

        std::vector<std::string> args;
        args.push_back(c.text ? "--text" : "--format=kiss");  // read as the case names, not found by content
        args.push_back("--csv");
        args.push_back(bad.string());  // given in the wrong order: the command sorts
        args.push_back(good.string());
        const RunResult r = runDecode(args);

        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const auto counts = plus(kTwoOfEach, c.added);
        EXPECT_EQ(summaryOf(r), summaryFor(counts)) << r.out;
        for (std::string expected : c.stderrHas) {
            expected.replace(expected.find('@'), 1, bad.string());
            EXPECT_TRUE(contains(r.err, expected)) << "stderr lacks \"" << expected << "\":\n" << r.err;
        }
        if (c.stderrHas.empty()) {
            EXPECT_FALSE(contains(r.err, "could not") || contains(r.err, "skipped")) << r.err;
        }
        if (!c.make) {
            EXPECT_FALSE(fs::exists(bad)) << "reading created the missing file";
        }
        expectGoodRecordsKept(c.text ? orvek::InputKind::TextDump : orvek::InputKind::Kiss, good, bad, counts);
        EXPECT_TRUE(temporaryFiles(dir.path()).empty());
        // Files are read in pieces: memory is that of the store, whatever the file's size.
        EXPECT_LT(r.maxRssKiB, kPeakRssLimitKiB) << badSize << " bytes";
    }
}

// "-" reads standard input on purpose, with the reader that --text chooses;
// there is no file name to put exports beside.
TEST(BadInput, StandardInputIsReadOnPurpose) {
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text dump" : "KISS");
        const fs::path sample = kData / (text ? "grsat-hexdump.txt" : "grsat-kiss-out.kss");
        std::vector<std::string> args{"-"};
        if (text) args.insert(args.begin(), "--text");
        RunResult r = runDecode(args, stdinFrom(sample));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(summaryOf(r), summaryFor(kTwoOfEach));
        args.insert(args.begin(), "--tlm");
        r = runDecode(args, stdinFrom(sample));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "standard input was read last: no file to write the exports beside\n");
    }
}

// Random bytes of a given size (200 MB unless the build says otherwise) read
// as KISS and as a text dump after a good file: no crash, memory that of the
// store, not of the file, the good records kept. As KISS, random bytes hold more frames
// of every type than a history takes and many pieces too long for the buffer.
TEST(BadInput, LargeGarbageFile) {
    TempDir dir;
    const std::uint64_t size = std::uint64_t{ORVEK_BIG_FILE_MB} << 20;
    const fs::path garbage = dir / "b-garbage.bin";
    writeRandomFile(garbage, size, 20261128);
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text dump" : "KISS");
        const fs::path good = dir / (text ? "a-good.txt" : "a-good.kss");
        fs::copy_file(kData / (text ? "grsat-hexdump.txt" : "grsat-kiss-out.kss"), good);
        std::vector<std::string> args{"--csv", good.string(), garbage.string()};
        args.insert(args.begin(), text ? "--text" : "--format=kiss");
        const RunResult r = runDecode(args);

        ASSERT_EQ(r.signal, 0) << r.err;
        EXPECT_LT(r.maxRssKiB, kPeakRssLimitKiB);
        if (text) {
            // No line holds 18 asterisks: the garbage adds nothing, and says so.
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_TRUE(contains(r.err, "no frame found in " + garbage.string())) << r.err;
            EXPECT_EQ(summaryOf(r), summaryFor(kTwoOfEach));
            expectGoodRecordsKept(orvek::InputKind::TextDump, good, garbage, kTwoOfEach);
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(summaryOf(r), summaryFor({1000, 1000, 1000, 1000, 1000}));
            EXPECT_TRUE(contains(r.err, garbage.string() + ": ")) << r.err;
            EXPECT_TRUE(contains(r.err, "skipped: longer than the 513-byte frame buffer")) << r.err;
            for (const orvek::FrameType t : orvek::kAllFrameTypes)
                EXPECT_TRUE(contains(r.err, std::string(" of ") + std::string(orvek::typeHeading(t)) +
                                                " not stored: its history already holds 1000 records"))
                    << r.err;
            expectGoodRecordsKept(orvek::InputKind::Kiss, good, garbage, {1000, 1000, 1000, 1000, 1000});
        }
        fs::remove(good);
    }
}

// A file listed for the open command that vanishes (or turns into a folder)
// before its turn comes: it is reported, the files around it are read.
TEST(BadInput, FileChangesBetweenListingAndReading) {
    struct Change {
        const char* name;
        std::function<void(const fs::path&)> apply;
        const char* reason;
    };
    const std::vector<Change> changes{
        {"removed", [](const fs::path& p) { fs::remove(p); }, "No such file or directory"},
        {"replaced by a folder",
         [](const fs::path& p) {
             fs::remove(p);
             fs::create_directory(p);
         },
         "it is a folder, not a file"},
    };
    for (const auto kind : {orvek::InputKind::Kiss, orvek::InputKind::TextDump}) {
        const char* sample = kind == orvek::InputKind::Kiss ? "grsat-kiss-out.kss" : "grsat-hexdump.txt";
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(sample) + ", " + change.name);
            TempDir dir;
            std::vector<std::string> paths;
            for (const char* name : {"a", "b", "c"}) {
                paths.push_back((dir / name).string());
                fs::copy_file(kData / sample, paths.back());
            }
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::OpenState state(*store);
            orvek::TextFrameLog log;
            orvek::OpenHooks hooks;
            hooks.beforeFile = [&](const std::string& path, int, int) {
                if (path == paths[1]) change.apply(path);
            };
            const orvek::OpenResult result = orvek::runOpenCommand(state, kind, paths, log, hooks);

            ASSERT_EQ(result.files.size(), 3u);
            EXPECT_TRUE(result.files[0].readable);
            EXPECT_FALSE(result.files[1].readable);
            EXPECT_EQ(result.files[1].error, change.reason);
            EXPECT_TRUE(result.files[2].readable);
            EXPECT_EQ(result.summaryLines, summaryFor({4, 4, 4, 4, 4}));
            EXPECT_TRUE(result.lostData());
            EXPECT_EQ(result.problems(), std::vector<std::string>{paths[1] + ": could not be read: " + change.reason});
            EXPECT_EQ(state.inputPath, paths[2]);
        }
    }
}

}  // namespace
