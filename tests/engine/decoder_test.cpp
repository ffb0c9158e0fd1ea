// Frame dispatch, the record header and the five layouts on frames built
// byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/decoder.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Bytes;
using test::Frame;
using test::loadFrame;

// Bytes that Frame::set writes into a test frame, starting at the given frame position.
struct BytesAt {
    int index;
    test::Bytes bytes;
};

// One layout check: a frame of the given type byte with only the listed bytes set, and the slots
// that must then be nonzero with their exact values.
struct LayoutCase {
    const char* what;
    int typeByte;
    std::vector<BytesAt> bytes;
    std::map<int, double> slots;  // every other slot of the record must be 0
};

// One frame per case, all field bytes 0 but the given ones; the whole record
// is checked, so a byte read by the wrong slot or at the wrong width shows.
TEST(Decoder, LayoutEdgeCases) {
    // Multi-byte fields are little-endian, as the expected values show. 0x18,0xFC reads 0xFC18,
    // which is -1000 as s16. 0x01,0x00,0x00,0x80 reads 0x80000001, which is 2147483649 as u32.
    // 0x04,0x03,0x02,0x01 reads 0x01020304, which is 16909060. A 0x10 in the seventh byte of a u64
    // gives 2^52. For the FDIR AFC fields, 0xF0 is 240/16 = 15 as u8 and -16/16 = -1 as s8.
    const std::vector<LayoutCase> cases = {
        {"General s16 TT_ERROR", 3, {{102, {0xFF, 0xFF}}}, {{69, -1}}},
        {"General u16 TT_ERROR", 3, {{109, {0xFF, 0xFF}}}, {{72, 65535}}},
        {"General MT_ERROR pair", 3, {{132, {0x01, 0x00, 0x02, 0x00}}}, {{81, 1}, {82, 2}}},
        {"General f32 unscaled", 3, {{70, {0x00, 0x00, 0x80, 0x3F}}}, {{56, 1.0}}},
        {"General battery current", 3, {{82, {0x18, 0xFC}}}, {{59, -1000}}},
        {"General last field", 3, {{136, {0x07, 0x34, 0x12}}}, {{83, 7}, {84, 4660}}},
        {"Power battery temperature", 4, {{62, {0x9C, 0xFF}}}, {{107, -100 * 0.01}}},
        {"Power board temperature u16", 4, {{78, {0xFF, 0xFF}}}, {{116, 65535 * 0.1}}},
        {"Power panel temperature s16", 4, {{44, {0xFF, 0xFF}}}, {{98, -1 * 0.1}}},
        {"Power battery current", 4, {{50, {0xFF, 0xFF}}}, {{101, -1}}},
        {"Power OBDH current", 4, {{82, {0xFF, 0xFF}}}, {{118, 65535}}},
        {"Power equipment status", 4, {{130, {0x01, 0x00, 0x00, 0x80}}}, {{142, 2147483649.0}}},
        {"Power last field", 4, {{138, {0x04, 0x03, 0x02, 0x01}}}, {{144, 16909060}}},
        {"OBDH temperature, odd byte unread", 5, {{80, {0xFF, 0x7F}}}, {{16, -1 * 0.1}}},
        {"OBDH temperature 127", 5, {{80, {0x7F}}}, {{16, 127 * 0.1}}},
        {"OBDH temperature -128", 5, {{80, {0x80}}}, {{16, -128 * 0.1}}},
        {"OBDH all odd bytes unread", 5, {{81, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}}}, {}},
        {"OBDH last temperature", 5, {{100, {0x05}}}, {{26, 5 * 0.1}}},
        {"OBDH power time u64", 5, {{63, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}}}, {{13, 4294967297.0}}},
        {"OBDH equipment status", 5, {{23, {0xFF, 0xFF, 0xFF, 0xFF}}}, {{3, 4294967295.0}}},
        {"OBDH last field", 5, {{140, {0x02, 0x01}}}, {{38, 258}}},
        {"AOCS quaternion", 6, {{26, {0x00, 0x00, 0x80, 0x3F}}}, {{148, 1.0}}},
        {"AOCS temperature", 6, {{94, {0x06, 0xFF}}}, {{164, -250 * 0.1}}},
        {"AOCS pressures", 6, {{128, {0xFF, 0xFF, 0xFF, 0xFF}}}, {{181, 65535}, {182, 65535}}},
        {"AOCS transition u64", 6, {{78, {0, 0, 0, 0, 0, 0, 0x10, 0}}}, {{161, 4503599627370496.0}}},
        {"AOCS last field", 6, {{140, {0x9C, 0xFF}}}, {{187, -100 * 0.1}}},
        {"FDIR AFC u8 / 16", 7, {{110, {0xF0}}}, {{223, 15}}},
        {"FDIR AFC s8 / 16", 7, {{126, {0xF0}}}, {{233, -1}}},
        {"FDIR RSSI", 7, {{103, {0x9C}}}, {{219, -100}}},
        {"FDIR TMTC temperature", 7, {{106, {0x06, 0xFF}}}, {{221, -250 * 0.1}}},
        {"FDIR last field", 7, {{135, {0x01, 0x00, 0x00, 0x00}}}, {{236, 1}}},
    };
    // Each case gets a fresh store and decoder, because a decoder's buffer keeps bytes from
    // earlier frames and would leak them into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        // The frame is 160 bytes long, so the last field of every layout (up to position 140) lies
        // inside it.
        Frame frame(c.typeByte, 160);
        for (const auto& b : c.bytes) frame.set(b.index, b.bytes);
        loadFrame(decoder, frame);
        const DecodeResult result = decoder.decodeBuffer().result;
        ASSERT_EQ(result.status, DecodeStatus::Stored);
        // Maps the type byte to its FrameType; all the cases use bytes 3 to 7, so the mapping must
        // succeed.
        const std::optional<FrameType> type = typeOfTypeByte(c.typeByte);
        ASSERT_TRUE(type);
        EXPECT_EQ(result.type, *type);
        // Only the frame's own type gains a record; every other history stays at zero.
        for (const FrameType t : kAllFrameTypes) EXPECT_EQ(store->count(t), t == *type ? 1 : 0);
        // Records are numbered from 1, and the count is the newest, so the first stored frame is
        // record 1.
        const TelemetryRecord& rec = store->record(*type, 1);
        // The comparison is exact, so a scaled value such as -100 * 0.01 must be computed the same
        // way the decoder computes it.
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const auto it = c.slots.find(slot);
            EXPECT_EQ(rec.values[static_cast<std::size_t>(slot)], it == c.slots.end() ? 0.0 : it->second) << "slot " << slot;
        }
    }
}

