// Text dump reader: line classes, block text, C000 framing, the two frame
// log lines of a dump, the length count and the file statistics.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/hex_digits.h"
#include "input/text_dump_reader.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::DumpOptions;
using test::Frame;
using test::hexText;
using test::textDumpBlock;

// The EndLines cases show that eighteen asterisks in a row anywhere in a line end a dump; this
// line has 36.
const std::string kStars(36, '*');

// Hexadecimal digits from the start of text (after an optional "0X" or "&H",
// any case) up to the first other character; 0 when there is none or the
// number does not fit 32 bits: the general reading of hex text that a dump's
// digit pairs follow.
std::int32_t parseHexText(std::string_view text) {
    // The prefix is removed once only, so "0x0x1" goes on as "0x1", stops at the x and gives 0.
    if (text.size() >= 2 && ((text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ||
                             (text[0] == '&' && (text[1] == 'h' || text[1] == 'H'))))
        text.remove_prefix(2);
    std::uint64_t v = 0;
    for (char c : text) {
        // Non-hex characters have a negative table value and end the number: "1G" gives 1 and " 1"
        // gives 0.
        const int d = kHexDigitValue[static_cast<unsigned char>(c)];
        if (d < 0) break;
        v = (v << 4) | static_cast<std::uint64_t>(d);
        // Checked after each digit, so the nine digits of "100000000" give 0 while "FFFFFFFF"
        // still fits.
        if (v > 0xFFFFFFFFu) return 0;
    }
    // The 32 bits are read as signed, so "FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

class TextDumpReader : public ::testing::Test {
protected:
    // Each call gets a fresh outcome, but the decoder and the log carry on from earlier calls.
    FileOutcome read(std::string_view text) {
        FileOutcome outcome;
        readTextDumpText(decoder(), text, log, outcome);
        return outcome;
    }
    std::vector<std::string> logLines() const { return test::frameLogLines(log.text); }

    // The store is declared before the decoder built on it, so it exists first.
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();

    std::unique_ptr<FrameDecoder> decoderHeld = std::make_unique<FrameDecoder>(*store);
    FrameDecoder& decoder() { return *decoderHeld; }
    // A fresh store and decoder, as at the start of a run.
    void startAgain() {
        // A new store first, then a decoder built on it, so later reads land in the new store.
        store = std::make_unique<TelemetryStore>();
        decoderHeld = std::make_unique<FrameDecoder>(*store);
    }
    TextFrameLog log;
};

TEST_F(TextDumpReader, DumpGivesTwoLogLinesAndOneRecord) {
    Frame frame(6);
    frame.fillFields(1);
    // The fractional seconds and " UTC" do not reach the logged time or the record's timestamp.
    const FileOutcome outcome = read("2019-01-05 12:34:56.123456 UTC\n" + textDumpBlock(frame));
    // The second log line shows this frame: count 141 and, for type byte 6, type number 4.
    const std::string hex = hexText(frame.bytes());
    // The first line still shows the count and type byte of the frame before:
    // none since start-up, so 000 and -2.
    EXPECT_EQ(logLines(), (std::vector<std::string>{"2019-01-05 12:34:56 | 000 | -2 | " + hex,
                                                     "2019-01-05 12:34:56 | 141 | 4 | " + hex}));
    EXPECT_EQ(outcome.dataFrames, 1);
    ASSERT_EQ(store->count(FrameType::Aocs), 1);
    EXPECT_EQ(store->record(FrameType::Aocs, 1).timestamp, "2019-01-05 12:34:56");
    // Both call signs are padded to six characters.
    EXPECT_EQ(store->record(FrameType::Aocs, 1).link, "DST    -> SRC   ");
    // The frame sits from index 1 as in a KISS frame; the index after it is 0.
    for (int i = 1; i <= 141; ++i) ASSERT_EQ(decoder().buffer().bytes[static_cast<std::size_t>(i)], frame.at(i)) << i;
    // Index 142, just after the frame, holds 0.
    EXPECT_EQ(decoder().buffer().bytes[142], 0);
    EXPECT_EQ(decoder().buffer().count, 141);
}

TEST_F(TextDumpReader, LowercaseAndUppercaseDumpsGiveTheSameRecord) {
    Frame frame(7);
    frame.fillFields(2);
    read(textDumpBlock(frame) + textDumpBlock(frame, DumpOptions().inUpperCase()));
    ASSERT_EQ(store->count(FrameType::FdirTmtc), 2);
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 1).values, store->record(FrameType::FdirTmtc, 2).values);
    // A nonzero value shows the fields were decoded and not both left empty.
    EXPECT_NE(store->record(FrameType::FdirTmtc, 1).values[200], 0.0);
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    // Both second log lines match because the logged block text is uppercase for either dump.
    EXPECT_EQ(lines[1], lines[3]);
}

