// The two real files written by the gr-satellites decoder for the same ten
// frames: a KISS file with binary receive times and a text dump.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>

#include "core/catalogue.h"
#include "input/open_command.h"
#include "test_support.h"

namespace orvek {
namespace {

const std::string kData = ORVEK_TEST_DATA;

struct ReadSample {
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    std::unique_ptr<OpenState> state = std::make_unique<OpenState>(*store);
    TextFrameLog log;
    OpenResult result;

    ReadSample(InputKind kind, const std::string& name) {
        result = runOpenCommand(*state, kind, {kData + "/" + name}, log);
    }
};

TEST(RealSamples, KissFileAndTextDumpGiveTheSameRecords) {
    const ReadSample kiss(InputKind::Kiss, "grsat-kiss-out.kss");
    const ReadSample text(InputKind::TextDump, "grsat-hexdump.txt");
    for (const ReadSample* s : {&kiss, &text}) {
        ASSERT_EQ(s->result.files.size(), 1u);
        EXPECT_TRUE(s->result.files[0].readable) << s->result.files[0].error;
        EXPECT_FALSE(s->result.lostData());
        EXPECT_EQ(s->result.files[0].dataFrames, 10);
        EXPECT_EQ(s->result.summaryLines, (std::vector<std::string>{"type 1: 2", "type 2: 2", "type 3: 2", "type 4: 2",
                                                                    "type 5: 2", "type 6: 0", "type 7: 0"}));
    }
    for (const FrameType type : kAllFrameTypes) {
        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE("type " + std::to_string(typeNumber(type)) + " record " + std::to_string(n));
            const TelemetryRecord& k = kiss.store->record(type, n);
            const TelemetryRecord& t = text.store->record(type, n);
            EXPECT_EQ(k.link, "ORVEK  -> GROUND");
            EXPECT_EQ(t.link, k.link);
            for (int slot = 0; slot < kSlotCount; ++slot)
                EXPECT_EQ(std::bit_cast<std::uint64_t>(t.values[static_cast<std::size_t>(slot)]),
                          std::bit_cast<std::uint64_t>(k.values[static_cast<std::size_t>(slot)]))
                    << "slot " << slot;
            // The binary receive times read as times; the dump has no time lines.
            EXPECT_EQ(k.timestamp, "2026-11-28 14:05:00");
            EXPECT_EQ(t.timestamp, "");
        }
        // The two records of a type are different frames.
        EXPECT_NE(kiss.store->record(type, 1).values, kiss.store->record(type, 2).values);
    }
    // The float fields hold ordinary float values: read at the right offsets
    // they are finite numbers, never NaN or infinity.
    for (const FrameType type : kAllFrameTypes)
        for (const FieldSpec& f : frameLayout(type))
            if (f.encoding == FieldEncoding::F32)
                for (int n = 1; n <= 2; ++n) {
                    const double v = kiss.store->record(type, n).values[static_cast<std::size_t>(f.slot)];
                    EXPECT_TRUE(std::isfinite(v)) << "slot " << f.slot << ": " << v;
                }
}

TEST(RealSamples, FrameLogsShowTheSameFrames) {
    const ReadSample kiss(InputKind::Kiss, "grsat-kiss-out.kss");
    const ReadSample text(InputKind::TextDump, "grsat-hexdump.txt");
    const auto kissLines = test::frameLogLines(kiss.log.text);
    const auto textLines = test::frameLogLines(text.log.text);
    ASSERT_EQ(kissLines.size(), 10u);
    ASSERT_EQ(textLines.size(), 20u);
    const char* types = "3124531245";  // type bytes 5, 3, 4, 6, 7 twice
    for (std::size_t i = 0; i < 10; ++i) {
        const std::string& k = kissLines[i];
        ASSERT_EQ(k.substr(0, 28), "2026-11-28 14:05:00 | 141 | ");
        const std::string hex = k.substr(28);
        EXPECT_EQ(hex.size(), 282u);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(textLines[2 * i + 1], " | 141 | " + std::string(1, types[i]) + " | " + hex);
        EXPECT_EQ(textLines[2 * i].substr(textLines[2 * i].rfind(" | ") + 3), hex);
    }
    EXPECT_EQ(textLines[0], " | 000 | -2 | " + kissLines[0].substr(28));
}

}  // namespace
}  // namespace orvek
