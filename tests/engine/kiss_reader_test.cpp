// KISS reader: pieces between FENDs, escapes, receive-time frames, the frame
// log line, oversized pieces, full histories and unreadable files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "input/kiss_reader.h"
#include "input/utc_time.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Bytes;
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
        readKissBytes(decoder(), bytes, log, outcome);
        return outcome;
    }
    std::vector<std::string> logLines() const { return test::frameLogLines(log.text); }

    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();

    std::unique_ptr<FrameDecoder> decoderHeld = std::make_unique<FrameDecoder>(*store);
    FrameDecoder& decoder() { return *decoderHeld; }
    // A fresh store and decoder, as at the start of a run.
    void startAgain() {
        store = std::make_unique<TelemetryStore>();
        decoderHeld = std::make_unique<FrameDecoder>(*store);
    }
    TextFrameLog log;
};

TEST_F(KissReader, LogLineHasTimestampCountAndUppercaseHex) {
    Frame frame(5, 141);
    frame.set(20, {0x0A, 0x00, 0x09, 0xAB, 0xF0, 0x1C});
    decoder().setReceiveTime("2019-01-05 12:34:56");
    const FileOutcome outcome = read(kissFile({kissDataPiece(frame)}));
    EXPECT_EQ(log.text, "2019-01-05 12:34:56 | 141 | " + test::hexText(frame.bytes()) + "\r\n");
    EXPECT_NE(log.text.find("0A0009ABF01C"), std::string::npos);
    EXPECT_EQ(outcome.dataFrames, 1);
    EXPECT_EQ(store->count(FrameType::Obdh), 1);
    EXPECT_EQ(decoder().buffer().count, 141);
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
        startAgain();
        log.text.clear();
        read(c.bytes);
        EXPECT_EQ(logLines(), c.lines);
        EXPECT_EQ(decoder().receiveTime(), c.timestamp);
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
    FrameDecoder directDecoder(*direct);
    test::loadFrame(directDecoder, frame);
    directDecoder.decodeBuffer();
    ASSERT_EQ(store->count(FrameType::Power), 1);
    EXPECT_EQ(store->record(FrameType::Power, 1).values, direct->record(FrameType::Power, 1).values);
    EXPECT_EQ(store->record(FrameType::Power, 1).values[86], 0xDBC0);
    EXPECT_EQ(store->record(FrameType::Power, 1).values[142], 0x01DDC0DBu);
}

