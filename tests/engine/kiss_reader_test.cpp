// KISS reader: pieces between FENDs, escapes, receive-time frames, the frame
// log line, oversized pieces, full histories and unreadable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "input/kiss_reader.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Frame;
using test::kissDataPiece;
using test::kissFile;
using test::kissTimeMs;
using test::kissTimeText;

class KissReader : public ::testing::Test {
protected:
    // Reads bytes as the contents of one file and returns the outcome.
    FileOutcome read(std::string_view bytes) {
        FileOutcome outcome;
        readKissBytes(*store, bytes, log, outcome);
        return outcome;
    }
    std::vector<std::string> logLines() const { return test::frameLogLines(log.text); }

    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    TextFrameLog log;
};

TEST_F(KissReader, LogLineHasTimestampCountAndUppercaseHex) {
    Frame frame(5, 141);
    frame.set(20, {0x0A, 0x00, 0x09, 0xAB, 0xF0, 0x1C});
    store->receiveTimestamp = "2019-01-05 12:34:56";
    const FileOutcome outcome = read(kissFile({kissDataPiece(frame)}));
    EXPECT_EQ(log.text, "2019-01-05 12:34:56 | 141 | " + test::hexText(frame.bytes()) + "\r\n");
    EXPECT_NE(log.text.find("0A0009ABF01C"), std::string::npos);
    EXPECT_EQ(outcome.dataFrames, 1);
    EXPECT_EQ(store->count(FrameType::Obdh), 1);
    EXPECT_EQ(store->frame.count, 141);
}

TEST_F(KissReader, CountPicture) {
    const struct {
        int length;
        const char* picture;
    } cases[] = {{0, "000"}, {2, "002"}, {19, "019"}, {141, "141"}, {512, "512"}};
    for (const auto& c : cases) {
        log.text.clear();
        test::Bytes piece(static_cast<std::size_t>(c.length) + 1, 0x22);
        piece[0] = 0;
        read(kissFile({test::kissEscape(piece)}));
        EXPECT_EQ(log.text, std::string(" | ") + c.picture + " | " + std::string(2 * static_cast<std::size_t>(c.length), '2') + "\r\n");
    }
    EXPECT_EQ(countPicture(7), "007");
    EXPECT_EQ(countPicture(1234), "1234");
}

TEST_F(KissReader, PiecesBetweenFends) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        std::string timestamp;
    } cases[] = {
        // The empty piece is skipped; the trailing piece after the last FEND is not read.
        {"frame, empty piece, time", std::string("\xC0\x00\xC0\xC0\x09T1\xC0", 8), {" | 000 | "}, "T1"},
        {"time first", std::string("\xC0\x09T2\xC0\x00\x82\xA0\xC0", 9), {"T2 | 002 | 82A0"}, "T2"},
        {"no leading FEND", std::string("\x00\x82\xA0\xC0", 4), {" | 002 | 82A0"}, ""},
        {"bytes after the last FEND", std::string("\xC0\x00\x82\xC0\x00\x83\x84\x85", 8), {" | 001 | 82"}, ""},
        {"no FEND at all", std::string("\x00\x82\xA0\x09T3", 6), {}, ""},
        {"only FENDs", std::string("\xC0\xC0\xC0"), {}, ""},
        {"empty file", std::string(), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store = std::make_unique<TelemetryStore>();
        log.text.clear();
        read(c.bytes);
        EXPECT_EQ(logLines(), c.lines);
        EXPECT_EQ(store->receiveTimestamp, c.timestamp);
    }
}

TEST_F(KissReader, WholeFrameAfterTheLastFendIsIgnored) {
    Frame first(3), second(4);
    read(kissFile({kissDataPiece(first)}) + kissDataPiece(second));
    EXPECT_EQ(store->count(FrameType::General), 1);
    EXPECT_EQ(store->count(FrameType::Power), 0);
    EXPECT_EQ(logLines().size(), 1u);
}

