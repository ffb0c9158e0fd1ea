// The stream readers: bytes handed in pieces cut anywhere (inside a frame, an
// escape pair or a line) give exactly what the same bytes give at once, and
// a hole of zero bytes gives what the zero bytes give.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "export/csv_export.h"
#include "input/kiss_reader.h"
#include "input/text_dump_reader.h"
#include "test_support.h"

namespace orvek {
namespace {

// Everything a read leaves behind that a user can see.
struct ReadResult {
    std::string log;
    int dataFrames = 0, oversized = 0, truncated = 0;
    std::array<int, kTypeCount> notStored{};
    std::size_t characters = 0;
    long lineFeeds = 0;
    std::array<std::string, kTypeCount> csv;
    std::string timestamp;
    int frameCount = 0;
    std::array<std::uint8_t, kFrameBufferSize> frameBytes{};

    bool operator==(const ReadResult&) const = default;
};

// Hands the bytes to a reader in pieces ending at the given cuts (ascending
// offsets); a piece {offset, n} in zeros is handed as a hole of n zero bytes.
template <class Reader>
ReadResult readInPieces(std::string_view bytes, const std::vector<std::size_t>& cuts, bool zerosAsHoles = false) {
    // One store for all reads (making one is slow with the sanitizers), set
    // back to what a fresh store holds: counts 0. Appending a record sets all
    // of its values. A fresh decoder: an empty frame buffer and timestamp.
    static const auto store = std::make_unique<TelemetryStore>();
    store->resetCounts();
    FrameDecoder decoder(*store);
    TextFrameLog log;
    FileOutcome outcome;
    {
        Reader reader(decoder, log, outcome);
        auto hand = [&](std::string_view piece) {
            if (!zerosAsHoles) return reader.feed(piece);
            // Runs of zero bytes go in as holes, the rest as bytes.
            std::size_t i = 0;
            while (i < piece.size()) {
                std::size_t j = i;
                const bool zero = piece[i] == '\0';
                while (j < piece.size() && (piece[j] == '\0') == zero) ++j;
                if (zero)
                    reader.feedZeros(j - i);
                else
                    reader.feed(piece.substr(i, j - i));
                i = j;
            }
        };
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            hand(bytes.substr(at, cut - at));
            at = cut;
        }
        hand(bytes.substr(at));
        reader.finish();
    }
    ReadResult r;
    r.log = log.text;
    r.dataFrames = outcome.dataFrames;
    r.oversized = outcome.oversizedPieces;
    r.truncated = outcome.truncatedBlocks;
    r.notStored = outcome.notStored;
    r.characters = outcome.characters;
    r.lineFeeds = outcome.lineFeeds;
    for (const FrameType t : kAllFrameTypes) r.csv[typeIndex(t)] = test::csvText(*store, t, catalogueNames(), ".");
    r.timestamp = decoder.receiveTime();
    r.frameCount = decoder.buffer().count;
    r.frameBytes = decoder.buffer().bytes;
    return r;
}

std::string fileBytes(const std::string& path) { return test::readFile(path); }

// KISS bytes that put escapes, time frames, empty pieces, a piece that only
// fits once unescaped and pieces too long for the buffer next to each other.
std::string trickyKiss() {
    test::Frame escaped(5, 141);
    escaped.set(20, {0xDB, 0xC0, 0xDB, 0xDD, 0xDC, 0xDB, 0x41, 0xC0});
    test::Frame fits(6, 512);
    fits.set(100, {0xC0, 0xC0, 0xDB});  // 515 bytes in the file, 513 in the buffer
    const test::Frame tooLong(4, 600);
    std::string bytes = test::kissFile({test::kissTimeText("2026-11-28 14:05:00.123"), test::kissDataPiece(escaped), "",
                                        test::kissDataPiece(fits), test::kissDataPiece(tooLong),
                                        test::kissTimeMs(1'700'000'000'000), test::kissDataPiece(test::Frame(3, 2))});
    bytes += std::string(2000, '\x22') + "\xc0";  // a piece longer than three buffers
    bytes += "\xdb\xdd\xdc\x00\xdb";              // and an unfinished one
    return bytes;
}

// A text dump with CR LF and LF line ends, a dump cut by the buffer, an end
// line whose asterisks are far from its start and a last line without end.
std::string trickyText() {
    std::string text = test::textDumpBlock(test::Frame(5, 141), test::DumpOptions().withTime("2026-11-28 14:05:00 UTC"));
    text += test::textDumpBlock(test::Frame(4, 141), test::DumpOptions().withTime("2026-11-28 14:06:00").withCrLf());
    text += std::string(70, 'x') + "*****************" + "-" + std::string(18, '*') + "\n";
    text += test::textDumpBlock(test::Frame(3, 600));
    text += "0000: 9e a4 60 6e";
    return text;
}

TEST(StreamReaders, SingleCutsGiveTheWholeRead) {
    const struct {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"grsat-kiss-out.kss", fileBytes(std::string(ORVEK_TEST_DATA) + "/grsat-kiss-out.kss"), false},
        {"tricky KISS", trickyKiss(), false},
        {"grsat-hexdump.txt", fileBytes(std::string(ORVEK_TEST_DATA) + "/grsat-hexdump.txt"), true},
        {"tricky text dump", trickyText(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&](const std::vector<std::size_t>& cuts) {
            return c.text ? readInPieces<TextDumpStreamReader>(c.bytes, cuts) : readInPieces<KissStreamDecoder>(c.bytes, cuts);
        };
        const ReadResult whole = read({});
        ASSERT_GT(whole.dataFrames, 0);
        // Every position of the first 2 KB (several frames or dumps whole),
        // every 13th after it.
        for (std::size_t cut = 0; cut <= c.bytes.size(); cut += cut < 2048 ? 1 : 13) {
            if (!(read({cut}) == whole)) {
                ADD_FAILURE() << "cut at " << cut << " of " << c.bytes.size();
                break;
            }
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t i = 1; i < c.bytes.size(); ++i) everyByte.push_back(i);
        EXPECT_TRUE(read(everyByte) == whole) << "one byte at a time";
    }
}

TEST(StreamReaders, RandomCutsOfTheSamplePassGiveTheWholeRead) {
    const std::string examples = ORVEK_EXAMPLES;
    const struct {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"sample-pass.kss", fileBytes(examples + "/sample-pass.kss"), false},
        {"sample-pass.txt", fileBytes(examples + "/sample-pass.txt"), true},
    };
    std::mt19937 random(20261213);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&](const std::vector<std::size_t>& cuts) {
            return c.text ? readInPieces<TextDumpStreamReader>(c.bytes, cuts) : readInPieces<KissStreamDecoder>(c.bytes, cuts);
        };
        const ReadResult whole = read({});
        ASSERT_GT(whole.dataFrames, 100);
        for (int round = 0; round < 20; ++round) {
            // Pieces of 1 byte up to a few frames long.
            std::uniform_int_distribution<std::size_t> step(1, round % 2 ? 8 : 700);
            std::vector<std::size_t> cuts;
            for (std::size_t at = step(random); at < c.bytes.size(); at += step(random)) cuts.push_back(at);
            ASSERT_TRUE(read(cuts) == whole) << "round " << round << ", " << cuts.size() << " cuts";
        }
    }
}