// With every field byte set, each record fills its own slot range and
// nothing else; slot 85 stays 0.
TEST(Decoder, RecordsFillOnlyTheirTypesSlots) {
    for (const FrameType type : kAllFrameTypes) {
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        Frame frame(typeByteOf(type));
        // Positions 20 to 141 are the field bytes of every layout. A byte of 0x11 is nonzero at
        // any width or scale, even after /16 as an AFC value, so every slot a layout reads turns
        // nonzero.
        for (int i = 20; i <= 141; ++i) frame.set(i, {0x11});
        loadFrame(decoder, frame);
        ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
        // The slot range is inclusive at both ends, as the check below treats it.
        const SlotRange r = slotRange(type);
        const TelemetryRecord& rec = store->record(type, 1);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const double v = rec.values[static_cast<std::size_t>(slot)];
            if (slot >= r.first && slot <= r.last)
                EXPECT_NE(v, 0.0) << "type " << typeNumber(type) << " slot " << slot;
            else
                EXPECT_EQ(v, 0.0) << "type " << typeNumber(type) << " slot " << slot;
        }
    }
}

TEST(Decoder, TypeBytesOtherThanThreeToSevenAreIgnored) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    // A receive time is set, so any record written by an ignored frame would show a nonempty
    // timestamp.
    decoder.setReceiveTime("2026-11-28 14:05:00");
    for (int b = 0; b <= 255; ++b) {
        // Type bytes 3 to 7 are the five decoded types; every other byte value must be ignored.
        if (b >= 3 && b <= 7) continue;
        Frame frame(b);
        // The field contents vary with the type byte, so no particular byte pattern is the only
        // one tested.
        frame.fillFields(static_cast<unsigned>(b));
        loadFrame(decoder, frame);
        EXPECT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Ignored) << "type byte " << b;
    }
    // Neither the counts nor record 1 of any type may change, so an ignored frame writes nothing,
    // counted or not.
    for (const FrameType type : kAllFrameTypes) {
        EXPECT_EQ(store->count(type), 0);
        EXPECT_EQ(store->record(type, 1).link, "");
        EXPECT_EQ(store->record(type, 1).timestamp, "");
    }
}