TEST_F(TextDumpReader, LineClasses) {
    // A time line must start with 20 and have a colon as its 14th character, and it is kept to 19
    // characters. A hex line needs its colon as the fifth character; offset 00f0 is read, but 0100
    // and 1000 are not.
    const struct {
        const char* what;
        std::string text;
        std::string timestamp;
        std::string block;  // the block text logged at the end line
    } cases[] = {
        {"time line with space", "2019-01-05 12:34:56\n", "2019-01-05 12:34:56", ""},
        {"time line with T", "2026-11-28T14:05:00.250Z\n", "2026-11-28T14:05:00", ""},
        {"short time line", "2019-01-05 12:3\n", "2019-01-05 12:3", ""},
        {"no colon at 14", "2019-01-05 12 34 56\n", "", ""},
        {"not starting 20", "1999-01-05 12:34:56\n", "", ""},
        {"hex line", "0010: 6c 05 5a\n", "", "6C055A"},
        {"hex offset 00f0", "00f0: ab\n", "", "AB"},
        {"hex offset 0100 ignored", "0100: ab\n", "", ""},
        {"hex offset 1000 ignored", "1000: ab\n", "", ""},
        {"no colon at 5", "0010 6c 05\n", "", ""},
        {"indented hex line", " 0010: 6c\n", "", ""},
        {"hex line of 16 bytes and trailing space",
         "0000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f \n", "", "000102030405060708090A0B0C0D0E0F"},
        {"text after character 53 dropped", "0000: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 99 98\n", "",
         "000102030405060708090A0B0C0D0E0F"},
        {"hex line too short", "0000:\n", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh decoder for each case, so receiveTime starts empty and the counts read 000 and
        // -2.
        startAgain();
        log.text.clear();
        read(c.text + "******************\n");
        EXPECT_EQ(decoder().receiveTime(), c.timestamp);
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 2u);
        // With no time, the line starts with the " | " separator.
        EXPECT_EQ(lines[0], c.timestamp + " | 000 | -2 | " + c.block);
    }
}

