// Inputs found by content, and the same frames read from every form a station
// or SatNOGS gives them in: identical records and CSV exports.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "export/csv_export.h"
#include "input/input_detection.h"
#include "input/kiss_reader.h"
#include "input/open_command.h"
#include "input/received_frames.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The sample data folder the build passes in as ORVEK_TEST_DATA.
const std::string kData = ORVEK_TEST_DATA;

TEST(InputDetection, FilesByContent) {
    test::TempDir dir;
    const std::string dump = test::readFile(kData + "/grsat-hexdump.txt");
    // The hex text of a type byte 3 frame of length 40, used for the CSV-like lines.
    const std::string frame = test::hexText(test::Frame(3, 40).bytes());
    using S = Detection::Status;
    const struct {
        std::string name;
        std::string contents;
        S status;
        InputKind kind;
    } cases[] = {
        {"pass.kss", test::readFile(kData + "/grsat-kiss-out.kss"), S::Found, InputKind::Kiss},
        {"kiss.txt", "\xC0\x09x\xC0", S::Found, InputKind::Kiss},
        {"grsat.txt", dump, S::Found, InputKind::TextDump},
        {"dump-with-times.kss", test::textDumpBlock(test::Frame(3), test::DumpOptions().withTime("2021-01-05 22:28:09")),
         S::Found, InputKind::TextDump},
        {"stars-only", "noise\n" + std::string(18, '*') + "\n", S::Found, InputKind::TextDump},
        {"export.txt", "2021-03-31 23:18:23|" + frame + "\r\n", S::Found, InputKind::SatnogsCsv},
        {"export-bom-blank", "\xEF\xBB\xBF\r\n2021-03-31 23:18:23 |6FB2\r\n", S::Found, InputKind::SatnogsCsv},
        // What most of the first lines are decides, not the first line alone.
        {"export-bad-first", "2021-03-31 25:18:23|6FB2\r\n2021-03-31 23:18:23|6FB2\r\n", S::Found,
         InputKind::SatnogsCsv},
        {"export-leap-day", "2021-02-29 23:18:23|6FB2\n2021-02-28 23:18:23|6FB2\n", S::Found, InputKind::SatnogsCsv},
        {"export-header", "timestamp|frame\n2021-03-31 23:18:23|" + frame + "\n", S::Found, InputKind::SatnogsCsv},
        {"dump-bom.txt", "\xEF\xBB\xBF" + dump, S::Found, InputKind::TextDump},
        {"dump-bracket.txt", "[gr-satellites 5.5] decoding\n" + dump, S::Found, InputKind::TextDump},
        {"dump-csv-like-first", "2021-03-31 23:18:23|note\n" + dump, S::Found, InputKind::TextDump},
        // Binary holding a FEND is KISS wherever its first FEND lies.
        {"one-byte", std::string("\x05\xC0\x00\x11\x22\xC0", 6), S::Found, InputKind::Kiss},
        {"newline-first", std::string("\n\xC0\x00\x11\x22\xC0", 6), S::Found, InputKind::Kiss},
        {"binary-300", std::string(300, '\x01') + std::string("\xC0\x00\x11\xC0", 4), S::Found, InputKind::Kiss},
        {"frame-before-fend", std::string("\x00\x9E\xA4\xAC\x8A\x96\x40\x60\xC0\x00\x11\xC0", 12), S::Found, InputKind::Kiss},
        {"binary-no-fend", std::string("\x00\x01\x02\x03\xFF", 5), S::NotRecognised, InputKind::Kiss},
        // Named as KISS and like nothing else: the KISS reader says what it finds.
        {"words.kss", "nothing here\n", S::Found, InputKind::Kiss},
        {"words.KISS", "nothing here\n", S::Found, InputKind::Kiss},
        {"words.txt", "nothing here\n", S::NotRecognised, InputKind::Kiss},
        {"page1", "  \n[{\"frame\": \"6FB2\"}]", S::Found, InputKind::SatnogsJson},
        {"object.json", "{\"results\": []}", S::Found, InputKind::SatnogsJson},
        {"empty.csv", "", S::Empty, InputKind::Kiss},
        {"README", "# Telemetry\nsome words | and a bar\n", S::NotRecognised, InputKind::Kiss},
        // Files of other formats hold FEND bytes by chance.
        {"picture.png", std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\xC0", 17), S::NotRecognised, InputKind::Kiss},
        {"sound.ogg", std::string("OggS\x00\x02\xC0\x00", 8), S::NotRecognised, InputKind::Kiss},
        {"blanks", " \r\n\t\n", S::NotRecognised, InputKind::Kiss},
        {"offset-0100-only", "0100: 9e a4\n", S::NotRecognised, InputKind::Kiss},
    };
    // Each case is written under its own name and detected by path; the kind is only checked when
    // something was found.
    for (const auto& c : cases) {
        const std::string path = dir.file(c.name);
        test::writeFile(path, c.contents);
        const Detection d = detectInputKind(path);
        EXPECT_EQ(d.status, c.status) << c.name;
        if (c.status == S::Found) {
            EXPECT_EQ(d.kind, c.kind) << c.name;
        }
    }

    fs::create_directory(dir.path() / "station");
    test::writeFile(dir.file("station/waterfall_1_2021-03-31T23-18-23.dat"), "x");
    // A folder holding only a waterfall file is not recognised; adding a data_ file makes it a
    // demoddata folder.
    EXPECT_EQ(detectInputKind(dir.file("station")).status, S::NotRecognised);
    test::writeFile(dir.file("station/data_1_2021-03-31T23-18-23"), "x");
    const Detection folder = detectInputKind(dir.file("station"));
    EXPECT_EQ(folder.status, S::Found);
    EXPECT_EQ(folder.kind, InputKind::SatnogsFolder);
    // A demoddata file on its own (chosen in a file dialog) is known by its name.
    const Detection single = detectInputKind(dir.file("station/data_1_2021-03-31T23-18-23"));
    EXPECT_EQ(single.status, S::Found);
    EXPECT_EQ(single.kind, InputKind::SatnogsFolder);
    // A raw frame holding a FEND by chance is still a demoddata file.
    test::writeFile(dir.file("station/data_3_2021-03-31T23-18-23"), std::string("\x9E\xA4\xC0\x00\x11", 5));
    // By its name, the data_ file stays a demoddata file despite the FEND its raw bytes hold.
    EXPECT_EQ(detectInputKind(dir.file("station/data_3_2021-03-31T23-18-23")).kind, InputKind::SatnogsFolder);
    test::writeFile(dir.file("station/data_2_2021-03-31T23-18-23"), "[\"json\"]");
    // A data_ file holding JSON is read as a SatNOGS JSON file instead.
    EXPECT_EQ(detectInputKind(dir.file("station/data_2_2021-03-31T23-18-23")).kind, InputKind::SatnogsJson);
    const Detection missing = detectInputKind(dir.file("no-such-file"));
    EXPECT_EQ(missing.status, S::Unreadable);
    // A path that cannot be opened gives Unreadable with a reason.
    EXPECT_FALSE(missing.error.empty());
}

TEST(InputDetection, UnrecognisedAndEmptyFilesInAnOpenCommand) {
    test::TempDir dir;
    const std::string notes = dir.file("notes.txt"), empty = dir.file("empty.kss"), good = dir.file("good.kss");
    test::writeFile(notes, "shopping list\n");
    test::writeFile(empty, "");
    test::writeFile(good, test::kissFile({test::kissDataPiece(test::Frame(3))}));
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    NullFrameLog log;
    // Three files of different standing are opened together with the kind left to detection.
    const OpenResult r = runOpenCommand(state, InputKind::Auto, sortedPaths({notes, empty, good}), log);
    // The good file's one frame of type byte 3 gives one type 1 record.
    EXPECT_EQ(store->count(FrameType::General), 1);
    EXPECT_TRUE(r.lostData());  // the unrecognised file was not read
    // An empty file says nothing, as an empty KISS file never did.
    EXPECT_EQ(r.problems(), (std::vector<std::string>{notes + ": not a recognised telemetry file: skipped"}));
    // Every path gets a file entry, including the skipped and the empty one.
    ASSERT_EQ(r.files.size(), 3u);
    EXPECT_FALSE(r.files[0].lostData());
}

// What an open command gives, to compare two reads of the same file.
struct ReadResult {
    // The summary lines, the problems, the frame log text and the CSV text of each type. The
    // defaulted == compares them all, so two reads agree only if all four match.
    std::vector<std::string> summary, problems;
    std::string log;
    std::vector<std::string> csv;
    bool operator==(const ReadResult&) const = default;
};

// Reads the one path into a fresh store, with a text frame log, as the given kind.
ReadResult readAs(InputKind kind, const std::string& path) {
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    TextFrameLog log;
    const OpenResult r = runOpenCommand(state, kind, {path}, log);
    ReadResult out{r.summaryLines, r.problems(), log.text, {}};
    // A comma is the decimal mark in every CSV text collected.
    for (const FrameType type : kAllFrameTypes) out.csv.push_back(test::csvText(*store, type, catalogueNames(), ","));
    return out;
}

// A file that starts otherwise than its kind usually does is still read by
// content exactly as when its kind is named.
TEST(InputDetection, OddBeginningsReadAsWhenTheKindIsNamed) {
    test::TempDir dir;
    const std::string kiss = test::readFile(kData + "/grsat-kiss-out.kss");
    const std::string dump = test::readFile(kData + "/grsat-hexdump.txt");
    const std::string hex = test::hexText(test::Frame(3, 40).fillFields(2).bytes());
    const std::string csvLines = "2021-03-31 23:18:53|" + hex + "\n2021-03-31 23:10:23|" + hex + "\n";
    const struct {
        const char* name;
        std::string contents;
        InputKind kind;
    } cases[] = {
        {"cut-at-front.kss", kiss.substr(kiss.size() / 3), InputKind::Kiss},
        {"garbage-first.bin", "abc" + kiss, InputKind::Kiss},
        {"newline-first.bin", "\n" + kiss, InputKind::Kiss},
        {"header.csv", "timestamp|frame\n" + csvLines, InputKind::SatnogsCsv},
        {"leap-day.csv", "2021-02-29 23:18:23|" + hex + "\n" + csvLines, InputKind::SatnogsCsv},
        {"bracket.txt", "[decoder] started\n" + dump, InputKind::TextDump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        test::writeFile(path, c.contents);
        const ReadResult named = readAs(c.kind, path);
        // The named read must find at least one record, or the comparison below would prove
        // nothing.
        EXPECT_NE(named.summary, (std::vector<std::string>{"type 1: 0", "type 2: 0", "type 3: 0", "type 4: 0",
                                                           "type 5: 0", "type 6: 0", "type 7: 0"}));
        // Detection by content must give the same summary, problems, log and CSV as naming the
        // kind.
        EXPECT_EQ(readAs(InputKind::Auto, path), named);
    }
}

// Writes contents to path and reads it alone as kind into the state's store.
OpenResult openWritten(const std::string& path, std::string_view contents, InputKind kind, OpenState& state) {
    // The file is written and then read with a log that keeps nothing.
    test::writeFile(path, contents);
    NullFrameLog log;
    return runOpenCommand(state, kind, {path}, log);
}

// A non-empty input that gives no frame is said, with what it looks like,
// and counts as data not read; an empty one stays silent.
TEST(InputDetection, AReaderThatFindsNothingSaysSo) {
    test::TempDir dir;
    const std::string kiss = test::readFile(kData + "/grsat-kiss-out.kss");
    const std::string dump = test::readFile(kData + "/grsat-hexdump.txt");
    const struct {
        const char* name;
        std::string contents;
        InputKind kind;
        // What the message must say the file looks like.
        std::string looksLike;  // empty: nothing to say
    } cases[] = {
        {"pass.txt", dump, InputKind::Kiss, "a text dump"},
        {"pass.kss", kiss, InputKind::TextDump, "a KISS file"},
        {"README.md", "# Notes\nNothing to decode.\n", InputKind::Kiss, "text of no telemetry kind"},
        {"page.json", "[{\"frame\": \"6FB2\"}]", InputKind::TextDump, "a SatNOGS API file (JSON)"},
        {"words.kss", "nothing here\n", InputKind::Auto, "text of no telemetry kind"},
        {"times-only.kss", test::kissFile({test::kissTimeText("2021-01-01 00:00:00")}), InputKind::Auto, "a KISS file"},
        {"empty.kss", "", InputKind::Kiss, ""},
        {"empty.txt", "", InputKind::TextDump, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        const OpenResult r = openWritten(path, c.contents, c.kind, state);
        // An empty file gives no problem and no lost data.
        if (c.looksLike.empty()) {
            EXPECT_TRUE(r.problems().empty());
            EXPECT_FALSE(r.lostData());
            continue;
        }
        // The message joins the path and the kind the file looks like.
        EXPECT_EQ(r.problems(), (std::vector<std::string>{"no frame found in " + path + ": it looks like " + c.looksLike}));
        EXPECT_TRUE(r.lostData());
    }
}

// The KISS escapes are undone by one rule, one pass from the left, whether
// the frame comes in a KISS file or as a KISS-framed block of a text dump.
// The dump keeps the command byte before the frame (index 1), so its bytes
// sit one index higher; they are the same bytes.
TEST(SameFrames, EscapedBytesAreTheSameFromKissFilesAndKissFramedDumps) {
    test::TempDir dir;
    const struct {
        const char* what;
        Bytes data;  // at index 30 of a type 3 frame
    } cases[] = {
        {"DB DC", {0xDB, 0xDC}},
        {"DB DD", {0xDB, 0xDD}},
        {"C0", {0xC0}},
        {"DB DB DC DC", {0xDB, 0xDB, 0xDC, 0xDC}},
        {"C0 DB at the end", {0x11, 0xC0, 0xDB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A type byte 3 frame of length 40 with the case bytes at index 30.
        test::Frame frame(3, 40);
        frame.set(30, c.data);
        // For the last case the bytes are also written just past the current end, so the frame
        // ends in them.
        if (std::string(c.what) == "C0 DB at the end") frame.set(frame.length() + 1, c.data);
        const std::string kissPath = dir.file("frame.kss"), dumpPath = dir.file("frame.txt");
        test::writeFile(kissPath, test::kissFile({test::kissDataPiece(frame)}));
        // The dump block is framed by hand: FEND, the command byte 0x00, the escaped frame and a
        // closing FEND.
        Bytes framed{0xC0, 0x00};
        const std::string escaped = test::kissEscape(frame.bytes());
        framed.insert(framed.end(), escaped.begin(), escaped.end());
        framed.push_back(0xC0);
        test::writeFile(dumpPath, test::textDumpBlock(framed));

        auto fromKiss = std::make_unique<TelemetryStore>(), fromDump = std::make_unique<TelemetryStore>();
        FrameDecoder kissDecoder(*fromKiss);
        OpenState dumpState(*fromDump);
        NullFrameLog log;
        readKissFile(kissDecoder, kissPath, log);
        runOpenCommand(dumpState, InputKind::TextDump, {dumpPath}, log);
        const FrameBuffer& kissBuffer = kissDecoder.buffer();
        const FrameBuffer& dumpBuffer = dumpState.decoder.buffer();
        // The KISS reader drops the command byte, while the dump keeps it, one byte longer.
        ASSERT_EQ(kissBuffer.count, frame.length());
        ASSERT_EQ(dumpBuffer.count, frame.length() + 1);
        EXPECT_EQ(dumpBuffer.bytes[1], 0x00);
        // The buffers are indexed from 1. Frame byte i sits at index i from the KISS file and at
        // index i + 1 from the dump.
        for (int i = 1; i <= frame.length(); ++i) {
            ASSERT_EQ(kissBuffer.bytes[static_cast<std::size_t>(i)], frame.at(i)) << i;
            ASSERT_EQ(dumpBuffer.bytes[static_cast<std::size_t>(i + 1)], frame.at(i)) << i;
        }
    }
}

// Frames of another form than the satellite's AX.25 UI frames are decoded
// all the same and counted, whatever input they come in.
TEST(SameFrames, FramesOfAnotherFormAreCountedInEveryInput) {
    test::TempDir dir;
    const test::Frame good = test::Frame(3, 40).fillFields(1);
    test::Frame other = test::Frame(3, 40).fillFields(2);
    // Index 15 gets a value that is not the control byte of a UI frame.
    other.set(15, {0x13});  // not a UI frame's control byte
    const std::string hexGood = test::hexText(good.bytes()), hexOther = test::hexText(other.bytes());
    const struct {
        const char* name;
        std::string contents;
    } cases[] = {
        {"pass.kss", test::kissFile({test::kissDataPiece(good), test::kissDataPiece(other)})},
        {"pass.txt", test::textDumpBlock(good) + test::textDumpBlock(other)},
        {"export.csv", "2021-03-31 23:18:53|" + hexGood + "\n2021-03-31 23:10:23|" + hexOther + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        const OpenResult r = openWritten(dir.file(c.name), c.contents, InputKind::Auto, state);
        ASSERT_EQ(r.files.size(), 1u);
        // Both frames count as data frames and one of them as not a UI frame.
        EXPECT_EQ(r.files[0].dataFrames, 2);
        EXPECT_EQ(r.files[0].notUiFrames, 1);
        int records = 0;
        for (const FrameType type : kAllFrameTypes) records += store->count(type);
        // The frame of the other form still yields a record.
        EXPECT_EQ(records, 2);  // decoded all the same
    }
}

// The frames of the real KISS sample as the frame log shows them (the bytes
// after the command byte), each given its own receive time.
struct TimedFrame {
    // The receive time given to the frame, in the same text form as the record times.
    std::string time;
    Bytes bytes;
};

// Reads the real KISS sample once to get its frames back from the frame log text.
std::vector<TimedFrame> sampleFrames() {
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    FrameDecoder& decoder = state.decoder;
    TextFrameLog log;
    readKissFile(decoder, kData + "/grsat-kiss-out.kss", log);
    std::vector<TimedFrame> frames;
    const std::int64_t start = parseUtcTime("2026-11-28 14:05:00")->seconds;
    for (const std::string& line : test::frameLogLines(log.text)) {
        // The hex bytes are the last word of each log line.
        const std::string hex = line.substr(line.rfind(' ') + 1);
        Bytes bytes;
        // appendHexBytes gives a value only on failure, so none is expected.
        EXPECT_FALSE(appendHexBytes(hex, bytes).has_value()) << hex;
        // Frames get times 75 seconds apart, counted from one fixed start.
        frames.push_back({formatUtcTime(start + 75 * static_cast<std::int64_t>(frames.size())), bytes});
    }
    return frames;
}

TEST(SameFrames, EveryFormGivesTheSameRecordsAndExports) {
    const std::vector<TimedFrame> frames = sampleFrames();
    ASSERT_EQ(frames.size(), 10u);
    test::TempDir dir;

    std::vector<std::string> kissPieces;
    std::string dump, csv, json = "[";
    for (const TimedFrame& f : frames) {
        // Index 0 holds the command byte 0x00; the frame bytes follow from index 1.
        Bytes piece(f.bytes.size() + 1, 0x00);  // the command byte, then the frame
        std::copy(f.bytes.begin(), f.bytes.end(), piece.begin() + 1);
        // Each frame is preceded by a piece carrying its receive time.
        kissPieces.push_back(test::kissTimeText(f.time));
        kissPieces.push_back(test::kissEscape(piece));
        dump += test::textDumpBlock(f.bytes, test::DumpOptions().withTime(f.time));
    }
    // The SatNOGS forms newest first, each frame also heard by a second
    // station a few seconds later.
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        std::string later = f->time;
        // Index 18 is the last seconds digit. The times step 75 seconds from a whole minute, so
        // that digit is 0 or 5, and adding 3 gives 3 or 8.
        later[18] = static_cast<char>(later[18] + 3);
        const std::string hex = test::hexText(f->bytes);
        // The later copy comes first in each pair and its frame is the same, so each pair makes
        // one duplicate.
        csv += later + "|" + hex + "\r\n" + f->time + "|" + hex + "\r\n";
        std::string iso = f->time;
        // The JSON timestamps use 'T' between date and time and end in 'Z'.
        iso[10] = 'T';
        // A comma goes before every object but the first; the text is longer than "[" only once an
        // object has been added.
        json += std::string(json.size() > 1 ? "," : "") + "\n{\"frame\": \"" + hex + "\", \"timestamp\": \"" + iso +
                "Z\", \"observer\": \"KB9JHU-EM69uf\"}";
    }
    json += "\n]\n";
    fs::create_directory(dir.path() / "demoddata");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string name = frames[i].time;
        // Index 10 is the space between date and time; 13 and 16 are the colons, replaced by '-'
        // in the file name.
        name[10] = 'T';
        name[13] = '-';
        name[16] = '-';
        // Each demoddata file holds the raw frame bytes, without a command byte.
        test::writeFile(dir.file("demoddata/data_" + std::to_string(4000000 + i) + "_" + name),
                        std::string(frames[i].bytes.begin(), frames[i].bytes.end()));
    }
    const std::string kiss = dir.file("pass.kss"), text = dir.file("pass.txt"), csvPath = dir.file("export.csv"),
                      jsonPath = dir.file("page.json");
    test::writeFile(kiss, test::kissFile(kissPieces));
    test::writeFile(text, dump);
    test::writeFile(csvPath, csv);
    test::writeFile(jsonPath, json);

    struct Read {
        std::string name;
        InputKind kind;
        std::string path;
        // Only the CSV, heard twice per frame, has ten duplicates to drop.
        int duplicates;
    };
    const std::vector<Read> reads = {
        {"KISS", InputKind::Kiss, kiss, 0},
        {"text dump", InputKind::TextDump, text, 0},
        {"SatNOGS CSV", InputKind::SatnogsCsv, csvPath, 10},
        {"SatNOGS JSON", InputKind::SatnogsJson, jsonPath, 0},
        {"demoddata folder", InputKind::SatnogsFolder, dir.file("demoddata"), 0},
        {"KISS, found", InputKind::Auto, kiss, 0},
        {"text dump, found", InputKind::Auto, text, 0},
        {"SatNOGS CSV, found", InputKind::Auto, csvPath, 10},
        {"SatNOGS JSON, found", InputKind::Auto, jsonPath, 0},
        {"demoddata folder, found", InputKind::Auto, dir.file("demoddata"), 0},
    };
    const auto names = catalogueNames();
    auto reference = std::make_unique<TelemetryStore>();
    OpenState referenceState(*reference);
    NullFrameLog log;
    // The KISS read is the reference every other read is compared with.
    const OpenResult first = runOpenCommand(referenceState, InputKind::Kiss, {kiss}, log);
    ASSERT_EQ(first.summaryLines, (std::vector<std::string>{"type 1: 2", "type 2: 2", "type 3: 2", "type 4: 2",
                                                            "type 5: 2", "type 6: 0", "type 7: 0"}));
    TextFrameLog dumpLog;
    auto dumpStore = std::make_unique<TelemetryStore>();
    OpenState dumpStoreState(*dumpStore);
    // The text dump's log is what the SatNOGS reads must log.
    runOpenCommand(dumpStoreState, InputKind::TextDump, {text}, dumpLog);
    for (const Read& r : reads) {
        for (const bool logged : {false, true}) {
            SCOPED_TRACE(r.name + (logged ? ", with a frame log" : ""));
            auto store = std::make_unique<TelemetryStore>();
            OpenState state(*store);
            TextFrameLog frameLog;
            const OpenResult result =
                runOpenCommand(state, r.kind, {r.path}, logged ? static_cast<FrameLog&>(frameLog) : log);
            ASSERT_EQ(result.files.size(), 1u);
            EXPECT_FALSE(result.lostData());
            EXPECT_EQ(result.files[0].dataFrames, 10);
            // The CSV's second hearings are dropped, yet the times below must still match the KISS
            // file's times.
            EXPECT_EQ(result.files[0].duplicatesDropped, r.duplicates);
            EXPECT_EQ(result.summaryLines, first.summaryLines);
            for (const FrameType type : kAllFrameTypes) {
                for (int n = 1; n <= 2; ++n) {
                    const TelemetryRecord& a = reference->record(type, n);
                    const TelemetryRecord& b = store->record(type, n);
                    EXPECT_EQ(b.link, a.link);
                    EXPECT_EQ(b.timestamp, a.timestamp) << "type " << typeNumber(type) << " record " << n;
                    EXPECT_EQ(b.values, a.values) << "type " << typeNumber(type) << " record " << n;
                }
                EXPECT_EQ(test::csvText(*store, type, names, ","), test::csvText(*reference, type, names, ",")) << "type " << typeNumber(type);
            }
            // SatNOGS frames are logged as the dumps of the same frames are.
            if (logged && r.kind != InputKind::Kiss && r.path != kiss) {
                EXPECT_EQ(frameLog.text, dumpLog.text);
            }
        }
    }
    // The demoddata files chosen one by one, as in a file dialog.
    std::vector<std::string> singles;
    // Directory order is not fixed, so the paths are sorted before the open command.
    for (const auto& entry : fs::directory_iterator(dir.path() / "demoddata")) singles.push_back(entry.path().string());
    auto chosen = std::make_unique<TelemetryStore>();
    OpenState chosenState(*chosen);
    const OpenResult one = runOpenCommand(chosenState, InputKind::Auto, sortedPaths(singles), log);
    EXPECT_FALSE(one.lostData());
    EXPECT_EQ(one.summaryLines, first.summaryLines);
    for (const FrameType type : kAllFrameTypes)
        EXPECT_EQ(test::csvText(*chosen, type, names, ","), test::csvText(*reference, type, names, ",")) << "type " << typeNumber(type);

    // The records carry the receive times given to their frames (the type
    // byte sits at index 18, the 18th byte after the command byte).
    std::vector<std::string> generalTimes;
    // The frames hold no command byte, so the byte at index 18 counting from the command byte is
    // at(17).
    for (const TimedFrame& f : frames)
        if (f.bytes.at(17) == typeByteOf(FrameType::General)) generalTimes.push_back(f.time);
    // Type 1 records keep, in order, the times of the frames of that type.
    EXPECT_EQ(generalTimes, (std::vector<std::string>{reference->record(FrameType::General, 1).timestamp.str(), reference->record(FrameType::General, 2).timestamp.str()}));
}

TEST(SameFrames, FoundByContentReadsTheRealSamplesAsBefore) {
    for (const auto& [name, kind] : {std::pair{"grsat-kiss-out.kss", InputKind::Kiss},
                                     std::pair{"grsat-hexdump.txt", InputKind::TextDump}}) {
        SCOPED_TRACE(name);
        auto a = std::make_unique<TelemetryStore>(), b = std::make_unique<TelemetryStore>();
        OpenState aState(*a), bState(*b);
        TextFrameLog logA, logB;
        // The same sample is read once as its named kind and once by detection; the log, summary,
        // problems and CSV must all match.
        const OpenResult ra = runOpenCommand(aState, kind, {kData + "/" + name}, logA);
        const OpenResult rb = runOpenCommand(bState, InputKind::Auto, {kData + "/" + name}, logB);
        EXPECT_EQ(logB.text, logA.text);
        EXPECT_EQ(rb.summaryLines, ra.summaryLines);
        EXPECT_EQ(rb.problems(), ra.problems());
        for (const FrameType type : kAllFrameTypes)
            EXPECT_EQ(test::csvText(*b, type, catalogueNames(), ","), test::csvText(*a, type, catalogueNames(), ","));
    }
}

}  // namespace
}  // namespace orvek