// Each callsign character is its address byte halved. For example, 0x88 gives 'D' and 0x40 gives a
// space. The link text is the six destination characters, " -> ", then the six source characters.
TEST(Decoder, LinkTextOfCallsigns) {
    const struct {
        test::Bytes dest, src;
        std::string link;
    } cases[] = {
        {{0x88, 0xA6, 0xA8, 0x40, 0x40, 0x40}, {0xA6, 0xA4, 0x86, 0x40, 0x40, 0x40}, "DST    -> SRC   "},
        // Odd bytes round half to even: 0x41 -> 32, 0x43 -> 34, 0x01 -> 0, 0xFF -> 128.
        {{0x41, 0x43, 0x01, 0xFF, 0x03, 0x05}, {0x9E, 0xA4, 0xAC, 0x8A, 0x96, 0x40},
         std::string{' ', '"', '\0', '\x80', '\x02', '\x02'} + " -> ORVEK "},
        {{0x00, 0x02, 0x80, 0xFE, 0xFD, 0x7F}, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40},
         std::string{'\0', '\x01', '\x40', '\x7F', '\x7E', '\x40'} + " ->       "},
    };
    for (const auto& c : cases) {
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        Frame frame(5);
        // Frame positions 1 to 6 hold the destination, 7 its SSID, 8 to 13 the source and 14 its
        // SSID.
        frame.set(1, c.dest).set(7, {0xE1}).set(8, c.src).set(14, {0x7F});  // SSID bytes play no part
        loadFrame(decoder, frame);
        ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
        EXPECT_EQ(store->record(FrameType::Obdh, 1).link, c.link);
        // 6 + 4 + 6 = 16 characters in every case, whatever the byte values.
        EXPECT_EQ(store->record(FrameType::Obdh, 1).link.size(), 16u);
    }
    // Halving rounds half to even. 0x45 is 69/2 = 34.5, which gives 34, while 0x47 is 71/2 = 35.5,
    // which gives 36. 0xFF is 127.5, which gives 128.
    const struct {
        std::uint8_t byte;
        int code;
    } chars[] = {{0x41, 32}, {0x43, 34}, {0x01, 0}, {0xFF, 128}, {0x45, 34}, {0x47, 36}, {0x84, 66}, {0x00, 0}};
    // The cast to unsigned char keeps code 128 from reading as a negative plain char.
    for (const auto& c : chars) EXPECT_EQ(static_cast<unsigned char>(callsignChar(c.byte)), c.code) << int{c.byte};
}

