// The SatNOGS readers (DB export CSV, API JSON, demoddata folders) over small
// files written into temporary folders: frames oldest first, duplicates
// counted once, unreadable lines and records reported by number and skipped.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/open_command.h"
#include "input/received_frames.h"
#include "input/satnogs_reader.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Frame;
using test::hexText;

// A General frame told apart by its first field byte (slot 39).
Frame general(int tag) { return Frame(3, 40).set(20, {static_cast<std::uint8_t>(tag)}); }
// Hex text of a General frame's bytes, the form both the CSV export and the API JSON carry; the
// frame gives 80 digits, which is why one extra digit makes the 81 in the odd-length notes.
std::string hexOf(int tag) { return hexText(general(tag).bytes()); }
// Lower-cases each byte through unsigned char, as std::tolower needs for bytes above 127; the
// readers must take lower-case hex as they take upper case.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// What one case must give. Cases fill it by position, so the braces read tags, times, skip notes,
// duplicates, notes and cut short, and the last three may be left out. tags[i] and times[i] belong
// to the same store record, number i + 1.
struct Expected {
    std::vector<int> tags;            // the General records in store order
    std::vector<std::string> times;   // their receive timestamps
    std::vector<std::string> skipped; // the outcome's skip notes
    int duplicates = 0;
    std::vector<std::string> notes = {};
    bool cutShort = false;
};

// One input text with its name, and what it must give both when written to a file and when read
// from memory.
struct Case {
    std::string name;
    std::string text;
    Expected expected;
};

// Checks one reading against the case: first the General records in order, then the outcome's
// counts and notes. The same check runs on the file reading and on the memory reading, so the two
// must agree on every field compared here.
void check(const Case& c, const FileOutcome& outcome, const TelemetryStore& store) {
    SCOPED_TRACE(c.name);
    const Expected& e = c.expected;
    ASSERT_TRUE(outcome.readable) << outcome.error;
    // Asserted, not just expected, because the loop below asks the store for records 1 to
    // tags.size() and must not go past its count.
    ASSERT_EQ(store.count(FrameType::General), static_cast<int>(e.tags.size()));
    EXPECT_EQ(outcome.dataFrames, static_cast<int>(e.tags.size()));
    for (std::size_t i = 0; i < e.tags.size(); ++i) {
        const TelemetryRecord& r = store.record(FrameType::General, static_cast<int>(i + 1));
        EXPECT_EQ(r.values[39], e.tags[i]) << "record " << i + 1;
        EXPECT_EQ(r.timestamp, e.times[i]) << "record " << i + 1;
        // Every case builds its frames with general(), so every record must carry this one link
        // text.
        EXPECT_EQ(r.link, "DST    -> SRC   ");
    }
    EXPECT_EQ(outcome.skipNotes, e.skipped);
    // The skip count must match the notes one for one: each skipped line or record leaves exactly
    // one note.
    EXPECT_EQ(outcome.skippedEntries, static_cast<int>(e.skipped.size()));
    EXPECT_EQ(outcome.duplicatesDropped, e.duplicates);
    EXPECT_EQ(outcome.notes, e.notes);
    // A reader that stops early keeps the unread text in unreadRest; printing it shows where it
    // stopped.
    EXPECT_EQ(!outcome.unreadRest.empty(), e.cutShort) << outcome.unreadRest;
    // Skipped lines and records are lost data; dropped duplicates are not.
    EXPECT_EQ(outcome.lostData(), !e.skipped.empty() || e.cutShort);
}

// Three receive times in rising order, kT2 37 s after kT1 and kT3 on the next day; the expected
// times are these same texts, as formatUtcTime writes them back.
const std::string kT1 = "2021-03-31 23:18:23";
const std::string kT2 = "2021-03-31 23:19:00";
const std::string kT3 = "2021-04-01 00:00:05";