TEST(StreamReaders, HolesReadAsTheirZeroBytes) {
    // Zero bytes inside frames, between them, in a long line and at the end.
    std::string kiss = trickyKiss();
    kiss.insert(40, std::string(10, '\0'));
    kiss.insert(0, std::string(3000, '\0'));
    kiss += std::string(5000, '\0') + "\xc0" + std::string(100, '\0') + "\xc0";
    std::string text = trickyText();
    text.insert(0, std::string(100, '\0') + "\n");
    text.insert(text.find("0010:"), std::string(1, '\0'));
    text += std::string(100000, '\0');
    EXPECT_TRUE(readInPieces<KissStreamDecoder>(kiss, {}, true) == readInPieces<KissStreamDecoder>(kiss, {}));
    EXPECT_TRUE(readInPieces<KissStreamDecoder>(kiss, {35, 41, 3001}, true) == readInPieces<KissStreamDecoder>(kiss, {}));
    EXPECT_TRUE(readInPieces<TextDumpStreamReader>(text, {}, true) == readInPieces<TextDumpStreamReader>(text, {}));
    EXPECT_TRUE(readInPieces<TextDumpStreamReader>(text, {50, 101}, true) == readInPieces<TextDumpStreamReader>(text, {}));
}

// The frames the decoder announces, each put between two FENDs as it came,
// read back as the original bytes read, cut anywhere: this is what a capture
// file holds. Every data frame is announced once after its decoding.
TEST(StreamReaders, AnnouncedFramesReadBackAsTheWholeStream) {
    const std::string examples = ORVEK_EXAMPLES;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"tricky KISS", trickyKiss()}, {"sample-pass.kss", fileBytes(examples + "/sample-pass.kss")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder frames(*store);
        NullFrameLog log;
        FileOutcome outcome;
        std::string announced;
        int decoded = 0;
        std::array<int, kTypeCount> stored{};
        KissStreamDecoder decoder(frames, log, outcome);
        decoder.onFrame = [&](std::string_view escaped, const FrameBuffer& frame) {
            EXPECT_EQ(static_cast<unsigned char>(escaped.front()), frame.bytes[0]);
            announced += '\xc0';
            announced += escaped;
            announced += '\xc0';
        };
        decoder.onDecoded = [&](std::optional<FrameType> type, bool wasStored) {
            ++decoded;
            if (wasStored) {
                ASSERT_TRUE(type) << "a frame was stored without a type";
                ++stored[typeIndex(*type)];
            }
        };
        for (std::size_t at = 0; at < c.bytes.size(); at += 5) decoder.feed(std::string_view(c.bytes).substr(at, 5));
        decoder.finish();
        EXPECT_EQ(decoded, outcome.dataFrames);
        for (const FrameType t : kAllFrameTypes) EXPECT_EQ(stored[typeIndex(t)], store->count(t)) << typeNumber(t);
        const ReadResult original = readInPieces<KissStreamDecoder>(c.bytes, {});
        ReadResult back = readInPieces<KissStreamDecoder>(announced, {});
        back.oversized = original.oversized;  // pieces too long are not frames and are not announced
        EXPECT_TRUE(back == original);
    }
}