// The satellite's frames are AX.25 UI frames; anything else is counted by
// the readers as a sign of the wrong stream.
TEST(Decoder, Ax25UiFrameForm) {
    // Control sits at frame position 15 and PID at 16. Each address byte halved must give an
    // upper-case letter, a digit or a space: 0x60 gives '0', 0x72 gives '9', and 0xC2 gives 'a',
    // which is rejected.
    const struct {
        const char* name;
        int index;
        test::Bytes bytes;
        int length;
        bool ui;
    } cases[] = {
        {"a telemetry frame", 1, {0x9E}, test::kTelemetryFrameLength, true},
        {"digits and spaces in the callsigns", 1, {0x60, 0x72, 0x40, 0x40, 0x40, 0x40}, test::kTelemetryFrameLength, true},
        {"control other than 03", 15, {0x13}, test::kTelemetryFrameLength, false},
        {"PID other than F0", 16, {0xCF}, test::kTelemetryFrameLength, false},
        {"an odd byte in the destination", 3, {0x9F}, test::kTelemetryFrameLength, false},
        {"a lower-case letter in the source", 9, {0xC2}, test::kTelemetryFrameLength, false},
        {"too short for control and PID", 1, {0x9E}, 15, false},
    };
    for (const auto& c : cases) {
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        // The "too short" case is 15 bytes long, so position 15 (control) is present but position
        // 16 (PID) is missing.
        Frame frame(5, c.length);
        frame.set(c.index, c.bytes);
        loadFrame(decoder, frame);
        // The form check reads the loaded buffer directly and needs no decoding.
        EXPECT_EQ(isAx25UiFrame(decoder.buffer()), c.ui) << c.name;
    }
}

// The same loaded buffer is decoded four times, and each decode stores a new record. Each record
// takes the receive time set when decodeBuffer runs, not when the frame was loaded, and an empty
// time is stored as given.
TEST(Decoder, TimestampIsTheOneCurrentAtDecoding) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    Frame frame(7);
    loadFrame(decoder, frame);
    decoder.setReceiveTime("2019-01-05 12:34:56");
    decoder.decodeBuffer();
    decoder.decodeBuffer();
    decoder.setReceiveTime("2019-01-05 12:35:10");
    decoder.decodeBuffer();
    decoder.setReceiveTime("");
    decoder.decodeBuffer();
    EXPECT_EQ(store->count(FrameType::FdirTmtc), 4);
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 1).timestamp, "2019-01-05 12:34:56");
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 2).timestamp, "2019-01-05 12:34:56");
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 3).timestamp, "2019-01-05 12:35:10");
    EXPECT_EQ(store->record(FrameType::FdirTmtc, 4).timestamp, "");
}

TEST(Decoder, ShortFrameReadsWhatEarlierFramesLeftInTheBuffer) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    // The full frame's field bytes stay in the decoder's buffer after it is decoded.
    Frame full(4);
    full.fillFields(7);
    loadFrame(decoder, full);
    decoder.decodeBuffer();
    // A frame that ends right after its type byte: every field is read from
    // the bytes the first frame left behind.
    Frame shortFrame(4, 18, "AB", "CD");
    loadFrame(decoder, shortFrame);
    // The count is the short frame's own length, even though the buffer still holds the full
    // frame's bytes past it.
    ASSERT_EQ(decoder.buffer().count, 18);
    ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
    EXPECT_EQ(store->record(FrameType::Power, 2).values, store->record(FrameType::Power, 1).values);
    EXPECT_NE(store->record(FrameType::Power, 2).link, store->record(FrameType::Power, 1).link);
    // This makes sure the equal values are real field values and not zeros equal to zeros.
    EXPECT_NE(store->record(FrameType::Power, 1).values[100], 0.0);
}