// Each CSV line is time|hex, newest first as in the export. The store must end up oldest first
// whatever the file order, and a bad line costs only itself, noted with its line number counted
// from 1.
TEST(SatnogsCsv, LinesOfTheDbExport) {
    const std::string a = hexOf(1), b = hexOf(2), c = hexOf(3);
    // In the duplicates case, sorted by time, the lines hold b and a at kT1, then a again at kT1,
    // 23:18:53, 23:19:23 and 23:19:24. The three copies from 0 to 60 s after the first kept a are
    // dropped. The 23:19:24 copy is kept although it is only 1 s after a dropped one, so the
    // window runs from the kept copy. In the not hex case 'G' replaces the seventh digit of the
    // second line's frame.
    const std::vector<Case> cases = {
        {"valid, newest first", kT2 + "|" + b + "\n" + kT1 + "|" + a + "\n", {{1, 2}, {kT1, kT2}, {}}},
        {"CRLF", kT2 + "|" + b + "\r\n" + kT1 + "|" + a + "\r\n", {{1, 2}, {kT1, kT2}, {}}},
        {"mixed line ends, no final one",
         kT3 + "|" + c + "\r" + kT2 + "|" + b + "\n" + kT1 + "|" + a,
         {{1, 2, 3}, {kT1, kT2, kT3}, {}}},
        {"lower case", kT1 + "|" + lower(a) + "\r\n", {{1}, {kT1}, {}}},
        {"hex with spaces and blanks around", "  " + kT1 + " | " + a.substr(0, 10) + " " + a.substr(10) + "  \r\n\r\n",
         {{1}, {kT1}, {}}},
        {"odd length", kT2 + "|" + b + "A\r\n" + kT1 + "|" + a + "\r\n",
         {{1}, {kT1}, {"line 1 skipped: odd number of hex digits (81)"}}},
        {"not hex", kT2 + "|" + b + "\r\n" + kT1 + "|" + a.substr(0, 6) + "G" + a.substr(7) + "\r\n",
         {{2}, {kT2}, {"line 2 skipped: not hex: 'G'"}}},
        {"bad times",
         "2021-02-29 10:00:00|" + a + "\r\n2021-03-31 24:00:00|" + a + "\r\n31.03.2021 10:00|" + a + "\r\n" + kT2 +
             "|" + b + "\r\n",
         {{2},
          {kT2},
          {"line 1 skipped: bad time \"2021-02-29 10:00:00\"", "line 2 skipped: bad time \"2021-03-31 24:00:00\"",
           "line 3 skipped: bad time \"31.03.2021 10:00\""}}},
        {"no frame, no bar", kT1 + "|\r\n" + "garbage\r\n" + kT2 + "|" + b + "\r\n",
         {{2}, {kT2}, {"line 1 skipped: no frame bytes", "line 2 skipped: no \"time|frame\": \"garbage\""}}},
        {"unordered", kT2 + "|" + b + "\n" + kT3 + "|" + c + "\n" + kT1 + "|" + a + "\n",
         {{1, 2, 3}, {kT1, kT2, kT3}, {}}},
        {"same second keeps the file's order", kT1 + "|" + b + "\n" + kT1 + "|" + a + "\n",
         {{2, 1}, {kT1, kT1}, {}}},
        // Three stations heard frame 1; the last one 60 s after the first still
        // counts as the same frame, 61 s after it is a new one.
        {"duplicates",
         "2021-03-31 23:19:24|" + a + "\n2021-03-31 23:19:23|" + a + "\n" + kT1 + "|" + b + "\n" + kT1 + "|" + a +
             "\n2021-03-31 23:18:53|" + a + "\n" + kT1 + "|" + a + "\n",
         {{2, 1, 1}, {kT1, kT1, "2021-03-31 23:19:24"}, {}, 3}},
        {"empty export", "", {{}, {}, {}, 0, {"holds no frames"}}},
        {"blank lines only", "\r\n\r\n  \n", {{}, {}, {}, 0, {"holds no frames"}}},
    };
    // Each case gets a fresh folder and store, so no records or counts carry over from the case
    // before.
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("export.csv");
        test::writeFile(path, c.text);
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        // The decoder is the open state's, bound to the store the state was built over; check()
        // then reads that store.
        FrameDecoder& decoder = state.decoder;
        // Frame log lines are thrown away; only the outcome and the store are checked.
        NullFrameLog log;
        check(c, readSatnogsCsv(decoder, path, log), *store);
        // The same text from memory (standard input) reads the same.
        auto again = std::make_unique<TelemetryStore>();
        // A decoder built straight over a second store, with no OpenState around it, takes the
        // memory reading.
        FrameDecoder againDecoder(*again);
        FileOutcome outcome;
        // The text reader fills an outcome given to it rather than returning one; its path is
        // never compared by check().
        readSatnogsCsvText(againDecoder, c.text, log, outcome);
        check(c, outcome, *again);
    }
}

TEST(SatnogsCsv, LongLinesAndLinesAcrossReadPieces) {
    test::TempDir dir;
    const std::string path = dir.file("export.csv");
    // 5000 lines of about 100 characters cross the reader's 1 MiB pieces at
    // every position of a line, CR LF split included; one over-long line is
    // skipped without keeping it.
    std::string text;
    // The lines run one second apart from base, oldest first, so record 2 must carry base itself
    // as its time.
    const std::int64_t base = parseUtcTime("2021-04-01 01:00:00")->seconds;
    for (int i = 0; i < 5000; ++i) {
        // Tags cycle through 0 to 199, staying inside a byte. Equal tags come 200 s apart, beyond
        // the 60 s window, so no frame counts as a duplicate.
        text += formatUtcTime(base + i) + "|" + hexOf(i % 200) + "\r\n";
        if (i == 2500) text += kT1 + "|" + std::string(kMaxCsvLine + 10, 'A') + "\r\n";
    }
    while (text.size() < (1u << 20) * 2 + 77) text += "\r\n";
    // The last line has no line end and the oldest time, since kT1 is before base, so it must
    // still be read and becomes record 1.
    text += kT1 + "|" + hexOf(7);
    test::writeFile(path, text);
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    FrameDecoder& decoder = state.decoder;
    NullFrameLog log;
    const FileOutcome outcome = readSatnogsCsv(decoder, path, log);
    EXPECT_EQ(outcome.skipNotes, (std::vector<std::string>{"line 2502 skipped: longer than 65536 characters"}));
    // 5001 frames, of which the history keeps the first 1000; all are counted.
    EXPECT_EQ(outcome.dataFrames, 5001);
    EXPECT_EQ(outcome.duplicatesDropped, 0);
    EXPECT_EQ(store->count(FrameType::General), 1000);
    // 4001 is the 5001 frames less the 1000 stored.
    EXPECT_EQ(outcome.notStored[0], 4001);
    EXPECT_EQ(store->record(FrameType::General, 1).values[39], 7);  // the oldest frame: the last line
    // Record 2 is the first line of the file (i = 0), tag 0 at base.
    EXPECT_EQ(store->record(FrameType::General, 2).values[39], 0);
    EXPECT_EQ(store->record(FrameType::General, 2).timestamp, "2021-04-01 01:00:00");
}