// A dump too long for the frame length count (more than 65,534 hex digits)
// is reported as cut, as a dump of 514 to 32,767 bytes is; so is one beyond
// the reader's limit for the hex text of a dump.
TEST(StreamReaders, DumpsTooLongForTheCountAreReportedAsCut) {
    const struct {
        int bytes;
        int cut;
    } cases[] = {{512, 0}, {528, 1}, {32752, 1}, {32768, 1}, {40000, 1}, {600000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        NullFrameLog log;
        FileOutcome outcome;
        std::string text = test::textDumpBlock(test::Frame(5, 141));  // count 141 before the long dump
        // Hex lines of 16 bytes: only offsets 00xx are taken, so the long dump repeats offset 0000.
        std::string line = "0000:";
        for (int i = 0; i < 16; ++i) line += " 5a";
        line += "\n";
        for (int i = 0; i < c.bytes / 16; ++i) text += line;
        text += "**********************************\n";
        readTextDumpText(decoder, text, log, outcome);
        EXPECT_EQ(outcome.truncatedBlocks, c.cut);
        EXPECT_EQ(outcome.dataFrames, 2);
        EXPECT_EQ(outcome.problems().size(), static_cast<std::size_t>(c.cut));
    }
}

}  // namespace
}  // namespace orvek