TEST(Decoder, HistoryHoldsAThousandRecords) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    Frame frame(3);
    // kHistoryCapacity is checked below to be 1000 records per type.
    for (int n = 1; n <= kHistoryCapacity; ++n) {
        // Position 20 changes with n, so the records differ. For the General type it lands in slot
        // 39, and the last one is 1000 % 256 = 232.
        frame.set(20, {static_cast<std::uint8_t>(n % 256)});
        loadFrame(decoder, frame);
        decoder.setReceiveTime("t" + std::to_string(n));
        ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored) << n;
    }
    EXPECT_EQ(store->count(FrameType::General), 1000);
    const TelemetryRecord last = store->record(FrameType::General, 1000);
    EXPECT_EQ(last.timestamp, "t1000");
    EXPECT_EQ(last.values[39], 1000 % 256);

    // A new field byte and new destination bytes make any overwrite of record 1000 show in its
    // values or its link.
    frame.set(20, {0xEE}).set(1, {0x82, 0x84});
    loadFrame(decoder, frame);
    decoder.setReceiveTime("t1001");
    // A full history reports HistoryFull with the frame's type, and it neither adds a record nor
    // replaces the newest one.
    EXPECT_EQ(decoder.decodeBuffer().result, (DecodeResult{DecodeStatus::HistoryFull, FrameType::General}));
    EXPECT_EQ(store->count(FrameType::General), 1000);
    EXPECT_EQ(store->record(FrameType::General, 1000).timestamp, last.timestamp);
    EXPECT_EQ(store->record(FrameType::General, 1000).link, last.link);
    EXPECT_EQ(store->record(FrameType::General, 1000).values, last.values);
    // Other types still have room.
    Frame other(6);
    loadFrame(decoder, other);
    EXPECT_EQ(decoder.decodeBuffer().result, (DecodeResult{DecodeStatus::Stored, FrameType::Aocs}));
    EXPECT_EQ(store->count(FrameType::Aocs), 1);
}