// The API JSON is an array of objects. Only the "frame" and "timestamp" texts are read, and each
// skip note counts the array's elements from 1, including those that are not objects. Text the
// parser cannot go on from ends the file as cut short, and the records before it are kept.
TEST(SatnogsJson, RecordsOfTheApi) {
    const std::string a = hexOf(1), b = hexOf(2), c = hexOf(3);
    // A record shaped as the API gives it; the other keys are filler that the reader passes over.
    const auto rec = [](const std::string& frame, const std::string& time) {
        return R"({"sat_id": "XXXX-0000", "norad_cat_id": 99999, "transmitter": "", "app_source": "network",
                  "decoded": "", "frame": ")" + frame + R"(", "observer": "KB9JHU-EM69uf", "timestamp": ")" + time +
               R"("})";
    };
    // ISO forms of kT1 to kT3, so the expected times can be written with the kT constants.
    const std::string t1 = "2021-03-31T23:18:23Z", t2 = "2021-03-31T23:19:00Z", t3 = "2021-04-01T00:00:05Z";
    // Zones: 01:18:23.517+02:00 gives 23:18:23 UTC with the fraction dropped, 19:00:05-0500 gives
    // 00:00:05 on the next day, and a time without a zone is read as UTC.
    // 1970-01-01T00:00:00+01:00 sorts first as 1969-12-31 23:00:00. 9999-12-31T23:30:00-01:00 is
    // 00:30 in the year 10000, so it is skipped. kMaxJsonDepth brackets inside the array and an
    // object make kMaxJsonDepth + 2 levels, which stops the file. kMaxJsonDepth - 2 brackets reach
    // the limit exactly and cost only that record.
    const std::vector<Case> cases = {
        {"valid, newest first", "[" + rec(b, t2) + ",\n" + rec(a, t1) + "]\n", {{1, 2}, {kT1, kT2}, {}}},
        {"CRLF and lower case", "[\r\n" + rec(lower(b), t2) + ",\r\n" + rec(lower(a), t1) + "\r\n]\r\n",
         {{1, 2}, {kT1, kT2}, {}}},
        {"zones and fractions",
         "[" + rec(a, "2021-04-01T01:18:23.517+02:00") + "," + rec(b, "2021-03-31T23:19:00") + "," +
             rec(c, "2021-03-31T19:00:05-0500") + "]",
         {{1, 2, 3}, {kT1, kT2, kT3}, {}}},
        {"odd length, not hex, bad time",
         "[" + rec(a + "0", t1) + "," + rec("ZZ" + b, t2) + "," + rec(c, "2021-04-01 25:00:05") + "," + rec(c, t3) +
             "]",
         {{3},
          {kT3},
          {"record 1 skipped: odd number of hex digits (81)", "record 2 skipped: not hex: 'Z'",
           "record 3 skipped: bad time \"2021-04-01 25:00:05\""}}},
        {"records that are not telemetry records",
         "[1, [2], {\"frame\": \"" + a + "\"}, {\"timestamp\": \"" + t1 + "\", \"frame\": 5}, " + rec(b, t2) + "]",
         {{2},
          {kT2},
          {"record 1 skipped: not an object", "record 2 skipped: not an object",
           "record 3 skipped: no \"timestamp\" text", "record 4 skipped: no \"frame\" text"}}},
        {"unordered", "[" + rec(b, t2) + "," + rec(c, t3) + "," + rec(a, t1) + "]", {{1, 2, 3}, {kT1, kT2, kT3}, {}}},
        {"duplicates", "[" + rec(a, "2021-03-31T23:18:50Z") + "," + rec(b, t1) + "," + rec(a, t1) + "]",
         {{2, 1}, {kT1, kT1}, {}, 1}},
        {"cut in the middle", "[" + rec(b, t2) + ",\n" + rec(a, t1) + ",\n" + rec(c, t3).substr(0, 60),
         {{1, 2}, {kT1, kT2}, {}, 0, {}, true}},
        {"not an array", rec(a, t1), {{}, {}, {}, 0, {}, true}},
        // A number beyond a double stops the parser as a syntax error does.
        {"number too large", "[" + rec(a, t1) + ", {\"frame\": \"" + b + "\", \"timestamp\": \"" + t2 +
                                 "\", \"norad_cat_id\": 91E0620}]",
         {{1}, {kT1}, {}, 0, {}, true}},
        {"not JSON", "[frames]", {{}, {}, {}, 0, {}, true}},
        // A leap second keeps its 60 and comes between 23:59:59 and midnight;
        // times before 1970 are times too; one past 9999 (UTC) is skipped.
        {"leap second, before 1970, past 9999",
         "[" + rec(c, "2017-01-01T00:00:00Z") + "," + rec(b, "2017-01-01T00:59:60+01:00") + "," +
             rec(a, "2016-12-31T23:59:59Z") + "," + rec(a, "9999-12-31T23:30:00-01:00") + "," +
             rec(b, "1969-12-31T23:59:59Z") + "," + rec(c, "1970-01-01T00:00:00+01:00") + "]",
         {{3, 2, 1, 2, 3},
          {"1969-12-31 23:00:00", "1969-12-31 23:59:59", "2016-12-31 23:59:59", "2016-12-31 23:59:60",
           "2017-01-01 00:00:00"},
          {"record 4 skipped: time \"9999-12-31T23:30:00-01:00\" is outside the years 0001 to 9999 (UTC)"}}},
        {"empty array", "[]", {{}, {}, {}, 0, {"holds no frames"}}},
        {"empty file", " \r\n", {{}, {}, {}, 0, {"holds no frames: the file is empty"}}},
        // Bytes that are not UTF-8 in keys the reader does not look at cost
        // nothing; in the time they skip that record only.
        {"not UTF-8 in ignored keys",
         "[{\"observer\": \"KB9\xff\xfeJHU \xe2\x82\", \"x\xc0\xaf\": [\"\xed\xa0\x80\"], \"frame\": \"" + a +
             "\", \"timestamp\": \"" + t1 + "\"}," + rec(c, "2021-04-01T00:00:05\x9bZ") + "," + rec(b, t2) + "]",
         {{1, 2}, {kT1, kT2}, {"record 2 skipped: bad time \"2021-04-01T00:00:05\xef\xbf\xbdZ\""}}},
        // An ignored text far longer than any frame is passed over, cut where
        // it is kept (an escape and a surrogate pair straddle the cut); a
        // frame that long is no frame.
        {"long ignored texts",
         "[{\"decoded\": \"" + std::string(kMaxJsonString - 3, 'x') + "\\u00e9\\ud83d\\ude00" + std::string(100, 'y') +
             "\", \"frame\": \"" + a + "\", \"timestamp\": \"" + t1 + "\", \"more\": \"" +
             std::string(3 * kMaxJsonString, 'z') + "\"}," + rec(std::string(kMaxJsonString, 'A'), t2) + "," + rec(c, t3) + "]",
         {{1, 3}, {kT1, kT3}, {"record 2 skipped: a \"frame\" or \"timestamp\" text of 1048576 characters or more"}}},
        {"nested deeper than the limit",
         "[" + rec(a, t1) + ", {\"x\": " + std::string(kMaxJsonDepth, '[') + "]]}, " + rec(b, t2) + "]",
         {{1}, {kT1}, {}, 0, {}, true}},
        {"nested to the limit", "[" + rec(a, t1) + ", {\"x\": " + std::string(kMaxJsonDepth - 2, '[') +
                                    std::string(kMaxJsonDepth - 2, ']') + "}, " + rec(b, t2) + "]",
         {{1, 2}, {kT1, kT2}, {"record 2 skipped: no \"frame\" text"}}},
        {"duplicate keys count their last value",
         "[{\"frame\": 5, \"timestamp\": \"x\", \"frame\": \"" + a + "\", \"timestamp\": \"" + t1 + "\"}, " +
             "{\"frame\": \"" + b + "\", \"timestamp\": \"" + t2 + "\", \"frame\": {\"frame\": \"" + b + "\"}}]",
         {{1}, {kT1}, {"record 2 skipped: no \"frame\" text"}}},
        {"trailing comma", "[" + rec(a, t1) + ",]", {{1}, {kT1}, {}, 0, {}, true}},
        {"text after the array", "[" + rec(a, t1) + "] x", {{1}, {kT1}, {}, 0, {}, true}},
        {"byte order mark", "\xef\xbb\xbf[" + rec(a, t1) + "]", {{1}, {kT1}, {}}},
    };
    // The same two readings as for the CSV: the file, then the same text from memory into a
    // decoder with its own store.
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("telemetry.json");
        test::writeFile(path, c.text);
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        FrameDecoder& decoder = state.decoder;
        NullFrameLog log;
        check(c, readSatnogsJson(decoder, path, log), *store);
        // The same text from memory (standard input) reads the same.
        auto again = std::make_unique<TelemetryStore>();
        FrameDecoder againDecoder(*again);
        FileOutcome outcome;
        readSatnogsJsonText(againDecoder, c.text, log, outcome);
        check(c, outcome, *again);
    }
}

