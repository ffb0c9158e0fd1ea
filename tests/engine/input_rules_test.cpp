// The input rules that live in one place each and are shared by several
// readers and writers: KISS escaping both ways and framing, calendar dates of
// day counts and receive times, the lines of a text dump and of a SatNOGS DB
// export as the readers and the detection take them, and ASCII letter case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ascii_case.h"
#include "input/kiss_escape.h"
#include "input/satnogs_reader.h"
#include "input/text_dump_reader.h"
#include "input/utc_time.h"

namespace orvek {
namespace {

std::string unescaped(const std::string& escaped) {
    std::string out(escaped.size(), '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(escaped.data());
    out.resize(unescapeKiss(in, escaped.size(), reinterpret_cast<unsigned char*>(out.data()), kKissBytes));
    return out;
}

TEST(KissEscape, WritesWhatTheReadersUndo) {
    const struct {
        std::string_view bytes;
        std::string_view escaped;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xC0", "\xDB\xDC"},
        {"\xDB", "\xDB\xDD"},
        // The data bytes DB DC stay apart from an escaped FEND.
        {"\xDB\xDC", "\xDB\xDD\xDC"},
        {"\xDC\xDD", "\xDC\xDD"},
        {"a\xC0\xC0z\xDB", "a\xDB\xDC\xDB\xDCz\xDB\xDD"},
    };
    for (const auto& c : cases) {
        std::string out = "head";
        appendKissEscaped(out, c.bytes);
        EXPECT_EQ(out, "head" + std::string(c.escaped));
        EXPECT_EQ(unescaped(std::string(c.escaped)), c.bytes);
    }
    // Every byte value, alone and before each other one: no FEND is left and
    // the bytes come back.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 51) {
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            std::string out;
            appendKissEscaped(out, bytes);
            ASSERT_EQ(out.find('\xC0'), std::string::npos) << a << ' ' << b;
            ASSERT_EQ(unescaped(out), bytes) << a << ' ' << b;
        }
    }
}

TEST(KissFraming, AroundAFrameAndAtItsStart) {
    const struct {
        std::string_view bytes;
        bool dataFrame;  // starts with FEND and the data command
    } cases[] = {
        {"", false},
        {"\xC0", false},
        {std::string_view("\xC0\x00", 2), true},
        {std::string_view("\xC0\x00\x11", 3), true},
        {"\xC0\x09", false},
        {std::string_view("\x00\xC0", 2), false},
        {"\xDB\xDC", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startsKissDataFrame(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.dataFrame)
            << testing::PrintToString(std::string(c.bytes));
    // A frame as it came between two FENDs goes on unchanged, escapes kept.
    std::string out = "head";
    appendKissFramed(out, std::string_view("\x00" "a\xDB\xDC", 4));
    EXPECT_EQ(out, std::string("head\xC0\x00" "a\xDB\xDC\xC0", 10));
}

TEST(CivilDate, OfADayCount) {
    const struct {
        std::int64_t days;
        std::int64_t year;
        int month, day;
    } cases[] = {
        {0, 1970, 1, 1},        {-1, 1969, 12, 31},    {11016, 2000, 2, 29},  {17166, 2016, 12, 31},
        {-719162, 1, 1, 1},     {-719163, 0, 12, 31},  {2932896, 9999, 12, 31}, {2932897, 10000, 1, 1},
    };
    for (const auto& c : cases) {
        const CivilDate d = civilFromDays(c.days);
        EXPECT_EQ(d.year, c.year) << c.days;
        EXPECT_EQ(d.month, c.month) << c.days;
        EXPECT_EQ(d.day, c.day) << c.days;
    }
    // Written and read back, through the one date rule in both directions.
    for (const std::int64_t days : {std::int64_t{-719162}, std::int64_t{0}, std::int64_t{11016}, std::int64_t{2932896}}) {
        const std::string text = formatUtcTime(days * 86400 + 86399);
        ASSERT_EQ(text.size(), 19u) << days;
        EXPECT_EQ(parseUtcTime(text), (UtcTime{days * 86400 + 86399, false})) << text;
    }
}

TEST(UtcTimeText, WithAndWithoutTheLimitOnYears) {
    // formatUtcTime writes the years 0001 to 9999 only; writeUtcTime the same
    // text for any year from 0 on, a year past 9999 in more digits.
    const struct {
        std::int64_t seconds;
        bool leapSecond;
        std::string formatted, written;
    } cases[] = {
        {0, false, "1970-01-01 00:00:00", "1970-01-01 00:00:00"},
        {-1, false, "1969-12-31 23:59:59", "1969-12-31 23:59:59"},
        {1483228799, true, "2016-12-31 23:59:60", "2016-12-31 23:59:59"},
        {-719162LL * 86400, false, "0001-01-01 00:00:00", "0001-01-01 00:00:00"},
        {-719162LL * 86400 - 1, false, "", "0000-12-31 23:59:59"},
        {2932897LL * 86400 - 1, false, "9999-12-31 23:59:59", "9999-12-31 23:59:59"},
        {2932897LL * 86400, false, "", "10000-01-01 00:00:00"},
        {18446744073709551LL, false, "", "584556019-04-03 14:25:51"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatUtcTime(UtcTime{c.seconds, c.leapSecond}), c.formatted) << c.seconds;
        char text[kLongestUtcTimeText];
        EXPECT_EQ(std::string(text, writeUtcTime(c.seconds, text)), c.written) << c.seconds;
    }
}

TEST(UtcTimeText, OfMillisecondsAndOfATextWithItsBinaryTime) {
    // The second a millisecond count falls in, before 1970 too.
    const struct {
        std::int64_t ms, second;
        std::string text;
    } counts[] = {
        {0, 0, "1970-01-01 00:00:00"},
        {999, 0, "1970-01-01 00:00:00"},
        {1000, 1, "1970-01-01 00:00:01"},
        {-1, -1, "1969-12-31 23:59:59"},
        {-1000, -1, "1969-12-31 23:59:59"},
        {-1001, -2, "1969-12-31 23:59:58"},
        {INT64_MIN, INT64_MIN / 1000 - 1, ""},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(secondOfMs(c.ms), c.second) << c.ms;
        EXPECT_EQ(formatUtcTimeOfMs(c.ms), c.text) << c.ms;
    }
    // A frame's time: its binary time where the text is that second, else
    // the text's second, a leap second at its last millisecond.
    const struct {
        const char* text;
        std::uint64_t binaryMs;
        std::int64_t ms;
    } frames[] = {
        {"2026-11-28 14:05:00", 1795874700123, 1795874700123},
        {"2026-11-28 14:05:00", 1795874701000, 1795874700000},
        {"2026-11-28 14:05:00", 0, 1795874700000},
        {"2016-12-31 23:59:60", 1483228799500, 1483228799999},
        {"2016-12-31 23:59:59", 1483228799500, 1483228799500},
    };
    for (const auto& f : frames) EXPECT_EQ(receiveMs(*parseUtcTime(f.text), f.binaryMs), f.ms) << f.text << ' ' << f.binaryMs;
}

TEST(SatnogsCsvLines, AsTheReaderAndTheDetectionTakeThem) {
    const struct {
        std::string_view line;
        bool split;
        std::string_view time, frame;
    } cases[] = {
        {"2026-11-28 14:05:00|A0B1", true, "2026-11-28 14:05:00", "A0B1"},
        {" 2026-11-28 14:05:00 \t|\t a0 b1 \r", true, "2026-11-28 14:05:00", "a0 b1"},
        {"time|A0|B1", true, "time", "A0|B1"},
        {"|", true, "", ""},
        {"  |  ", true, "", ""},
        {"2026-11-28 14:05:00 A0B1", false, "", ""},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<SatnogsCsvLine> parts = splitSatnogsCsvLine(c.line);
        ASSERT_EQ(parts.has_value(), c.split) << c.line;
        if (!parts) continue;
        EXPECT_EQ(parts->time, c.time) << c.line;
        EXPECT_EQ(parts->frame, c.frame) << c.line;
    }
}

TEST(AsciiCase, ComparedAndWritten) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"IMAGE_PATH", "image_path", true}, {"Yes", "YES", true},  {"", "", true},
        {"yes", "yes ", false},             {"@[", "`{", false},   {"\xC4", "\xE4", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equalIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
    EXPECT_EQ(asciiUpper('a'), 'A');
    EXPECT_EQ(asciiUpper('z'), 'Z');
    EXPECT_EQ(asciiUpper('{'), '{');
    EXPECT_EQ(asciiLower('A'), 'a');
    EXPECT_EQ(asciiLower('@'), '@');
    EXPECT_EQ(asciiLower('\xC4'), '\xC4');
}

TEST(DumpLines, AsTheReaderAndTheDetectionTakeThem) {
    const std::string stars(kDumpEndMarkLength, '*');
    const struct {
        std::string line;
        bool time, hex, looksLikeDump;
    } cases[] = {
        {"2026-11-28 14:05:00", true, false, false},
        {"20xxxxxxxxxxx:", true, false, false},
        {"0010: 6c 05 9e", false, true, true},
        {"00a0: 6c", false, true, true},
        // The reader takes any "00??:" line; only the full form shows a file is a dump.
        {"00G0: 6c", false, true, false},
        {"0010:6c 05", false, true, false},
        {"0010", false, false, false},
        {stars, false, false, true},
        {"end " + stars + "*", false, false, true},
        {stars.substr(1) + " " + stars.substr(1), false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDumpTimeLine(c.line), c.time) << c.line;
        EXPECT_EQ(isDumpHexLine(c.line), c.hex) << c.line;
        EXPECT_EQ(looksLikeDumpLine(c.line), c.looksLikeDump) << c.line;
    }
}

}  // namespace
}  // namespace orvek