// What a frame sink is handed for each frame: the decoder's result, the
// frame's own bytes, the receive time, where it came from (the source given,
// else the input path) and the record made of it, which is the store's newest
// and is missing for an ignored frame and for one whose history is full.
TEST(Decoder, SinksAreHandedTheDecodedFrame) {
    // Everything is copied out of the DecodedFrame, because the checks run after the callback
    // returns. Only the record pointer is kept and compared later.
    struct Seen {
        DecodeResult result;
        std::vector<std::uint8_t> bytes;
        std::string time, source;
        std::uint64_t timeMs;
        const TelemetryRecord* record;
    };
    struct Recorder : FrameSink {
        std::vector<Seen> seen;
        void frameDecoded(const DecodedFrame& f) override {
            seen.push_back({f.result, {f.bytes().begin(), f.bytes().end()}, std::string(f.receiveTime),
                            std::string(f.source), f.receiveTimeMs, f.record});
        }
    } recorder;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    // The sink is registered by pointer, so the recorder must outlive the decoding it watches.
    decoder.sinks().add(&recorder);
    // This source is the fallback for any decodeBuffer call given an empty source.
    decoder.setSource("pass.kss");
    // Keeps the current time text and sets the milliseconds. The one-argument setReceiveTime calls
    // below leave the milliseconds alone, which is why every case expects 1546691696000.
    decoder.setReceiveTime(decoder.receiveTime(), 1546691696000);
    // Fills the Obdh history to one short of full: the table's last Obdh
    // frames then meet the one room left and a full history.
    loadFrame(decoder, Frame(typeByteOf(FrameType::Obdh)));
    // One load and 999 decodes store 999 Obdh records. The table's first Obdh case then makes
    // 1000, and the second meets a full history.
    for (int n = 1; n < kHistoryCapacity; ++n) decoder.decodeBuffer();
    // Drops the notifications from the 999 filler frames, so seen[i] matches case i.
    recorder.seen.clear();

    struct Case {
        int typeByte;
        const char* time;
        const char* source;  // given to decodeBuffer
        DecodeStatus status;
        const char* seenSource;
    };
    // A nonempty source applies to its own call only: the fourth case is back to "pass.kss".
    const Case cases[] = {
        {typeByteOf(FrameType::Power), "2019-01-05 12:34:56", "", DecodeStatus::Stored, "pass.kss"},
        {typeByteOf(FrameType::Power), "", "live:127.0.0.1:8100", DecodeStatus::Stored, "live:127.0.0.1:8100"},
        {0x42, "2019-01-05 12:35:00", "b.json", DecodeStatus::Ignored, "b.json"},
        {typeByteOf(FrameType::Obdh), "2019-01-05 12:35:01", "", DecodeStatus::Stored, "pass.kss"},
        {typeByteOf(FrameType::Obdh), "2019-01-05 12:35:02", "c.json", DecodeStatus::HistoryFull, "c.json"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        Frame frame(c.typeByte);
        // Frame positions are one more than offsets into bytes(), so position 25 is checked at
        // offset 24.
        frame.set(25, {static_cast<std::uint8_t>(i + 1)});
        loadFrame(decoder, frame);
        decoder.setReceiveTime(c.time);
        const DecodeResult result = decoder.decodeBuffer(c.source).result;
        ASSERT_EQ(recorder.seen.size(), i + 1);
        const Seen& s = recorder.seen.back();
        EXPECT_EQ(s.result, result);
        EXPECT_EQ(s.result.status, c.status);
        EXPECT_EQ(s.bytes, frame.bytes());
        EXPECT_EQ(s.bytes.at(24), i + 1);
        EXPECT_EQ(s.time, c.time);
        EXPECT_EQ(s.timeMs, 1546691696000u);
        EXPECT_EQ(s.source, c.seenSource);
        // For a stored frame, the record handed to the sinks is the store's newest for that type.
        if (c.status == DecodeStatus::Stored) {
            // The sinks see the record as the histories keep it.
            const TelemetryRecord& kept = store->record(result.type, store->count(result.type));
            ASSERT_NE(s.record, nullptr);
            EXPECT_EQ(s.record->timestamp, c.time);
            EXPECT_EQ(s.record->timestamp, kept.timestamp);
            EXPECT_EQ(s.record->link, kept.link);
            EXPECT_EQ(s.record->values, kept.values);
        } else {
            // Both the ignored frame and the full-history frame reach the sink, but without a
            // record.
            EXPECT_EQ(s.record, nullptr);
        }
    }
}

// The histories are the first sink: the others see the record counted. A
// frame whose history is full is decoded into a record only while some sink
// needs one, and the history keeps what it held.
TEST(Decoder, RecordsAreMadeForTheSinksThatNeedThem) {
    // Reads the store's count from inside the callback, which shows whether the histories took the
    // record before this sink was called.
    struct Watcher : FrameSink {
        const TelemetryStore* store = nullptr;
        std::optional<FrameType> wanted;
        int countSeen = -1;
        const TelemetryRecord* record = nullptr;
        SlotValues values;
        // Asks for a record only for the type in wanted; an empty optional asks for none.
        bool needsRecord(FrameType type) const override { return wanted == type; }
        void frameDecoded(const DecodedFrame& f) override {
            countSeen = store->count(f.result.type);
            record = f.record;
            if (record) values = record->values;
        }
    };
    const FrameType type = FrameType::Obdh;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    Watcher watcher;
    watcher.store = store.get();
    decoder.sinks().add(&watcher);

    Frame frame(typeByteOf(type));
    frame.set(25, {7});
    loadFrame(decoder, frame);
    EXPECT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
    // A count of 1 inside the callback shows the history stored the record before the watcher was
    // called.
    EXPECT_EQ(watcher.countSeen, 1);
    ASSERT_NE(watcher.record, nullptr);
    // Decoding the same buffer 999 more times fills the Obdh history to 1000.
    for (int n = 2; n <= kHistoryCapacity; ++n) decoder.decodeBuffer();
    const SlotValues kept = store->record(type, kHistoryCapacity).values;

    frame.set(25, {9});
    loadFrame(decoder, frame);
    // decodeValues computes the values the new buffer yields without touching the store, giving
    // the record a needing sink should see.
    SlotValues expected(slotRange(type));
    decodeValues(decoder.buffer(), type, expected);
    // Without this difference, the check that the history kept its old values could not tell kept
    // values from overwritten ones.
    ASSERT_NE(expected, kept);  // the new frame's values differ from the last kept ones

    struct Case {
        std::optional<FrameType> wanted;
        bool recordMade;
    };
    // The three cases are no sink needing a record, a sink needing another type, and a sink
    // needing this type; only the last gets a record made.
    for (const Case c : {Case{std::nullopt, false}, Case{FrameType::Power, false}, Case{type, true}}) {
        SCOPED_TRACE(c.recordMade);
        watcher.wanted = c.wanted;
        EXPECT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::HistoryFull);
        EXPECT_EQ(watcher.countSeen, kHistoryCapacity);
        EXPECT_EQ(watcher.record != nullptr, c.recordMade);
        if (c.recordMade) {
            EXPECT_EQ(watcher.values, expected);
        }
        // Even when a record is made for the sink, the full history keeps its count and its newest
        // record unchanged.
        EXPECT_EQ(store->count(type), kHistoryCapacity);
        EXPECT_EQ(store->record(type, kHistoryCapacity).values, kept);
    }
    // The watcher is declared after the decoder, so it is destroyed first; removing it here leaves
    // the decoder no pointer to it.
    decoder.sinks().remove(&watcher);
}