// A file nested past the limit (20 MB of "[", say) is reported at once,
// without holding it, and the other inputs of the command are still read.
TEST(SatnogsJson, NestingPastTheLimitStopsThatFileOnly) {
    // The first file is 20 MiB of nothing but '['; the second holds one good record.
    test::TempDir dir;
    test::writeFile(dir.file("a.json"), std::string(20 << 20, '['));
    test::writeFile(dir.file("b.json"), "[{\"frame\": \"" + hexOf(1) + "\", \"timestamp\": \"2021-01-05T22:28:09Z\"}]");
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    NullFrameLog log;
    // One command reads both files, so the first one's error must not stop the second.
    const OpenResult result = runOpenCommand(state, InputKind::Auto, {dir.file("a.json"), dir.file("b.json")}, log);
    // Only b.json's record is stored; a.json gave none.
    EXPECT_EQ(store->count(FrameType::General), 1);
    // The message says record 0 because no record of a.json was read before the depth ran out;
    // b.json adds no problem line.
    EXPECT_EQ(result.problems(), std::vector<std::string>{dir.file("a.json") + ": nested deeper than 64 levels at byte 66: "
                                                                               "nothing after record 0 was read"});
}

TEST(SatnogsJson, CutShortSaysWhereAndHowFarItWasRead) {
    test::TempDir dir;
    const std::string path = dir.file("page.json");
    // The text breaks inside the key of a second record, so only the first record is whole.
    const std::string text = "[{\"frame\": \"" + hexOf(1) + "\", \"timestamp\": \"2021-01-05T22:28:09Z\"}, {\"fra";
    test::writeFile(path, text);
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    FrameDecoder& decoder = state.decoder;
    NullFrameLog log;
    const FileOutcome outcome = readSatnogsJson(decoder, path, log);
    EXPECT_EQ(store->count(FrameType::General), 1);
    const std::vector<std::string> problems = outcome.problems();
    ASSERT_EQ(problems.size(), 1u);
    // The byte named is the text's size, the end of the file, where the text stopped.
    EXPECT_EQ(problems[0], path + ": the JSON text is cut short or broken at byte " + std::to_string(text.size()) +
                               ": nothing after record 1 was read");
}