TEST_F(KissReader, OnlyCommandByteNineIsAReceiveTime) {
    for (int command : {0x00, 0x01, 0x08, 0x0A, 0x10, 0x19, 0x80, 0x89, 0xFF}) {
        SCOPED_TRACE(command);
        startAgain();
        log.text.clear();
        Frame frame(7, 30);
        const FileOutcome outcome = read(kissFile({kissDataPiece(frame, static_cast<std::uint8_t>(command))}));
        EXPECT_EQ(outcome.dataFrames, 1);
        EXPECT_EQ(store->count(FrameType::FdirTmtc), 1);
        EXPECT_EQ(decoder().receiveTime(), "");
        EXPECT_EQ(decoder().buffer().bytes[0], command);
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
        startAgain();
        decoder().setReceiveTime("old");
        log.text.clear();
        const FileOutcome outcome = read(kissFile({c.piece, kissDataPiece(Frame(3))}));
        EXPECT_EQ(decoder().receiveTime(), c.timestamp);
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
    EXPECT_EQ(decoder().buffer().bytes[512], 0x5A) << "the skipped piece touched the buffer";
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
    EXPECT_EQ(decoder().buffer().count, 512);
    EXPECT_EQ(decoder().buffer().bytes[300], 0xC0);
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
    EXPECT_EQ(decoder().buffer().count, 0);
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
    const FileOutcome outcome = readKissFile(decoder(), path, log);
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

// Once a history is full its frames need no receive time text, and the reader
// leaves it unwritten for them; every frame that is stored, logged or shown to
// a hook must still get the time of the last receive-time frame before it,
// and between two pieces fed the store holds that time as well. The frames
// after the full history mix binary and text times, a type byte of no type,
// frames not stored and frames stored, read whole and cut into pieces of 1, 7
// and 100 bytes, with and without a frame log and with the hooks set.
TEST(KissReaderFullHistory, EveryFrameGetsTheLastReceiveTime) {
    const std::uint64_t day = 1795824000000;  // 2026-11-28 00:00:00
    const std::optional<FrameType> fullType = typeOfTypeByte(3), otherType = typeOfTypeByte(4);
    ASSERT_TRUE(fullType && otherType);
    const FrameType full = *fullType, other = *otherType;
    std::string head = "\xC0";
    for (int i = 0; i < kHistoryCapacity; ++i) head += kissTimeMs(day + 1000u * static_cast<unsigned>(i)) + "\xC0" + kissDataPiece(Frame(3)) + "\xC0";

    // The rest of the file, piece by piece: each data frame with the time it
    // must get, each time frame with the text it leaves in the store.
    struct Piece {
        std::string bytes;
        bool data;
        std::string time;
    };
    const auto binary = [&](std::uint64_t ms) { return Piece{kissTimeMs(ms), false, formatReceiveTime(ms)}; };
    const auto text = [](const char* t) { return Piece{kissTimeText(t), false, t}; };
    const auto frame = [](int typeByte) { return Piece{kissDataPiece(Frame(typeByte)), true, ""}; };
    std::vector<Piece> tail = {
        binary(day + 86'399'000), frame(3), frame(4),                // not stored, then stored
        binary(day + 90'000'000), frame(3), binary(day + 90'001'000), frame(0x99), frame(4),
        binary(day + 200'000'000), text("2030-01-01 00:00:00"), frame(3), frame(4),
        text("text first"), binary(253402300800000), frame(3), frame(3),  // a year past 9999
        binary(0), frame(4), binary(day), frame(3)};                  // the last time is not stored
    std::string last = formatReceiveTime(day + 999'000);
    for (Piece& p : tail) {
        if (p.data) p.time = last;
        else last = p.time;
    }
    std::string bytes;
    std::vector<std::pair<std::size_t, std::string>> timeAfter;  // (bytes up to its closing FEND, time)
    for (const Piece& p : tail) {
        bytes += p.bytes + "\xC0";
        if (!p.data) timeAfter.emplace_back(bytes.size(), p.time);
    }

    for (const bool logged : {false, true})
        for (const bool hooks : {false, true})
            for (const std::size_t cut : {bytes.size(), std::size_t{1}, std::size_t{7}, std::size_t{100}}) {
                SCOPED_TRACE(testing::Message() << "log " << logged << ", hooks " << hooks << ", pieces of " << cut);
                auto store = std::make_unique<TelemetryStore>();
                FrameDecoder frames(*store);
                TextFrameLog textLog;
                NullFrameLog noLog;
                FrameLog& log = logged ? static_cast<FrameLog&>(textLog) : noLog;
                FileOutcome outcome;
                KissStreamDecoder decoder(frames, log, outcome);
                decoder.feed(head);
                ASSERT_EQ(store->count(full), kHistoryCapacity);
                ASSERT_EQ(frames.receiveTime(), formatReceiveTime(day + 999'000));
                std::vector<std::string> seenByHook;  // the store's time as each decoded frame is announced
                std::vector<std::string> seenBeforeFrame;
                if (hooks) {
                    decoder.onFrame = [&](std::string_view, const FrameBuffer&) { seenBeforeFrame.push_back(frames.receiveTime()); };
                    decoder.onDecoded = [&](std::optional<FrameType>, bool) { seenByHook.push_back(frames.receiveTime()); };
                }
                for (std::size_t at = 0; at < bytes.size(); at += cut) {
                    decoder.feed(std::string_view(bytes).substr(at, cut));
                    const std::size_t fed = std::min(at + cut, bytes.size());
                    std::string expected = formatReceiveTime(day + 999'000);
                    for (const auto& [end, time] : timeAfter)
                        if (end <= fed) expected = time;
                    ASSERT_EQ(frames.receiveTime(), expected) << "after " << fed << " bytes";
                }
                decoder.finish();

                std::vector<std::string> dataTimes;
                for (const Piece& p : tail)
                    if (p.data) dataTimes.push_back(p.time);
                // Stored frames: each one's record holds its time.
                EXPECT_EQ(outcome.dataFrames, kHistoryCapacity + static_cast<int>(dataTimes.size()));
                EXPECT_EQ(outcome.notStored[typeIndex(full)], 6);
                EXPECT_EQ(outcome.notStoredTotal(), 6);
                ASSERT_EQ(store->count(other), 4);
                std::vector<std::string> recordTimes;
                for (int n = 1; n <= 4; ++n) recordTimes.push_back(store->record(other, n).timestamp.str());
                const std::vector<std::string> expectedRecords = {formatReceiveTime(day + 86'399'000),
                                                                  formatReceiveTime(day + 90'001'000),
                                                                  "2030-01-01 00:00:00", formatReceiveTime(0)};
                EXPECT_EQ(recordTimes, expectedRecords);
                if (logged) {
                    const auto lines = test::frameLogLines(textLog.text);
                    ASSERT_EQ(lines.size(), kHistoryCapacity + dataTimes.size());
                    for (std::size_t i = 0; i < dataTimes.size(); ++i) {
                        const std::string& line = lines[kHistoryCapacity + i];
                        EXPECT_EQ(line.substr(0, dataTimes[i].size() + 3), dataTimes[i] + " | ") << i;
                    }
                }
                if (hooks) {
                    EXPECT_EQ(seenByHook, dataTimes);
                    // A frame is announced before its own time applies: the
                    // time frames see the time before them, data frames their own.
                    std::vector<std::string> before;
                    std::string previous = formatReceiveTime(day + 999'000);
                    for (const Piece& p : tail) {
                        before.push_back(p.data ? p.time : previous);
                        if (!p.data) previous = p.time;
                    }
                    EXPECT_EQ(seenBeforeFrame, before);
                }
                EXPECT_EQ(frames.receiveTime(), formatReceiveTime(day));
            }
}

// A log that keeps the lines it is given, as the command line and a live
// session do: KISS frames reach it through the default appendFrame.
class LineLog : public FrameLog {
public:
    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// One entry of a frame log: a line, or a KISS data frame (time and bytes).
struct LogEntry {
    bool frame;
    std::string text;  // the line, or the frame's receive time
    Bytes bytes;
};

void feedLog(FrameLog& log, const std::vector<LogEntry>& entries) {
    for (const LogEntry& e : entries) {
        if (e.frame) log.appendFrame(e.text, e.bytes);
        else log.appendLine(e.text);
    }
}

// The lines the ring hands over, written out.
std::vector<std::string> takeLines(RecentFrameLog& recent) {
    std::vector<std::string> lines;
    for (const FrameLogLine& line : recent.takeKept()) lines.push_back(line.text());
    return lines;
}

// The ring of the window keeps the last lines as the whole log has them,
// however lines and frames are mixed, whether or not it is full, and counts
// the others; so does it after being emptied and filled again.
TEST(RecentFrameLog, KeepsTheTailOfTheWholeLogWithLinesAndFramesMixed) {
    Bytes one = {0xAB};
    Bytes longest(512);
    for (std::size_t i = 0; i < longest.size(); ++i) longest[i] = static_cast<std::uint8_t>(255 - i % 256);
    const Bytes none;
    const std::string day = "2024-03-01 10:00:0";
    auto line = [](std::string text) { return LogEntry{false, std::move(text), {}}; };
    auto frame = [](std::string time, Bytes bytes) { return LogEntry{true, std::move(time), std::move(bytes)}; };

    // The whole log of a few entries, written out: the line format itself.
    {
        TextFrameLog text;
        LineLog lines;
        for (FrameLog* log : {static_cast<FrameLog*>(&text), static_cast<FrameLog*>(&lines)})
            feedLog(*log, {frame(day + "1", one), line("a text dump line"), frame("", none), frame("T", {0x00, 0xC0, 0x7F})});
        const std::vector<std::string> expected = {day + "1 | 001 | AB", "a text dump line", " | 000 | ", "T | 003 | 00C07F"};
        EXPECT_EQ(test::frameLogLines(text.text), expected);
        EXPECT_EQ(lines.lines, expected);
    }

    const struct {
        const char* what;
        std::size_t capacity;
        std::vector<LogEntry> entries;
    } cases[] = {
        {"nothing", 3, {}},
        {"frames below capacity", 3, {frame(day + "1", one), frame(day + "2", longest)}},
        {"mixed, at capacity", 3, {line("first line"), frame(day + "1", longest), line("last line")}},
        {"mixed, one above", 3, {frame(day + "1", one), line("line 2"), frame(day + "3", longest), line("line 4")}},
        {"mixed, far above", 3,
         {line("1"), frame(day + "2", longest), frame(day + "3", one), line("4"), line("5"), frame("", longest),
          frame(day + "7", none), line("8"), frame(day + "9", one), frame(day + "10 and more", longest)}},
        {"lines only, above", 2, {line("1"), line("2"), line("3")}},
        {"frames only, above", 2, {frame("a", one), frame("b", longest), frame("c", one), frame("d", longest)}},
        {"capacity 1", 1, {frame(day + "1", longest), line("2"), frame(day + "3", one)}},
        {"capacity 0 keeps one", 0, {line("1"), frame(day + "2", one)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecentFrameLog recent(c.capacity);
        // Three fills of the same ring: the entries, the entries reversed (each
        // slot now holds what another one held) and the entries again.
        std::vector<LogEntry> reversed(c.entries.rbegin(), c.entries.rend());
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            const std::vector<LogEntry>& entries = round == 1 ? reversed : c.entries;
            TextFrameLog whole;
            LineLog lines;
            feedLog(whole, entries);
            feedLog(lines, entries);
            feedLog(recent, entries);
            const std::vector<std::string> all = test::frameLogLines(whole.text);
            ASSERT_EQ(all.size(), entries.size());
            EXPECT_EQ(lines.lines, all);
            const std::size_t kept = std::min(all.size(), std::max<std::size_t>(c.capacity, 1));
            const std::vector<std::string> tail(all.end() - static_cast<std::ptrdiff_t>(kept), all.end());
            EXPECT_EQ(recent.droppedLines(), all.size() - kept);
            EXPECT_EQ(takeLines(recent), tail);
            EXPECT_TRUE(recent.takeKept().empty());
            EXPECT_EQ(recent.droppedLines(), 0u);
        }
    }
}

// The KISS reader hands its data frames to the ring of the window: the lines
// kept are the last ones of the whole log of the same file.
TEST(RecentFrameLog, KeepsTheLastLinesOfAKissFile) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 9; ++i) {
        pieces.push_back(kissTimeMs(1'700'000'000'000 + static_cast<std::uint64_t>(i) * 61'000));
        test::Bytes data(i % 2 == 0 ? 1 : 512, static_cast<std::uint8_t>(0xC0 + i));  // FEND and FESC bytes escaped
        data.insert(data.begin(), 0x00);
        pieces.push_back(test::kissEscape(data));
    }
    const std::string file = kissFile(pieces);
    for (const std::size_t capacity : {std::size_t{4}, std::size_t{9}, std::size_t{20}}) {
        SCOPED_TRACE(capacity);
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        TextFrameLog whole;
        FileOutcome wholeOutcome;
        readKissBytes(decoder, file, whole, wholeOutcome);
        const std::vector<std::string> all = test::frameLogLines(whole.text);
        ASSERT_EQ(all.size(), 9u);
        ASSERT_EQ(all[1].substr(0, 28), "2023-11-14 22:14:21 | 512 | ");

        auto again = std::make_unique<TelemetryStore>();
        FrameDecoder againDecoder(*again);
        RecentFrameLog recent(capacity);
        FileOutcome outcome;
        readKissBytes(againDecoder, file, recent, outcome);
        const std::size_t kept = std::min<std::size_t>(capacity, all.size());
        EXPECT_EQ(recent.droppedLines(), all.size() - kept);
        EXPECT_EQ(takeLines(recent), std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(kept), all.end()));
    }
}

TEST(KissFile, UnreadableFilesAreReportedAndNotCreated) {
    test::TempDir dir;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    TextFrameLog log;
    const std::string missing = dir.file("missing.kss");
    FileOutcome outcome = readKissFile(decoder, missing, log);
    EXPECT_FALSE(outcome.readable);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(outcome.path, missing);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "reading created the file";
    ASSERT_EQ(outcome.problems().size(), 1u);
    EXPECT_EQ(outcome.problems()[0].rfind(missing + ": could not be read: ", 0), 0u);

    outcome = readKissFile(decoder, dir.path().string(), log);
    EXPECT_FALSE(outcome.readable);
    EXPECT_NE(outcome.error.find("folder"), std::string::npos) << outcome.error;

    const std::string empty = dir.file("empty.kss");
    test::writeFile(empty, "");
    outcome = readKissFile(decoder, empty, log);
    EXPECT_TRUE(outcome.readable);
    EXPECT_FALSE(outcome.lostData());
    EXPECT_EQ(outcome.dataFrames, 0);
    EXPECT_EQ(log.text, "");
}

}  // namespace
}  // namespace orvek