TEST_F(TextDumpReader, EndLines) {
    const struct {
        const char* line;
        bool ends;
    } cases[] = {
        {"******************", true},
        {"xx******************yy", true},
        {"************************************", true},
        {"*****************", false},
        {"***** VERBOSE PDU DEBUG PRINT ******", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.text.clear();
        // A two-byte hex line, then the candidate line: an end line yields the dump's two log
        // lines and any other line yields none.
        read(std::string("0000: 01 02\n") + c.line + "\n");
        EXPECT_EQ(logLines().size(), c.ends ? 2u : 0u);
    }
}

TEST_F(TextDumpReader, LengthCountRoundsHalvesToEven) {
    const struct {
        std::string block;
        int count;
    } cases[] = {{"", 0}, {"1", 0}, {"12", 1}, {"123", 2}, {"1234", 2}, {"12345", 2}, {"1234567", 4}, {"123456789", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        read("0000: " + c.block + "\n" + kStars + "\n");
        EXPECT_EQ(decoder().buffer().count, c.count);
        // " | ", the three-character count picture and " | " make nine characters, with no time
        // line before them.
        EXPECT_EQ(logLines().back().substr(0, 9), " | " + countPicture(c.count) + " | ");
    }
}

TEST_F(TextDumpReader, FramingIsRemovedByteByByte) {
    const struct {
        const char* what;
        test::Bytes bytes;
        std::string cleaned;
    } cases[] = {
        // The "C0" formed by the digits of 4C and 05 belongs to two bytes.
        {"C0 inside digits stays", {0xC0, 0x00, 0x4C, 0x05, 0xC0}, "004C05"},
        {"escapes resolved", {0xC0, 0x00, 0xDB, 0xDD, 0xDB, 0xDC, 0x41, 0xC0}, "00DBC041"},
        {"DBDD across bytes stays", {0xC0, 0x00, 0x0D, 0xBD, 0xD0, 0xC0}, "000DBDD0"},
        {"every C0 byte removed", {0xC0, 0x00, 0x11, 0xC0, 0x22, 0xC0}, "001122"},
    };
    // Framing is undone per byte: the C0 bytes go, DB DD becomes DB, and DB DC becomes C0. Digit
    // pairs that only look like these across byte edges stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.text.clear();
        read(textDumpBlock(c.bytes));
        const auto lines = logLines();
        ASSERT_EQ(lines.size(), 2u);
        // The first line shows the block as read and the second the block after framing is
        // removed, each after the last " | ".
        EXPECT_EQ(lines[0].substr(lines[0].rfind(" | ") + 3), hexText(c.bytes));
        EXPECT_EQ(lines[1].substr(lines[1].rfind(" | ") + 3), c.cleaned);
        // Two digits of cleaned text per byte.
        const int count = static_cast<int>(c.cleaned.size() / 2);
        EXPECT_EQ(decoder().buffer().count, count);
        for (int j = 0; j < count; ++j)
            EXPECT_EQ(decoder().buffer().bytes[static_cast<std::size_t>(j + 1)],
                      std::stoi(c.cleaned.substr(2 * static_cast<std::size_t>(j), 2), nullptr, 16));
        // The index just after the last stored byte is zeroed.
        EXPECT_EQ(decoder().buffer().bytes[static_cast<std::size_t>(count + 1)], 0);
    }
}

TEST_F(TextDumpReader, KissFramedDumpPutsTheCommandByteAtIndexOne) {
    Frame frame(5);
    // Bytes that need escaping at 40 and 100, so the reader must undo the escapes to get 141 bytes
    // back.
    frame.set(40, {0xC0, 0xDB, 0x11}).set(100, {0xDB, 0xDD, 0x22});
    test::Bytes framed{0xC0, 0x00};
    const std::string escaped = test::kissEscape(frame.bytes());
    framed.insert(framed.end(), escaped.begin(), escaped.end());
    framed.push_back(0xC0);
    read(textDumpBlock(framed));
    // 141 frame bytes plus the command byte.
    EXPECT_EQ(decoder().buffer().count, 142);
    EXPECT_EQ(decoder().buffer().bytes[1], 0x00);
    for (int i = 1; i <= 141; ++i) ASSERT_EQ(decoder().buffer().bytes[static_cast<std::size_t>(i + 1)], frame.at(i)) << i;
    // Every byte one index higher: index 18 holds the byte before the type
    // byte (0 here), so no record.
    for (const FrameType t : kAllFrameTypes) EXPECT_EQ(store->count(t), 0);
}

TEST_F(TextDumpReader, BlockWithoutFramingIsUntouched) {
    // 0x77 at 143 shows that the reader zeroes the index after a 142-byte block.
    decoder().buffer().bytes[143] = 0x77;  // left by an earlier frame
    Frame frame(3, 142);
    // C0 and escape bytes inside the block and a final C0 at 142; in a block that is not framed
    // these stay as they are.
    frame.set(30, {0xC0, 0x00, 0xDB, 0xDD, 0xDB, 0xDC}).set(142, {0xC0});
    read(textDumpBlock(frame));
    EXPECT_EQ(decoder().buffer().count, 142);
    for (int i = 1; i <= 142; ++i) ASSERT_EQ(decoder().buffer().bytes[static_cast<std::size_t>(i)], frame.at(i)) << i;
    EXPECT_EQ(decoder().buffer().bytes[143], 0);
    // Type byte 3 shows as type number 1.
    EXPECT_EQ(logLines()[1], " | 142 | 1 | " + hexText(frame.bytes()));
}

TEST_F(TextDumpReader, CrLfLineEndsLeaveACarriageReturnInTheBlock) {
    Frame frame(4);
    frame.fillFields(4);
    // With CR LF line ends, the 16-byte lines are cut at character 53 and lose their CR. The last
    // line holds 141 - 128 = 13 bytes and keeps its CR.
    read(textDumpBlock(frame, DumpOptions().withTime("2020-06-01 10:00:00").withCrLf()));
    // 282 digits and the CR of the last, shorter hex line: 283 characters.
    EXPECT_EQ(decoder().buffer().count, 142);
    EXPECT_EQ(decoder().buffer().bytes[142], 0) << "the pair holding the lone CR stores 0";
    ASSERT_EQ(store->count(FrameType::Power), 1);
    // The same frame with LF line ends, read through its own store and decoder, serves as the
    // reference.
    auto lf = std::make_unique<TelemetryStore>();
    FrameDecoder lfDecoder(*lf);
    TextFrameLog lfLog;
    FileOutcome o;
    readTextDumpText(lfDecoder, textDumpBlock(frame), lfLog, o);
    EXPECT_EQ(store->record(FrameType::Power, 1).values, lf->record(FrameType::Power, 1).values);
    EXPECT_EQ(store->record(FrameType::Power, 1).timestamp, "2020-06-01 10:00:00");
    // The CR stays in the logged block text.
    EXPECT_EQ(logLines()[1], "2020-06-01 10:00:00 | 142 | 2 | " + hexText(frame.bytes()) + "\r");
}

TEST_F(TextDumpReader, HexLinesWithoutEndLine) {
    Frame first(3), second(4);
    first.fillFields(5);
    // A dump without its closing line gives nothing ...
    FileOutcome outcome = read(textDumpBlock(first, DumpOptions().withoutClosingLine()));
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(outcome.dataFrames, 0);
    EXPECT_EQ(store->count(FrameType::General), 0);
    // ... and its text joins the next dump's.
    outcome = read(textDumpBlock(first, DumpOptions().withoutClosingLine()) + textDumpBlock(second));
    EXPECT_EQ(outcome.dataFrames, 1);
    EXPECT_EQ(decoder().buffer().count, 282);
    // The type byte at 18 comes from the first frame (3).
    EXPECT_EQ(store->count(FrameType::General), 1) << "the joined block starts with the first frame";
}

TEST_F(TextDumpReader, SecondEndLineProcessesAnEmptyBlock) {
    Frame frame(5);
    frame.fillFields(6);
    // The frame, then a second end line with no hex lines between.
    read(textDumpBlock(frame) + kStars + "\n");
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    // The empty block's first log line still shows the previous count 141 and type number 3.
    EXPECT_EQ(lines[2], " | 141 | 3 | ");
    EXPECT_EQ(lines[3], " | 000 | 3 | ");
    EXPECT_EQ(decoder().buffer().count, 0);
    // Index 1, just after a count of 0, is zeroed, while index 2 keeps the old frame's byte.
    EXPECT_EQ(decoder().buffer().bytes[1], 0);
    EXPECT_EQ(decoder().buffer().bytes[2], frame.at(2));
    // Index 18 still holds type byte 5: the empty block is decoded as OBDH.
    ASSERT_EQ(store->count(FrameType::Obdh), 2);
    EXPECT_EQ(store->record(FrameType::Obdh, 2).values, store->record(FrameType::Obdh, 1).values);
}

TEST_F(TextDumpReader, TypeNumbersInTheLog) {
    const struct {
        int typeByte;
        const char* number;  // nullptr: the line is not written
    } cases[] = {{0, "-2"}, {3, "1"}, {7, "5"}, {0x10, "8"}, {0x99, "97"}, {0x0A, nullptr}, {0x1A, nullptr}, {0xF0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeByte);
        startAgain();
        log.text.clear();
        // 20-byte frames, so the counts read 020.
        Frame frame(c.typeByte, 20);
        // The frame, then a frame of type byte 3: the first line of the
        // second dump shows the first frame's type byte.
        const FileOutcome outcome = read(textDumpBlock(frame) + textDumpBlock(Frame(3, 20)));
        // Both dumps count as data frames even when the type lines are not written.
        EXPECT_EQ(outcome.dataFrames, 2);
        std::vector<std::string> expected = {" | 000 | -2 | " + hexText(frame.bytes())};
        // With a known number, the first frame's second line and the second dump's first line
        // carry it; otherwise both lines are left out.
        if (c.number) {
            expected.push_back(" | 020 | " + std::string(c.number) + " | " + hexText(frame.bytes()));
            expected.push_back(" | 020 | " + std::string(c.number) + " | " + hexText(Frame(3, 20).bytes()));
        }
        // The second frame's own line always appears, with type number 1.
        expected.push_back(" | 020 | 1 | " + hexText(Frame(3, 20).bytes()));
        EXPECT_EQ(logLines(), expected);
    }
}

TEST_F(TextDumpReader, FullHistoryIsSkippedCountedAndReadingGoesOn) {
    std::string text;
    // 1002 AOCS dumps whose byte 20 holds n % 200, then one FDIR/TMTC dump.
    for (int n = 0; n < 1002; ++n) text += textDumpBlock(Frame(6, 30).set(20, {static_cast<std::uint8_t>(n % 200)}));
    text += textDumpBlock(Frame(7, 30));
    const FileOutcome outcome = read(text);
    EXPECT_EQ(outcome.dataFrames, 1003);
    // The two frames past the limit are counted in notStored[3].
    EXPECT_EQ(outcome.notStored[3], 2);
    EXPECT_EQ(store->count(FrameType::Aocs), 1000);
    // Record 1000 is frame n = 999, so the value 999 % 200 = 199 shows that the first thousand
    // were kept; byte 20 lands in values[145].
    EXPECT_EQ(store->record(FrameType::Aocs, 1000).values[145], 999 % 200);
    EXPECT_EQ(store->count(FrameType::FdirTmtc), 1);
    // Skipped frames still write both log lines.
    EXPECT_EQ(logLines().size(), 2u * 1003u);
}

TEST_F(TextDumpReader, BlockLongerThanTheBufferIsCut) {
    std::string text;
    const std::string line = "0000: 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 00 \n";
    for (int i = 0; i < 40; ++i) text += line;  // 640 bytes
    const FileOutcome outcome = read(text + kStars + "\n");
    // Index i holds line byte (i - 1) % 16: for 510 that is byte 13 (0xEE), and for 511 it is byte
    // 14 (0xFF).
    EXPECT_EQ(decoder().buffer().count, 640);
    EXPECT_EQ(decoder().buffer().bytes[510], 0xEE);
    EXPECT_EQ(decoder().buffer().bytes[511], 0xFF);
    // The cut is counted and reported as the one problem, and the block still counts as a data
    // frame.
    EXPECT_EQ(outcome.truncatedBlocks, 1);
    EXPECT_EQ(outcome.dataFrames, 1);
    ASSERT_EQ(outcome.problems().size(), 1u);
}

TEST_F(TextDumpReader, FileStatistics) {
    const struct {
        std::string text;
        std::size_t characters;
        long lineFeeds;
    } cases[] = {{"", 0, -1}, {"\n", 1, 1}, {"abc", 3, 0}, {"a\r\nb\r\n", 6, 2}};
    for (const auto& c : cases) {
        const FileOutcome outcome = read(c.text);
        EXPECT_EQ(outcome.characters, c.characters);
        EXPECT_EQ(outcome.lineFeeds, c.lineFeeds);
    }
    // None of these texts holds an end line, so nothing is logged.
    EXPECT_EQ(log.text, "");
}

TEST_F(TextDumpReader, LastLineWithoutLineFeedIsRead) {
    // The end line has no line feed after it.
    read("0000: 01 02 03\n" + kStars);
    EXPECT_EQ(decoder().buffer().count, 3);
}

TEST(TextDumpFile, UnreadableFilesAreReportedAndNotCreated) {
    test::TempDir dir;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    TextFrameLog log;
    const std::string missing = dir.file("missing.txt");
    FileOutcome outcome = readTextDump(decoder, missing, log);
    EXPECT_FALSE(outcome.readable);
    EXPECT_FALSE(outcome.error.empty());
    // Reading a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(outcome.lostData());
    outcome = readTextDump(decoder, dir.path().string(), log);
    EXPECT_FALSE(outcome.readable);
    // A folder path is reported with "folder" in the error.
    EXPECT_NE(outcome.error.find("folder"), std::string::npos);

    const std::string dump = dir.file("pass.txt");
    test::writeFile(dump, textDumpBlock(Frame(3)));
    outcome = readTextDump(decoder, dump, log);
    EXPECT_TRUE(outcome.readable);
    // Type byte 3 is stored as General.
    EXPECT_EQ(store->count(FrameType::General), 1);
}

// The frame buffer's bytes are read from the dump's digit pairs as the
// general hex reading (parseHexText, above) reads a pair: digits up to the
// first other character.
TEST(TextDump, EveryDigitPairReadsAsParseHexTextReadsIt) {
    // Hex digits of both cases, letters past F, prefix letters, CR, minus, space and asterisk,
    // each paired with a second character or with none.
    const std::string chars = "0159ACFafGgXx&Hh*\r- ";
    for (const char first : chars) {
        for (const char* second : {"0", "F", "x", "G", "\r", "h", "7", ""}) {
            const std::string pair = std::string(1, first) + second;
            SCOPED_TRACE("\"" + pair + "\"");
            auto store = std::make_unique<TelemetryStore>();
            FrameDecoder decoder(*store);
            // The marker at index 2 shows whether a second byte was written.
            decoder.buffer().bytes[2] = 0x55;
            NullFrameLog log;
            FileOutcome outcome;
            // A pair and an odd last digit; a single character is the block's
            // odd last digit itself (the count stays 0: index 2 is not written).
            std::string block = pair.size() == 2 ? pair + "5" : pair;
            processDumpBlock(decoder, block, log, outcome);
            // Index 1 matches parseHexText on the same text, prefix and stopping rules included.
            EXPECT_EQ(decoder.buffer().bytes[1], static_cast<std::uint8_t>(parseHexText(pair)));
            EXPECT_EQ(decoder.buffer().bytes[2], pair.size() == 2 ? 5 : 0x55);
        }
    }
}

TEST(TextDump, ParseHexText) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"FF", 255},      {"ff", 255},       {"0x1F", 31},     {"0X1f", 31},        {"&hFF", 255},
                 {"&H10", 16},     {"", 0},           {"G1", 0},        {"1G", 1},           {"0x", 0},
                 {"\r", 0},        {"A\r", 10},       {"7FFFFFFF", 2147483647}, {"FFFFFFFF", -1},
                 {"100000000", 0}, {"0x0x1", 0},      {" 1", 0}};
    for (const auto& c : cases) EXPECT_EQ(parseHexText(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace orvek