// A hole of a sparse file is zero bytes, never JSON: the reading stops there
// without holding the hole, however large.
TEST(SatnogsJson, ASparseFileFarLargerThanMemoryStopsAtItsHole) {
    test::TempDir dir;
    const std::string path = dir.file("page.json");
    // The text ends just after the comma that opens a second element, so the next byte the reader
    // meets is the first zero of the hole.
    const std::string text = "[{\"frame\": \"" + hexOf(1) + "\", \"timestamp\": \"2021-01-05T22:28:09Z\"}, ";
    test::writeFile(path, text);
    // 64 GiB: the count is built as uintmax_t because 64 << 30 would not fit an int. The added
    // length reads as zero bytes.
    std::filesystem::resize_file(path, std::uintmax_t{64} << 30);
    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);
    FrameDecoder& decoder = state.decoder;
    NullFrameLog log;
    const FileOutcome outcome = readSatnogsJson(decoder, path, log);
    // The record before the hole is kept.
    EXPECT_EQ(store->count(FrameType::General), 1);
    const std::vector<std::string> problems = outcome.problems();
    ASSERT_EQ(problems.size(), 1u);
    // Only the end of the message is checked; the byte position in it is left open.
    EXPECT_NE(problems[0].find("nothing after record 1 was read"), std::string::npos) << problems[0];
}

TEST(SatnogsFolder, DemoddataFilesAndOthers) {
    test::TempDir dir;
    // put writes a file into the folder; raw gives a frame's bytes as they are, the form demoddata
    // files hold, not hex.
    const auto put = [&](const std::string& name, const std::string& bytes) { test::writeFile(dir.file(name), bytes); };
    const auto raw = [](int tag) {
        const Frame f = general(tag);
        return std::string(f.bytes().begin(), f.bytes().end());
    };
    // Two files share the second kT1. The expected order puts tag 1, the plain name, before tag 2,
    // the name ending in _1, although tag 2's file was written first.
    put("data_3870001_2021-03-31T23-19-00", raw(3));
    put("data_3870001_2021-03-31T23-18-23_1", raw(2));
    put("data_3870001_2021-03-31T23-18-23", raw(1));
    // This copy is 17 s after the kT1 copy of tag 1, so it is one of the 2 duplicates. The other
    // is the link data_3870008 below, which reads tag 3 again at the same time.
    put("data_3870001_2021-03-31T23-18-40_g0", raw(1));  // the same frame again: a duplicate
    put("data_3870002_2021-04-01T00-00-05", "");          // empty: skipped
    // The five names left alone are this one, the .png, the waterfall and .ogg files, and the link
    // named null.
    put("data_3870002_2021-02-30T00-00-05", raw(4));      // no such day: not a demoddata name
    put("data_3870001_2021-03-31T23-18-23.png", "\x89PNG");
    put("waterfall_3870001_2021-03-31T23-18-00.dat", std::string(300, '\xC0'));
    put("satnogs_3870001_2021-03-31T23-18-00.ogg", "OggS");
    // A folder carrying a frame file's name must be noted, not read.
    std::filesystem::create_directory(dir.path() / "data_3870003_2021-04-01T00-00-05");
    // Entries named as frame files that are no files: each told for what it is.
    ASSERT_EQ(::mkfifo(dir.file("data_3870004_2021-04-01T00-00-05").c_str(), 0600), 0);
    // A link to its own name, which makes a link loop.
    std::filesystem::create_symlink("data_3870005_2021-04-01T00-00-05", dir.path() / "data_3870005_2021-04-01T00-00-05");
    std::filesystem::create_symlink("/dev/null", dir.path() / "data_3870006_2021-04-01T00-00-05");
    // A relative target with no such entry: a link to nothing.
    std::filesystem::create_symlink("missing", dir.path() / "data_3870007_2021-04-01T00-00-05");
    // A relative link to a real frame file is followed and read.
    std::filesystem::create_symlink("data_3870001_2021-03-31T23-19-00", dir.path() / "data_3870008_2021-03-31T23-19-00");
    std::filesystem::create_symlink("/dev/null", dir.path() / "null");  // not named as one

    auto store = std::make_unique<TelemetryStore>();
    OpenState state(*store);

    FrameDecoder& decoder = state.decoder;
    NullFrameLog log;
    // Each frame's receive time comes from its file name, since the files hold only the frame
    // bytes.
    const FileOutcome outcome = readSatnogsFolder(decoder, dir.path().string(), log);
    // The Case's text stays empty, because the folder, not a text, is the input.
    const Case c{"folder",
                 "",
                 {{1, 2, 3},
                  {kT1, kT1, kT2},
                  {"data_3870002_2021-04-01T00-00-05 skipped: empty"},
                  2,  // the link to a frame file reads its frame again
                  {"data_3870003_2021-04-01T00-00-05 left alone: a folder, not a file",
                   "data_3870004_2021-04-01T00-00-05 left alone: a FIFO, not a file",
                   "data_3870005_2021-04-01T00-00-05 left alone: a link loop",
                   "data_3870006_2021-04-01T00-00-05 left alone: a link to a device",
                   "data_3870007_2021-04-01T00-00-05 left alone: a link to nothing",
                   "5 other files left alone (not named data_<observation>_<YYYY-MM-DDTHH-MM-SS>)"}}};
    check(c, outcome, *store);
    // Dropped duplicates and entries left alone are expected: information,
    // never lost data.
    EXPECT_EQ(outcome.lossLines(), std::vector<std::string>{dir.path().string() + ": data_3870002_2021-04-01T00-00-05 skipped: empty"});
    // 7 lines: the duplicate line first, then the six notes of the case.
    EXPECT_EQ(outcome.informationLines().size(), 7u);
    EXPECT_EQ(outcome.informationLines().front(),
              dir.path().string() + ": 2 duplicate frames dropped (the same bytes received within 60 s of each other count once)");
    // 8 is the one loss line plus the 7 information lines, so problems() holds both kinds.
    EXPECT_EQ(outcome.problems().size(), 8u);
}

