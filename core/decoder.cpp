/*
 * Turns the bytes of one data frame into a record and hands it on. decode copies the bytes into
 * the shared frame buffer from index 1 and sets the current receive time. decodeBuffer then calls
 * decodeRecord, which finds the layout from the type byte. It fills that type's reused record only
 * when its history has room or some sink asks for it, and the result goes to the histories before
 * the other sinks. The free functions check a frame's AX.25 form, decode values into a caller's
 * SlotValues by the same path, and tell how far into the buffer decoding reads.
 */
#include "core/decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/catalogue.h"

namespace orvek {

// Halves the byte and rounds half to even: 0x82 gives 65 ('A'), 0x81 (64.5) gives 64 and 0x83
// (65.5) gives 66.
char callsignChar(std::uint8_t b) {
    int code = b / 2;
    if ((b & 1) && (b % 4 == 3)) ++code;  // odd byte: ties go to the even code
    // Byte 0xFF gives 128, past a signed char's range, so the code goes through unsigned char
    // first.
    return static_cast<char>(static_cast<unsigned char>(code));
}

// A count outside 0 to kFrameBufferSize - 1 is clamped, so a negative count gives an empty span
// and the span never runs past the buffer's end.
std::span<const std::uint8_t> DecodedFrame::bytes() const {
    const int count = std::clamp<int>(buffer.count, 0, kFrameBufferSize - 1);
    return {buffer.bytes.data() + 1, static_cast<std::size_t>(count)};
}

namespace {

// Six callsign characters, the four of " -> ", and six more.
constexpr std::size_t kLinkLength = 16;

// The link text into out (kLinkLength characters): destination and source
// callsigns joined by " -> ".
void writeLinkText(const FrameBuffer& frame, char* out) {
    // The destination callsign lies at indices 1 to 6 and the source at 8 to 13; index 7, the last
    // byte of the destination address, is not shown.
    for (int i = 0; i < 6; ++i) out[i] = callsignChar(frame.bytes[static_cast<std::size_t>(i + 1)]);
    std::memcpy(out + 6, " -> ", 4);
    for (int i = 0; i < 6; ++i) out[10 + i] = callsignChar(frame.bytes[static_cast<std::size_t>(i + 8)]);
}

}  // namespace

// At least 16 bytes are needed, so that the control byte and PID at indices 15 and 16 lie within
// the frame.
bool isAx25UiFrame(const FrameBuffer& frame) {
    if (frame.count < 16) return false;
    const auto& b = frame.bytes;
    if (b[15] != 0x03 || b[16] != 0xF0) return false;
    for (const std::size_t first : {std::size_t{1}, std::size_t{8}})
        for (std::size_t i = first; i < first + 6; ++i) {
            // A callsign character is stored shifted left by one, so its low bit must be clear.
            if (b[i] & 1) return false;
            const char c = static_cast<char>(b[i] >> 1);
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
        }
    return true;
}

namespace {

// Each field of the layout is read at its offset, scaled, and written to its slot; values must
// already hold every slot of the layout.
void writeValues(const FrameBuffer& frame, const FrameTypeInfo& type, SlotValues& values) {
    for (const FieldSpec& f : type.layout)
        values[static_cast<std::size_t>(f.slot)] = applyScale(readField(frame, f.offset, f.encoding), f.scale);
}

// Fills record with the frame's link, receive time and values.
void fillRecord(const FrameBuffer& frame, std::string_view receiveTime, const FrameTypeInfo& type,
                TelemetryRecord& record) {
    record.timestamp = receiveTime;
    char link[kLinkLength];  // assigned in place: the record's text keeps its storage
    writeLinkText(frame, link);
    record.link.assign(link, kLinkLength);
    writeValues(frame, type, record.values);
}

}  // namespace

// Each type's record is sized once to its type's slot range, so writeValues can index any slot of
// the type without growing it.
FrameDecoder::FrameDecoder(TelemetryStore& store) : histories_(store) {
    for (const FrameType type : kAllFrameTypes) records_[typeIndex(type)].values = SlotValues(slotRange(type));
}

// The same test decodeRecord makes, without filling a record.
bool FrameDecoder::wouldStore() const {
    const FrameTypeInfo* type = frameTypeOfTypeByte(buffer_.bytes[kTypeByteIndex]);
    return type && histories_.hasRoom(type->type);
}

DecodeResult FrameDecoder::decodeRecord(const TelemetryRecord*& record) {
    const FrameTypeInfo* type = frameTypeOfTypeByte(buffer_.bytes[kTypeByteIndex]);
    // An unknown type byte gives the default result, Ignored, and leaves record as the caller set
    // it.
    if (!type) return {};
    const bool stored = histories_.hasRoom(type->type);
    // The histories are not among sinks_, so their need is the stored flag itself. A full history
    // with no interested sink leaves the record unfilled and the pointer null.
    if (stored || std::any_of(sinks_.all().begin(), sinks_.all().end(),
                              [&](const FrameSink* sink) { return sink->needsRecord(type->type); })) {
        TelemetryRecord& rec = records_[typeIndex(type->type)];
        fillRecord(buffer_, receiveTime_, *type, rec);
        // The record is per type and refilled by the next frame of that type, so the pointer holds
        // only until then.
        record = &rec;
    }
    // HistoryFull is returned even when a sink was given the record.
    return {stored ? DecodeStatus::Stored : DecodeStatus::HistoryFull, type->type};
}

void FrameDecoder::tellSinks(const DecodedFrame& frame) const {
    for (FrameSink* sink : sinks_.all()) sink->frameDecoded(frame);
}

void FrameDecoder::skip(const SkippedFrame& frame) const {
    for (FrameSink* sink : sinks_.all()) sink->frameSkipped(frame);
}

DecodedFrame FrameDecoder::decode(std::span<const std::uint8_t> bytes, ReceiveTime time, std::string_view source) {
    // Index 0 is kept for the KISS command byte, so at most kFrameBufferSize - 1 bytes fit and
    // longer input is cut.
    const std::size_t n = std::min<std::size_t>(bytes.size(), kFrameBufferSize - 1);
    // An empty span may have a null data pointer, which memcpy must not be given.
    if (n > 0) std::memcpy(buffer_.bytes.data() + 1, bytes.data(), n);
    buffer_.count = static_cast<std::int16_t>(n);
    // When time.text starts at receiveTime_'s own characters, as when a reader hands back
    // receiveTime(), the text is left as it stands instead of being copied onto itself.
    if (time.text.data() != receiveTime_.data()) receiveTime_.assign(time.text);
    // The millisecond time is replaced on every frame, even when the text is kept.
    receiveTimeMs_ = time.ms;
    return decodeBuffer(source);
}

void decodeValues(const FrameBuffer& frame, FrameType type, SlotValues& values) {
    // Uses the layout of the given type, whatever the buffer's type byte says.
    writeValues(frame, frameTypeInfo(type), values);
}

int decodedLength(const FrameBuffer& frame) {
    // Per type byte, worked out once: the archive asks for every frame.
    static const std::array<std::int16_t, 256> ends = [] {
        std::array<std::int16_t, 256> e{};
        // For each possible type byte, the end starts just past the type byte and is pushed out by
        // the field that reaches furthest. For example, a U32 field at offset 40 makes the end at
        // least 44.
        for (int b = 0; b < 256; ++b) {
            int end = kTypeByteIndex + 1;  // the link text reads indices 1 to 13, before it
            if (const FrameTypeInfo* type = frameTypeOfTypeByte(static_cast<std::uint8_t>(b)))
                for (const FieldSpec& f : type->layout) end = std::max(end, f.offset + fieldWidth(f.encoding));
            e[static_cast<std::size_t>(b)] = static_cast<std::int16_t>(std::min(end, kFrameBufferSize));
        }
        return e;
    }();
    // An unknown type byte gives kTypeByteIndex + 1, as only the link text and the type byte are
    // read.
    return ends[frame.bytes[kTypeByteIndex]];
}

}  // namespace orvek