// wouldStore says beforehand what decodeBuffer then does, for every
// type byte, with the frame's history empty, one short of full and full.
TEST(Decoder, WouldBeStoredForeseesTheDecoding) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    // Three rounds: empty histories, histories one short of full, and full histories.
    for (const int before : {0, kHistoryCapacity - 1, kHistoryCapacity}) {
        // Empties every history, so each round starts from zero records.
        store->resetCounts();
        for (const FrameType type : kAllFrameTypes) {
            // Fills each type's history to the round's starting count.
            loadFrame(decoder, Frame(typeByteOf(type)));
            for (int n = 0; n < before; ++n) ASSERT_EQ(decoder.decodeBuffer().result.status, DecodeStatus::Stored);
        }
        for (int typeByte = 0; typeByte <= 255; ++typeByte) {
            SCOPED_TRACE(testing::Message() << before << " records, type byte " << typeByte);
            loadFrame(decoder, Frame(typeByte));
            // wouldStore looks only at the loaded buffer and the store, and changes neither before
            // decodeBuffer runs.
            const bool foreseen = decoder.wouldStore();
            // (each type has one type byte: no case changes another's history)
            const std::optional<FrameType> type = typeOfTypeByte(typeByte);
            EXPECT_EQ(foreseen, decoder.decodeBuffer().result.status == DecodeStatus::Stored);
            // A frame would be stored only when its type byte names a type and that history has
            // room. In the one-short round the decode fills the history, but no later byte maps to
            // that type.
            EXPECT_EQ(foreseen, type.has_value() && before < kHistoryCapacity);
        }
    }
}