// A valid name is data_, a run of digits, _, an existing date, T and a time with dashes, then
// optionally _ and a nonempty suffix. The prefix must be lower case, and nothing may follow the
// time or the suffix.
TEST(SatnogsFolder, DemoddataNames) {
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"data_1_2021-03-31T23-18-23", true},
        {"data_3870001_2021-03-31T23-18-23_12", true},
        {"data_3870001_2021-03-31T23-18-23_g0", true},
        {"data__2021-03-31T23-18-23", false},
        {"data_38x_2021-03-31T23-18-23", false},
        {"data_1_2021-03-31 23-18-23", false},
        {"data_1_2021-03-31T23:18:23", false},
        {"data_1_2021-03-31T23-18-23_", false},
        {"data_1_2021-03-31T23-18-23.png", false},
        {"data_1_2021-13-31T23-18-23", false},
        {"DATA_1_2021-03-31T23-18-23", false},
        {"waterfall_1_2021-03-31T23-18-23.dat", false},
    };
    for (const auto& c : cases) EXPECT_EQ(demoddataTime(c.name).has_value(), c.valid) << c.name;
    // The suffix plays no part in the time: _g0 still gives kT1.
    EXPECT_EQ(formatUtcTime(*demoddataTime("data_3870001_2021-03-31T23-18-23_g0")), kT1);
}

