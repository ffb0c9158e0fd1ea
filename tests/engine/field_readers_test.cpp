// Field readers: the fixed-width readers over the frame buffer, checked
// against the general little-endian assembly routine that multi-byte
// integers are defined by (kept here as the reference).
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/field_readers.h"

namespace orvek {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A byte array with its own index range: element i of `bytes` has index lower + i.
struct IndexedBytes {
    // Viewed, not owned: the bytes must outlive the struct.
    std::span<const std::uint8_t> bytes;
    std::int32_t lower = 0;
    // The last valid index; an empty span gives lower - 1.
    std::int32_t upper() const { return lower + static_cast<std::int32_t>(bytes.size()) - 1; }
};

constexpr const char* kRangeMessage = "Start record can not be greater then End record...!";

// Collects the messages readLittleEndian shows while it lives.
class MessageCatcher {
public:
    // Makes this catcher the current one and keeps the previous, so catchers can nest and messages
    // reach the innermost.
    MessageCatcher() : old_(std::exchange(current, this)) {}
    // Restores the catcher that was current before this one.
    ~MessageCatcher() { current = old_; }
    // Copies are barred, since a copy would restore the same previous catcher a second time.
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

    // With no catcher alive, the message is dropped.
    static void show(const std::string& text) {
        if (current) current->messages.push_back(text);
    }
    std::vector<std::string> messages;

private:
    static inline MessageCatcher* current = nullptr;
    MessageCatcher* old_;
};

// Assembles bytes start..end (inclusive, end <= 0 means the last index) from
// the lowest upwards in double precision; only the last byte carries the sign
// when isUnsigned is false. A reversed or negative range shows kRangeMessage
// and gives -1; an index outside the array gives 0.
double readLittleEndian(const IndexedBytes& bytes, std::int32_t start, std::int32_t end, bool isUnsigned) {
    // An end of 0 or below is replaced by the last index before any check.
    if (end <= 0) end = bytes.upper();
    // The range check comes before the index check. A reversed range therefore gives -1 and the
    // message even when it also lies outside the array.
    if (end < start || start < 0) {
        MessageCatcher::show(kRangeMessage);
        return -1;
    }
    // Turns an index of the array's own range into a position in the span.
    auto at = [&](std::int32_t i) -> int { return bytes.bytes[static_cast<std::size_t>(i - bytes.lower)]; };
    // Out-of-array indexes give 0 with no message.
    if (start < bytes.lower || end > bytes.upper()) return 0;  // index error: result 0
    // The lowest byte is always taken unsigned. For a one-byte range the loop never runs, so a
    // signed request for 0xFF still gives 255.
    double result = at(start);
    double factor = 1;
    for (std::int32_t i = start + 1; i <= end; ++i) {
        factor *= 256;
        const int b = at(i);
        // Only the last byte, and only for a signed request, is read as b - 256 when above 127.
        // Traced for 00 00 80: 0 + 0·256 + (128 − 256)·65536 = −8388608.
        if (i < end || isUnsigned || b <= 127)
            result += b * factor;
        else
            result += (b - 256) * factor;
    }
    return result;
}

constexpr const char* kMessage = "Start record can not be greater then End record...!";

struct FixedCase {
    FieldEncoding encoding;
    Bytes bytes;
    double expected;
};

// A readable encoding name for the trace output of each case.
std::string caseName(FieldEncoding e) {
    switch (e) {
        case FieldEncoding::U8: return "u8";
        case FieldEncoding::S8: return "s8";
        case FieldEncoding::U16: return "u16";
        case FieldEncoding::S16: return "s16";
        case FieldEncoding::U32: return "u32";
        case FieldEncoding::U64: return "u64";
        case FieldEncoding::F32: return "f32";
    }
    return "?";
}

// Calls the fixed-width reader of the given encoding; the F32 result is widened to double.
double readDirect(const FrameBuffer& f, std::int16_t off, FieldEncoding e) {
    switch (e) {
        case FieldEncoding::U8: return readU8(f, off);
        case FieldEncoding::S8: return readS8(f, off);
        case FieldEncoding::U16: return readU16(f, off);
        case FieldEncoding::S16: return readS16(f, off);
        case FieldEncoding::U32: return readU32(f, off);
        case FieldEncoding::U64: return readU64(f, off);
        case FieldEncoding::F32: return static_cast<double>(readF32(f, off));
    }
    return 0;
}

TEST(FieldReaders, FixedWidthReadersOverKnownBytes) {
    const std::vector<FixedCase> cases = {
        {FieldEncoding::U16, {0x34, 0x12}, 4660},
        {FieldEncoding::S16, {0x34, 0x12}, 4660},
        {FieldEncoding::S16, {0xFE, 0xFF}, -2},
        {FieldEncoding::U16, {0xFE, 0xFF}, 65534},
        {FieldEncoding::S16, {0x00, 0x80}, -32768},
        {FieldEncoding::S16, {0xFF, 0x7F}, 32767},
        {FieldEncoding::S8, {0x80}, -128},
        {FieldEncoding::S8, {0x7F}, 127},
        {FieldEncoding::S8, {0xFF}, -1},
        {FieldEncoding::U8, {0x80}, 128},
        {FieldEncoding::U8, {0xFF}, 255},
        {FieldEncoding::U32, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {FieldEncoding::U32, {0x01, 0x00, 0x00, 0x80}, 2147483649.0},
        {FieldEncoding::U64, {0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, 8589934593.0},
        {FieldEncoding::U64, {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, 4294967297.0},
        {FieldEncoding::U64, {0, 0, 0, 0, 0, 0, 0, 0x80}, 9223372036854775808.0},
        {FieldEncoding::F32, {0x00, 0x00, 0x80, 0x3F}, 1.0},
        // The float nearest 0.1 widened exactly, not the double nearest 0.1.
        {FieldEncoding::F32, {0xCD, 0xCC, 0xCC, 0x3D}, 0.100000001490116119384765625},
        {FieldEncoding::F32, {0x00, 0x00, 0x80, 0xBF}, -1.0},
    };
    // Each case runs at two offsets, so a reader that ignores the offset fails at one of them.
    for (const auto& c : cases) {
        for (std::int16_t offset : {std::int16_t{20}, std::int16_t{133}}) {
            FrameBuffer frame;
            for (auto& b : frame.bytes) b = 0xA5;  // neighbours must not leak in
            // The case bytes are copied to offset, offset + 1 and so on, little-endian as listed.
            for (std::size_t k = 0; k < c.bytes.size(); ++k) frame.bytes[static_cast<std::size_t>(offset) + k] = c.bytes[k];
            const FrameBuffer before = frame;
            SCOPED_TRACE(caseName(c.encoding) + " at " + std::to_string(offset));
            EXPECT_EQ(readDirect(frame, offset, c.encoding), c.expected);
            EXPECT_EQ(readField(frame, offset, c.encoding), c.expected);
            // The width for each encoding must equal the number of bytes its case gives.
            EXPECT_EQ(fieldWidth(c.encoding), static_cast<int>(c.bytes.size()));
            EXPECT_EQ(frame.bytes, before.bytes) << "a reader changed the buffer";
        }
    }
}

TEST(FieldReaders, F32ReadsTheExactSinglePrecisionValue) {
    FrameBuffer frame;
    const float values[] = {0.1f, -273.15f, 6371.0f, 1e-40f /* subnormal */, 3.4028235e38f};
    for (float v : values) {
        // The float's exact bit pattern is written at bytes 54 to 57, lowest byte first.
        const auto bits = std::bit_cast<std::uint32_t>(v);
        for (int k = 0; k < 4; ++k) frame.bytes[static_cast<std::size_t>(54 + k)] = static_cast<std::uint8_t>(bits >> (8 * k));
        // Comparing bits rather than values also pins down the subnormal and the largest finite
        // float.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(readF32(frame, 54)), bits);
        EXPECT_EQ(readField(frame, 54, FieldEncoding::F32), static_cast<double>(v));
    }
}

TEST(FieldReaders, F32AtTheEndOfTheBufferReadsMissingBytesAsZero) {
    FrameBuffer frame;
    frame.bytes[510] = 0x00;
    frame.bytes[511] = 0x80;
    frame.bytes[512] = 0x3F;  // the fourth byte would be index 513
    // The bytes 00 80 3F plus a zero fourth byte give 0x003F8000.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(readF32(frame, 510)), 0x003F8000u);
    // 0x80 as the low byte and 0x3F as the high byte give 0x3F80.
    EXPECT_EQ(readU16(frame, 511), 0x3F80);
}

struct AssemblyCase {
    // A label shown in the trace of a failing case.
    const char* what;
    // Index of the first byte in the array's own range.
    std::int32_t lower;
    Bytes bytes;
    std::int32_t start, end;
    bool isUnsigned;
    // The expected value, and whether the range message must be shown.
    double expected;
    bool message;
};

TEST(FieldReaders, ReadLittleEndianCases) {
    const std::vector<AssemblyCase> cases = {
        {"single byte, signed request", 1, {0xFF}, 1, 1, false, 255, false},
        {"start == end in a longer array", 1, {0x01, 0xFE, 0x03}, 2, 2, false, 254, false},
        {"end 0 means the last index", 1, {0x01, 0x02, 0x03, 0x04}, 1, 0, true, 67305985, false},
        {"negative end means the last index", 1, {0x01, 0x02, 0x03, 0x04}, 1, -7, true, 67305985, false},
        {"end 0 with a signed last byte", 1, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 0, false, -1, false},
        {"unsigned 32 bits", 1, {0xFF, 0xFF, 0xFF, 0xFF}, 1, 4, true, 4294967295.0, false},
        {"only the last byte carries the sign", 1, {0x00, 0xFF, 0x01}, 1, 3, false, 65280 + 65536, false},
        {"signed negative three bytes", 1, {0x00, 0x00, 0x80}, 1, 3, false, -8388608, false},
        {"sub-range of the array", 1, {0x11, 0x34, 0x12, 0x99}, 2, 3, true, 4660, false},
        {"array indexed from 0", 0, {0x34, 0x12}, 0, 1, true, 4660, false},
        {"reversed range", 1, {0x01, 0x02, 0x03, 0x04}, 3, 2, true, -1, true},
        {"negative start", 1, {0x01, 0x02, 0x03, 0x04}, -1, 4, true, -1, true},
        {"negative start, end 0", 1, {0x01, 0x02}, -1, 0, false, -1, true},
        {"start below the array", 1, {0x01, 0x02}, 0, 2, true, 0, false},
        {"end above the array", 1, {0x01, 0x02}, 1, 3, true, 0, false},
    };
    // A new catcher per case, so messages from one case never count for another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCatcher catcher;
        const IndexedBytes arr{c.bytes, c.lower};
        EXPECT_EQ(readLittleEndian(arr, c.start, c.end, c.isUnsigned), c.expected);
        if (c.message) {
            EXPECT_EQ(catcher.messages, std::vector<std::string>{kMessage});
        } else {
            EXPECT_TRUE(catcher.messages.empty());
        }
    }
}

TEST(FieldReaders, ReadLittleEndianU64AccumulatesInDoubleFromTheLowestByte) {
    // Above 2^53 every partial sum rounds; the result is the byte-by-byte sum.
    const Bytes b = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The same byte-by-byte sum in double: from 2^53 on, the partial sums round. The exact 2^64 −
    // 1 cannot be held, and the result lands on 2^64.
    double expected = 255;
    double factor = 1;
    for (int i = 1; i < 8; ++i) {
        factor *= 256;
        expected += 255 * factor;
    }
    EXPECT_EQ(readLittleEndian(IndexedBytes{b, 1}, 1, 8, true), expected);
    // So readU64, compared with readLittleEndian below, must give these same rounded values.
    EXPECT_EQ(expected, 18446744073709551616.0);
}

// The fixed-width readers are written without readLittleEndian; over any bytes
// they must give exactly what the assembly routine gives for the same bytes.
TEST(FieldReaders, FixedWidthReadersEqualReadLittleEndianOnRandomBytes) {
    // A fixed seed makes every run see the same bytes.
    std::mt19937_64 rng(20261128);
    const std::uint8_t special[] = {0x00, 0x01, 0x7F, 0x80, 0x81, 0xFE, 0xFF};
    auto nextByte = [&]() -> std::uint8_t {
        const auto r = rng();
        // One draw in four takes a boundary byte such as 0x7F, 0x80 or 0xFF; the rest use bits 16
        // to 23 of the draw.
        return (r & 3) == 0 ? special[(r >> 8) % sizeof special] : static_cast<std::uint8_t>(r >> 16);
    };
    MessageCatcher catcher;
    auto frame = std::make_unique<FrameBuffer>();
    for (int iteration = 0; iteration < 100000; ++iteration) {
        // The offset leaves room for the eight bytes written from it.
        const auto offset = static_cast<std::int16_t>(rng() % (kFrameBufferSize - 8));
        Bytes work(8);
        for (int k = 0; k < 8; ++k) {
            work[static_cast<std::size_t>(k)] = nextByte();
            frame->bytes[static_cast<std::size_t>(offset + k)] = work[static_cast<std::size_t>(k)];
        }
        // Views of the same bytes, indexed from 1 as readLittleEndian is called.
        const IndexedBytes w2{std::span(work).first(2), 1};
        const IndexedBytes w4{std::span(work).first(4), 1};
        const IndexedBytes w8{std::span(work), 1};
        ASSERT_EQ(readU16(*frame, offset), readLittleEndian(w2, 1, 2, true)) << "offset " << offset;
        ASSERT_EQ(readS16(*frame, offset), readLittleEndian(w2, 1, 2, false)) << "offset " << offset;
        ASSERT_EQ(readU32(*frame, offset), readLittleEndian(w4, 1, 4, true)) << "offset " << offset;
        ASSERT_EQ(readU64(*frame, offset), readLittleEndian(w8, 1, 8, true)) << "offset " << offset;
        const int b = work[0];
        ASSERT_EQ(readU8(*frame, offset), b);
        // A signed byte above 127 is b − 256, so 0x80 gives −128.
        ASSERT_EQ(readS8(*frame, offset), b > 127 ? b - 256 : b);
        // The top byte is widened to 32 bits unsigned before the shift, since 0xFF << 24 would
        // overflow an int.
        const std::uint32_t bits = work[0] | (work[1] << 8) | (work[2] << 16) | (std::uint32_t{work[3]} << 24);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(readF32(*frame, offset)), bits);
    }
    // No call in the loop may hit the range message.
    EXPECT_TRUE(catcher.messages.empty());
}

}  // namespace
}  // namespace orvek