// The one call: a frame's bytes and receive time in, the decoded frame out.
// The buffer is the decoder's own: a short frame decodes what an earlier
// frame through the same decoder left after it, and a second decoder of the
// same store starts from an empty buffer.
TEST(FrameDecoder, DecodeTakesBytesAndTimeAndCarriesTheBuffer) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    const FrameType power = FrameType::Power;
    Frame whole(typeByteOf(power));
    whole.fillFields(7);
    // The first 20 bytes are frame positions 1 to 20, which end at the first field byte.
    const Bytes shortBytes(whole.bytes().begin(), whole.bytes().begin() + 20);  // up to the first field byte
    // A frame with only position 20 taken from the whole frame: what the short bytes decode to
    // when the buffer held nothing before.
    Frame zeroed(typeByteOf(power));
    zeroed.set(20, {whole.at(20)});
    // Decodes a frame alone through its own store and decoder, giving the values that frame yields
    // with an empty buffer.
    auto expectedValues = [&](const Frame& f) {
        auto other = std::make_unique<TelemetryStore>();
        FrameDecoder d(*other);
        loadFrame(d, f);
        d.decodeBuffer();
        return other->record(power, 1).values;
    };

    struct Step {
        const char* what;
        const Bytes* bytes;
        FrameDecoder* through;
        std::uint64_t ms;
        const char* source;
        DecodeStatus status;
        const Frame* valuesOf;  // the frame whose values the record must hold
        const char* seenSource;
    };
    // The second decoder shares the store, so the count of stored records grows across both
    // decoders.
    FrameDecoder other(*store);
    decoder.setSource("pass.kss");
    const Bytes ignored{0x42};
    // The last step sends 0x42 at position 1 only. The type byte at position 18 is still the Power
    // byte left in the buffer, so the frame is stored.
    const Step steps[] = {
        {"whole frame", &whole.bytes(), &decoder, 1000, "", DecodeStatus::Stored, &whole, "pass.kss"},
        {"short frame: the rest left by the first", &shortBytes, &decoder, 2000, "live:h:1", DecodeStatus::Stored,
         &whole, "live:h:1"},
        {"short frame through another decoder: nothing left", &shortBytes, &other, 3000, "b.json",
         DecodeStatus::Stored, &zeroed, "b.json"},
        {"one byte: the type byte left by the frames before", &ignored, &decoder, 4000, "", DecodeStatus::Stored,
         &whole, "pass.kss"},
    };
    int stored = 0;
    for (const Step& c : steps) {
        SCOPED_TRACE(c.what);
        // Turns the milliseconds into a seconds digit: 1000 ms gives "…00:01" and 4000 ms gives
        // "…00:04".
        const std::string time = "2026-01-01 00:00:0" + std::to_string(c.ms / 1000);
        // One call loads the bytes, sets the receive time and decodes, with the source falling
        // back as in decodeBuffer.
        const DecodedFrame frame = c.through->decode(*c.bytes, ReceiveTime{time, c.ms}, c.source);
        EXPECT_EQ(frame.result.status, c.status);
        EXPECT_EQ(frame.result.type, power);
        EXPECT_EQ(Bytes(frame.bytes().begin(), frame.bytes().end()), *c.bytes);
        // The count is the given length, whatever the buffer still holds beyond it from earlier
        // frames.
        EXPECT_EQ(frame.buffer.count, static_cast<int>(c.bytes->size()));
        EXPECT_EQ(frame.receiveTime, time);
        EXPECT_EQ(frame.receiveTimeMs, c.ms);
        EXPECT_EQ(frame.source, c.seenSource);
        // The time given to decode stays set on the decoder afterwards.
        EXPECT_EQ(c.through->receiveTime(), time);
        ASSERT_EQ(store->count(power), ++stored);
        ASSERT_NE(frame.record, nullptr);
        EXPECT_EQ(frame.record->timestamp, time);
        EXPECT_EQ(frame.record->values, expectedValues(*c.valuesOf));
        EXPECT_EQ(store->record(power, stored).values, frame.record->values);
    }
    // A type byte of no decoded type: nothing stored, no record.
    const Bytes none(20, 0x42);
    const DecodedFrame frame = decoder.decode(none, ReceiveTime{"x", 0});
    EXPECT_EQ(frame.result.status, DecodeStatus::Ignored);
    EXPECT_EQ(frame.record, nullptr);
    EXPECT_EQ(store->count(power), stored);
}

TEST(Store, ResetForgetsRecordsAndKeepsTheFrameBuffer) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    Frame frame(6);
    frame.fillFields(3);
    loadFrame(decoder, frame);
    decoder.setReceiveTime("2026-01-01 00:00:00");
    decoder.decodeBuffer();
    // Copies the buffer bytes so they can be compared after the reset.
    const auto bytes = decoder.buffer().bytes;
    // The reset clears the store's histories and leaves the decoder's buffer and receive time as
    // they were.
    store->resetCounts();
    for (const FrameType t : kAllFrameTypes) EXPECT_EQ(store->count(t), 0);
    // Record 1 reads blank again after the reset, not what the AOCS frame stored.
    EXPECT_EQ(store->record(FrameType::Aocs, 1).timestamp, "");
    EXPECT_EQ(store->record(FrameType::Aocs, 1).values[150], 0.0);
    EXPECT_EQ(decoder.buffer().bytes, bytes);
    // The buffer still holds the length of the last frame loaded.
    EXPECT_EQ(decoder.buffer().count, 141);
    EXPECT_EQ(decoder.receiveTime(), "2026-01-01 00:00:00");
}

}  // namespace
}  // namespace orvek