TEST_F(KissReader, Unescaping) {
    const struct {
        const char* what;
        std::string piece;  // after the command byte 00
        const char* hex;
    } cases[] = {
        {"DB DD", "\xDB\xDD", "DB"},
        {"DB DC", "\xDB\xDC", "C0"},
        {"DB DD DC: the data bytes DB DC", "\xDB\xDD\xDC", "DBDC"},
        {"DB DD DB DD", "\xDB\xDD\xDB\xDD", "DBDB"},
        {"DB DC DB DD DC", "\xDB\xDC\xDB\xDD\xDC", "C0DBDC"},
        {"DB DD DD", "\xDB\xDD\xDD", "DBDD"},
        {"DB 41", "\xDB\x41", "DB41"},
        {"lone DB at the end", "\x41\xDB", "41DB"},
        {"DB DB DD", "\xDB\xDB\xDD", "DBDB"},
        {"DB DD DB DC", "\xDB\xDD\xDB\xDC", "DBC0"},
        {"DB DC DC", "\xDB\xDC\xDC", "C0DC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.text.clear();
        read("\xC0" + std::string(1, '\0') + c.piece + "\xC0");
        const std::string hex = c.hex;
        EXPECT_EQ(log.text, " | " + countPicture(static_cast<int>(hex.size() / 2)) + " | " + hex + "\r\n");
    }
}

TEST_F(KissReader, EscapedFieldBytesDecodeAsTheFrameHoldsThem) {
    Frame frame(4);
    // DB before DC and DD in the frame: escaped DB DD DC and DB DD DD, which
    // must not read as C0 and DB DD.
    frame.set(20, {0xC0, 0xDB, 0xDB, 0xC0}).set(130, {0xDB, 0xC0, 0xDD, 0x01}).set(60, {0xDB, 0xDC, 0xDB, 0xDD});
    read(kissFile({kissDataPiece(frame)}));
    auto direct = std::make_unique<TelemetryStore>();
    test::loadFrame(*direct, frame);
    decodeFrame(*direct);
    ASSERT_EQ(store->count(FrameType::Power), 1);
    EXPECT_EQ(store->record(FrameType::Power, 1).values, direct->record(FrameType::Power, 1).values);
    EXPECT_EQ(store->record(FrameType::Power, 1).values[86], 0xDBC0);
    EXPECT_EQ(store->record(FrameType::Power, 1).values[142], 0x01DDC0DBu);
}

TEST_F(KissReader, OnlyCommandByteNineIsAReceiveTime) {
    for (int command : {0x00, 0x01, 0x08, 0x0A, 0x10, 0x19, 0x80, 0x89, 0xFF}) {
        SCOPED_TRACE(command);
        store = std::make_unique<TelemetryStore>();
        log.text.clear();
        Frame frame(7, 30);
        const FileOutcome outcome = read(kissFile({kissDataPiece(frame, static_cast<std::uint8_t>(command))}));
        EXPECT_EQ(outcome.dataFrames, 1);
        EXPECT_EQ(store->count(FrameType::FdirTmtc), 1);
        EXPECT_EQ(store->receiveTimestamp, "");
        EXPECT_EQ(store->frame.bytes[0], command);
    }
}

TEST_F(KissReader, ReceiveTimeTexts) {
    const struct {
        const char* what;
        std::string piece;
        std::string timestamp;
    } cases[] = {
        {"23 characters keep the first 19", kissTimeText("2019-01-05 12:34:56.789"), "2019-01-05 12:34:56"},
        {"10 characters", kissTimeText("2019-01-05"), "2019-01-05"},
        {"no characters", kissTimeText(""), ""},
        {"binary 2026-11-28 14:05:00", kissTimeMs(1795874700000), "2026-11-28 14:05:00"},
        {"milliseconds dropped", kissTimeMs(1795874700999), "2026-11-28 14:05:00"},
        {"leap day", kissTimeMs(1709251199000), "2024-02-29 23:59:59"},
        {"after a century leap day", kissTimeMs(951868800000), "2000-03-01 00:00:00"},
        {"past 2^31 seconds", kissTimeMs(2147483648000), "2038-01-19 03:14:08"},
        {"the epoch", kissTimeMs(0), "1970-01-01 00:00:00"},
        // Only 8 bytes whose first two are 0 are a binary time; the rest is text.
        {"8 bytes, first not 0", kissTimeText("12:34:56"), "12:34:56"},
        {"8 bytes, second not 0", kissTimeText(std::string("\0A345678", 8)), std::string("\0A345678", 8)},
        {"7 bytes starting 00 00", kissTimeText(std::string("\0\0\x01\xA2\x22\x79\x3A", 7)), std::string("\0\0\x01\xA2\x22\x79\x3A", 7)},
        {"9 bytes starting 00 00", kissTimeText(std::string("\0\0\x01\xA2\x22\x79\x3A\xF1\x00", 9)),
         std::string("\0\0\x01\xA2\x22\x79\x3A\xF1\x00", 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store = std::make_unique<TelemetryStore>();
        store->receiveTimestamp = "old";
        log.text.clear();
        const FileOutcome outcome = read(kissFile({c.piece, kissDataPiece(Frame(3))}));
        EXPECT_EQ(store->receiveTimestamp, c.timestamp);
        EXPECT_EQ(store->record(FrameType::General, 1).timestamp, c.timestamp);
        EXPECT_EQ(outcome.dataFrames, 1);
        EXPECT_EQ(log.text.substr(0, c.timestamp.size() + 3), c.timestamp + " | ");
    }
    EXPECT_EQ(formatReceiveTime(1795874700000), "2026-11-28 14:05:00");
}

// Receive times in one file: a day's times share their date text, which must
// change with the day (either way) and hold for years past 9999 as well.
TEST_F(KissReader, ReceiveTimesAcrossDaysInOneFile) {
    const std::uint64_t ms[] = {
        1709251199000,            // 2024-02-29 23:59:59
        1709251199999,            // the same second
        1709251200000,            // 2024-03-01 00:00:00: the next day
        1709164800000,            // 2024-02-29 00:00:00: back a day
        1709251140000,            // 2024-02-29 23:59:00: the same day again
        253402300799000,          // 9999-12-31 23:59:59
        253402300800000,          // year 10000: cut to 19 characters
        253402387199000,          // the same day of year 10000
        1709251200000 + 86400000, // 2024-03-02 00:00:00
        0,                        // the epoch
    };
    std::vector<std::string> pieces;
    for (const std::uint64_t t : ms) {
        pieces.push_back(kissTimeMs(t));
        pieces.push_back(kissDataPiece(Frame(3)));
    }
    read(kissFile(pieces));
    ASSERT_EQ(store->count(FrameType::General), static_cast<int>(std::size(ms)));
    for (std::size_t i = 0; i < std::size(ms); ++i)
        EXPECT_EQ(store->record(FrameType::General, static_cast<int>(i + 1)).timestamp, formatReceiveTime(ms[i])) << i;
    EXPECT_EQ(store->record(FrameType::General, 3).timestamp, "2024-03-01 00:00:00");
    EXPECT_EQ(store->record(FrameType::General, 4).timestamp, "2024-02-29 00:00:00");
    EXPECT_EQ(store->record(FrameType::General, 8).timestamp, "10000-01-01 23:59:5");
}

TEST_F(KissReader, TimeAppliesOnlyToLaterFrames) {
    read(kissFile({kissDataPiece(Frame(3)), kissTimeText("2020-02-02 02:02:02"), kissDataPiece(Frame(3)),
                   kissDataPiece(Frame(3))}));
    ASSERT_EQ(store->count(FrameType::General), 3);
    EXPECT_EQ(store->record(FrameType::General, 1).timestamp, "");
    EXPECT_EQ(store->record(FrameType::General, 2).timestamp, "2020-02-02 02:02:02");
    EXPECT_EQ(store->record(FrameType::General, 3).timestamp, "2020-02-02 02:02:02");
}

TEST_F(KissReader, LargestPieceFitsAndALargerOneIsSkipped) {
    Frame fits(6, 512);  // command byte + 512 = 513 bytes
    fits.set(512, {0x5A});
    Frame tooLong(7, 513);  // 514 bytes
    tooLong.set(20, {0x77});
    const FileOutcome outcome =
        read(kissFile({kissDataPiece(fits), kissDataPiece(tooLong), kissTimeText("later"), kissDataPiece(Frame(3, 30))}));
    EXPECT_EQ(outcome.oversizedPieces, 1);
    EXPECT_EQ(outcome.dataFrames, 2);
    EXPECT_TRUE(outcome.lostData());
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
    EXPECT_EQ(store->count(FrameType::FdirTmtc), 0) << "the oversized frame was decoded";
    EXPECT_EQ(store->count(FrameType::General), 1) << "reading did not go on after the oversized piece";
    const auto lines = logLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 9), " | 512 | ");
    EXPECT_EQ(lines[0].size(), 9u + 1024u);
    EXPECT_EQ(lines[1].substr(0, 14), "later | 030 | ");
    EXPECT_EQ(store->frame.bytes[512], 0x5A) << "the skipped piece touched the buffer";
    ASSERT_EQ(outcome.problems().size(), 1u);
    EXPECT_NE(outcome.problems()[0].find("skipped"), std::string::npos);
}

TEST_F(KissReader, EscapesCountAfterUnescaping) {
    // 514 bytes in the file, 513 after unescaping: it fits.
    Frame frame(6, 512);
    frame.set(300, {0xC0});
    const std::string piece = kissDataPiece(frame);
    ASSERT_EQ(piece.size(), 514u);
    const FileOutcome outcome = read(kissFile({piece}));
    EXPECT_EQ(outcome.oversizedPieces, 0);
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
    EXPECT_EQ(store->frame.count, 512);
    EXPECT_EQ(store->frame.bytes[300], 0xC0);
}

TEST_F(KissReader, ShortFramesReadWhatEarlierFramesLeft) {
    Frame full(5);
    full.fillFields(11);
    Frame shortFrame(5, 20);  // ends at index 20
    shortFrame.set(20, {0x42});
    read(kissFile({kissDataPiece(full), kissDataPiece(shortFrame), std::string(1, '\0')}));
    ASSERT_EQ(store->count(FrameType::Obdh), 3) << "the count-only piece reads type byte 5 left at index 18";
    const auto& first = store->record(FrameType::Obdh, 1).values;
    const auto& second = store->record(FrameType::Obdh, 2).values;
    EXPECT_EQ(second[0], 0x42);
    for (int slot = 1; slot <= 38; ++slot) EXPECT_EQ(second[static_cast<std::size_t>(slot)], first[static_cast<std::size_t>(slot)]) << slot;
    EXPECT_EQ(store->record(FrameType::Obdh, 3).values, second);
    EXPECT_EQ(store->frame.count, 0);
    EXPECT_EQ(logLines().back(), " | 000 | ");
}

TEST_F(KissReader, FullHistoryIsLoggedCountedAndReadingGoesOn) {
    std::vector<std::string> pieces;
    for (int n = 0; n < 1001; ++n) pieces.push_back(kissDataPiece(Frame(5, 30).set(20, {static_cast<std::uint8_t>(n % 256)})));
    pieces.push_back(kissDataPiece(Frame(6, 30)));
    pieces.push_back(kissDataPiece(Frame(5, 30)));
    test::TempDir dir;
    const std::string path = dir.file("full.kss");
    test::writeFile(path, kissFile(pieces));
    const FileOutcome outcome = readKissFile(*store, path, log);
    EXPECT_TRUE(outcome.readable);
    EXPECT_EQ(outcome.dataFrames, 1003);
    EXPECT_EQ(outcome.notStored[2], 2);
    EXPECT_EQ(outcome.notStoredTotal(), 2);
    EXPECT_TRUE(outcome.lostData());
    EXPECT_EQ(store->count(FrameType::Obdh), 1000);
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
    EXPECT_EQ(store->record(FrameType::Obdh, 1000).values[0], 999 % 256);
    EXPECT_EQ(logLines().size(), 1003u);
    const auto problems = outcome.problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], path + ": 2 frames of type 3 (OBDH) not stored: its history already holds 1000 records");
}

TEST(KissFile, UnreadableFilesAreReportedAndNotCreated) {
    test::TempDir dir;
    auto store = std::make_unique<TelemetryStore>();
    TextFrameLog log;
    const std::string missing = dir.file("missing.kss");
    FileOutcome outcome = readKissFile(*store, missing, log);
    EXPECT_FALSE(outcome.readable);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(outcome.path, missing);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading created the file";
    ASSERT_EQ(outcome.problems().size(), 1u);
    EXPECT_EQ(outcome.problems()[0].rfind(missing + ": could not be read: ", 0), 0u);

    outcome = readKissFile(*store, dir.path().string(), log);
    EXPECT_FALSE(outcome.readable);
    EXPECT_NE(outcome.error.find("folder"), std::string::npos) << outcome.error;

    const std::string empty = dir.file("empty.kss");
    test::writeFile(empty, "");
    outcome = readKissFile(*store, empty, log);
    EXPECT_TRUE(outcome.readable);
    EXPECT_FALSE(outcome.lostData());
    EXPECT_EQ(outcome.dataFrames, 0);
    EXPECT_EQ(log.text, "");
}

}  // namespace
}  // namespace orvek