// parseUtcTime takes a space or a T and no zone. parseIsoTime also takes Z, ±HH:MM, ±HHMM or ±HH,
// and drops any fraction without rounding, so .999999 stays at :09. Offsets are applied before the
// checks. Years must be 0001 to 9999 in UTC, and a 60th second is kept only at 23:59:60 UTC, so
// 23:59:60+01:00 (22:59:60 UTC) and 23:58:60 are refused. 2100-02-29 is refused and 1600-02-29
// kept, by the Gregorian leap year rule.
TEST(ReceiveTimes, ParsedAndWrittenBack) {
    const struct {
        std::string text;
        bool iso;
        std::string expected;  // empty: refused
    } cases[] = {
        {"1970-01-01 00:00:00", false, "1970-01-01 00:00:00"},
        {"2024-02-29 23:59:59", false, "2024-02-29 23:59:59"},
        {"2100-02-29 00:00:00", false, ""},
        {"2021-03-31T23:18:23", false, kT1},
        {"2021-03-31 23:18:23Z", false, ""},
        {"2021-3-31 23:18:23", false, ""},
        {"1969-12-31 23:59:59", false, "1969-12-31 23:59:59"},
        {"0001-01-01 00:00:00", false, "0001-01-01 00:00:00"},
        {"9999-12-31 23:59:59", false, "9999-12-31 23:59:59"},
        {"0000-12-31 23:59:59", false, ""},
        {"2021-03-31 23:18:60", false, ""},
        {"2016-12-31 23:59:60", false, "2016-12-31 23:59:60"},
        {"2016-12-31T23:59:60", false, "2016-12-31 23:59:60"},
        {"2016-12-31 23:59:61", false, ""},
        {"1969-12-31T23:59:59Z", true, "1969-12-31 23:59:59"},
        {"1970-01-01T00:00:00+01:00", true, "1969-12-31 23:00:00"},
        {"1600-02-29T12:00:00Z", true, "1600-02-29 12:00:00"},
        {"0001-01-01T00:30:00-01:00", true, "0001-01-01 01:30:00"},
        {"0001-01-01T00:30:00+01:00", true, ""},
        {"9999-12-31T23:30:00-01:00", true, ""},
        {"9999-12-31T23:59:59Z", true, "9999-12-31 23:59:59"},
        {"2016-12-31T23:59:60Z", true, "2016-12-31 23:59:60"},
        {"2016-12-31T23:59:60.25Z", true, "2016-12-31 23:59:60"},
        {"2017-01-01T00:59:60+01:00", true, "2016-12-31 23:59:60"},
        {"2016-12-31T18:59:60-0500", true, "2016-12-31 23:59:60"},
        {"2016-12-31T23:59:60+01:00", true, ""},
        {"2016-12-31T23:58:60Z", true, ""},
        {"2021-01-05T22:28:09Z", true, "2021-01-05 22:28:09"},
        {"2021-01-05T22:28:09.999999Z", true, "2021-01-05 22:28:09"},
        {"2021-01-01T00:30:00+01:00", true, "2020-12-31 23:30:00"},
        {"2021-01-05T22:28:09+00", true, "2021-01-05 22:28:09"},
        {"2021-01-05T22:28:09.Z", true, ""},
        {"2021-01-05T22:28:09 UTC", true, ""},
        {"2021-01-05T22:28:09+1:00", true, ""},
    };
    for (const auto& c : cases) {
        // Each text goes to the parser its case names; a refused text is compared as the empty
        // string.
        const auto t = c.iso ? parseIsoTime(c.text) : parseUtcTime(c.text);
        EXPECT_EQ(t ? formatUtcTime(*t) : "", c.expected) << c.text;
    }
    // Only a time past the years read is told apart from a bad one.
    bool outside = false;
    EXPECT_FALSE(parseIsoTime("9999-12-31T23:30:00-01:00", &outside));
    EXPECT_TRUE(outside);
    // outside is still true from the call before, so this check also shows that a bad time sets it
    // back to false rather than leaving it.
    EXPECT_FALSE(parseIsoTime("2021-02-30T00:00:00Z", &outside));
    EXPECT_FALSE(outside);
    // The leap second comes after 23:59:59 and before the next day.
    const UtcTime before = *parseUtcTime("2016-12-31 23:59:59"), leap = *parseUtcTime("2016-12-31 23:59:60"),
                  after = *parseUtcTime("2017-01-01 00:00:00");
    // UtcTime compares with <, and the leap second has its own place between the two.
    EXPECT_LT(before, leap);
    EXPECT_LT(leap, after);
}

// Several SatNOGS inputs in one open command: their frames reach the decoder
// oldest first across the files, the same bytes within 60 s count once (the
// dropped one counted in the file it was in), and a KISS file among them is
// read after them all, at the place of the first SatNOGS input.
TEST(SatnogsAcrossInputs, OneTimeOrderAndDuplicatesAcrossFiles) {
    const std::string a = hexOf(1), b = hexOf(2), c = hexOf(3);
    // Only the two keys the reader looks at, plus an observer.
    const auto rec = [](const std::string& frame, const std::string& time) {
        return R"({"frame": ")" + frame + R"(", "observer": "KB9JHU-EM69uf", "timestamp": ")" + time + R"("})";
    };
    // Turns a kT time into the API form: the space at index 10 becomes T, and Z is added.
    const auto iso = [](std::string t) {
        t[10] = 'T';
        return t + "Z";
    };
    const auto raw = [](int tag) {
        const Frame f = general(tag);
        return std::string(f.bytes().begin(), f.bytes().end());
    };
    const std::string kT1Later = "2021-03-31 23:18:53";  // 30 s after kT1
    const std::string kT1Much = "2021-03-31 23:19:24";   // 61 s after kT1

    struct Input {
        std::string name;  // a name ending in '/' is a demoddata folder
        std::vector<std::pair<std::string, std::string>> files;  // folder: name and bytes; file: one entry, its text
        InputKind kind = InputKind::Auto;
    };
    struct AcrossCase {
        std::string name;
        std::vector<Input> inputs;
        std::vector<int> tags;           // General records in store order
        std::vector<std::string> times;
        std::vector<int> frames;         // frames decoded, per input in list order
        std::vector<int> duplicates;     // duplicates dropped, per input
        std::string total;               // the command's line for all inputs, if any
    };
    // A single-file input whose one entry is the file's own name and text.
    const auto file = [](const std::string& name, const std::string& text, InputKind kind = InputKind::Auto) {
        return Input{name, {{name, text}}, kind};
    };
    // One KISS file with a single data piece, General tag 9, and no receive time.
    const std::string kissFrame = test::kissFile({test::kissDataPiece(general(9))});
    // In the CSV and JSON case, the JSON's b at kT2 matches the CSV's, and its a at kT1Later is 30
    // s after the CSV's a. So the JSON drops 2 and keeps only a at kT1Much, and frames count what
    // each input kept, 2 and 1. In the last case page.json's b at kT2 comes 7 s after the CSV's b
    // at kT1Later, so the drop is counted in page.json and z.csv keeps 2.
    const std::vector<AcrossCase> cases = {
        {"two API pages overlapping, newest page first",
         {file("page1.json", "[" + rec(c, iso(kT3)) + "," + rec(b, iso(kT2)) + "]"),
          file("page2.json", "[" + rec(b, iso(kT2)) + "," + rec(a, iso(kT1)) + "]")},
         {1, 2, 3},
         {kT1, kT2, kT3},
         {2, 1},
         {0, 1},
         "1 duplicate frame dropped in all across 2 SatNOGS inputs"},
        {"a CSV and a JSON with the same frames, one 61 s later",
         {file("export.csv", kT2 + "|" + b + "\r\n" + kT1 + "|" + a + "\r\n"),
          file("page.json", "[" + rec(a, iso(kT1Much)) + "," + rec(b, iso(kT2)) + "," + rec(a, iso(kT1Later)) + "]")},
         {1, 2, 1},
         {kT1, kT2, kT1Much},
         {2, 1},
         {0, 2},
         "2 duplicate frames dropped in all across 2 SatNOGS inputs"},
        {"the JSON's copy is older: it is kept, the CSV's dropped",
         {file("export.csv", kT1Later + "|" + a + "\r\n", InputKind::SatnogsCsv),
          file("page.json", "[" + rec(a, iso(kT1)) + "]", InputKind::SatnogsJson)},
         {1},
         {kT1},
         {0, 1},
         {1, 0},
         "1 duplicate frame dropped in all across 2 SatNOGS inputs"},
        {"a folder plus a CSV",
         {Input{"demoddata/",
                {{"data_3870001_2021-03-31T23-18-23", raw(1)}, {"data_3870001_2021-04-01T00-00-05", raw(3)}}},
          file("export.csv", kT2 + "|" + b + "\r\n" + kT1Later + "|" + a + "\r\n")},
         {1, 2, 3},
         {kT1, kT2, kT3},
         {2, 1},
         {0, 1},
         "1 duplicate frame dropped in all across 2 SatNOGS inputs"},
        {"a KISS file between them is read after them",
         {file("page.json", "[" + rec(c, iso(kT3)) + "," + rec(a, iso(kT1)) + "]"), file("pass.kss", kissFrame),
          file("export.csv", kT2 + "|" + b + "\r\n")},
         {1, 2, 3, 9},
         {kT1, kT2, kT3, kT3},  // a KISS frame without a time keeps the last receive time
         {2, 1, 1},
         {0, 0, 0},
         ""},
        {"a KISS file before them is read first",
         {file("a.kss", kissFrame), file("page.json", "[" + rec(b, iso(kT2)) + "]"),
          file("z.csv", kT1 + "|" + a + "\r\n" + kT1Later + "|" + b + "\r\n")},
         {9, 1, 2},
         {"", kT1, kT1Later},  // the CSV's copy of frame 2 is the older one
         {1, 0, 2},
         {0, 1, 0},
         "1 duplicate frame dropped in all across 2 SatNOGS inputs"},
    };
    for (const AcrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::vector<InputFile> files;
        for (const Input& in : c.inputs) {
            // A folder input: its files go inside, and the command gets the folder's path without
            // the slash.
            if (in.name.back() == '/') {
                std::filesystem::create_directory(dir.file(in.name));
                for (const auto& [name, bytes] : in.files) test::writeFile(dir.file(in.name + name), bytes);
                files.push_back({dir.file(in.name.substr(0, in.name.size() - 1)), in.kind});
            } else {
                test::writeFile(dir.file(in.name), in.files[0].second);
                files.push_back({dir.file(in.name), in.kind});
            }
        }
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        NullFrameLog log;
        std::vector<std::string> seen;
        OpenHooks hooks;
        // index counts from 1, hence the minus 1; each call must match the list entry and the
        // list's size.
        hooks.beforeFile = [&](const std::string& path, int index, int total) {
            EXPECT_EQ(path, files[static_cast<std::size_t>(index - 1)].path);
            EXPECT_EQ(total, static_cast<int>(files.size()));
        };
        // afterFile gives each finished file's outcome; the paths are gathered to check that each
        // file is reported.
        hooks.afterFile = [&](const FileOutcome& outcome) { seen.push_back(outcome.path); };
        const OpenResult result = runOpenCommand(state, files, log, hooks);

        // Asserted so the loop below reads only records the store has.
        ASSERT_EQ(store->count(FrameType::General), static_cast<int>(c.tags.size()));
        for (std::size_t i = 0; i < c.tags.size(); ++i) {
            const TelemetryRecord& r = store->record(FrameType::General, static_cast<int>(i + 1));
            EXPECT_EQ(r.values[39], c.tags[i]) << "record " << i + 1;
            EXPECT_EQ(r.timestamp, c.times[i]) << "record " << i + 1;
        }
        ASSERT_EQ(result.files.size(), files.size());
        std::vector<int> frames, duplicates;
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(result.files[i].path, files[i].path);
            frames.push_back(result.files[i].dataFrames);
            duplicates.push_back(result.files[i].duplicatesDropped);
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(duplicates, c.duplicates);
        // Duplicates dropped across files are never lost data.
        EXPECT_FALSE(result.lostData());
        // Every file is reported once; the exports are named after the last one.
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> paths;
        for (const InputFile& f : files) paths.push_back(f.path);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(seen, paths);
        EXPECT_EQ(state.inputPath, files.back().path);
        const std::vector<std::string> problems = result.problems();
        // The total line, when there is one, is the last problem line; a case with an empty total
        // expects none.
        const bool totalLine = !problems.empty() && problems.back().find(" in all across ") != std::string::npos;
        EXPECT_EQ(totalLine ? problems.back() : "", c.total);
    }
}

}  // namespace
}  // namespace orvek
