/*
 * Reads little-endian fixed-width numbers out of the frame buffer at a byte offset. Every byte
 * goes through byteAt, which gives 0 outside the buffer, so a field overlapping the buffer's end
 * reads zeros there. readField picks the reader for an encoding and widens its result to double.
 * fieldWidth gives the byte counts that decodedLength adds to each field's offset.
 */
#include "core/field_readers.h"

#include <array>
#include <bit>


namespace orvek {

int fieldWidth(FieldEncoding encoding) {
    switch (encoding) {
        case FieldEncoding::U8:
        case FieldEncoding::S8: return 1;
        case FieldEncoding::U16:
        case FieldEncoding::S16: return 2;
        case FieldEncoding::U32:
        case FieldEncoding::F32: return 4;
        case FieldEncoding::U64: return 8;
    }
    // Reached only by a value outside the listed encodings.
    return 0;
}

namespace {

// The index is an int, so offset + k past the int16 range does not wrap, and a negative offset
// reads 0.
inline int byteAt(const FrameBuffer& frame, int index) {
    return (index >= 0 && index < kFrameBufferSize) ? frame.bytes[static_cast<std::size_t>(index)] : 0;
}

}  // namespace

std::uint8_t readU8(const FrameBuffer& frame, std::int16_t offset) {
    return static_cast<std::uint8_t>(byteAt(frame, offset));
}

std::int16_t readS8(const FrameBuffer& frame, std::int16_t offset) {
    const int b = byteAt(frame, offset);
    // Two's complement by hand: 0xFF gives -1 and 0x80 gives -128.
    return static_cast<std::int16_t>(b > 127 ? b - 256 : b);
}

// The 16- and 32-bit readers compute in integers: every partial sum of the
// byte-wise assembly (from the lowest byte up, in double precision) is below
// 2^53, so the result equals that assembly's.
double readU16(const FrameBuffer& frame, std::int16_t offset) {
    // Bytes 0x34, 0x12 give 0x1234, that is 4660.
    return byteAt(frame, offset) | (byteAt(frame, offset + 1) << 8);
}

double readS16(const FrameBuffer& frame, std::int16_t offset) {
    // Bytes 0xFE, 0xFF give 0xFFFE, read as -2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(byteAt(frame, offset) | (byteAt(frame, offset + 1) << 8)));
}

double readU32(const FrameBuffer& frame, std::int16_t offset) {
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts earlier bytes up each step: bytes 01 00 00 00 give 1.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<std::uint32_t>(byteAt(frame, offset + k));
    return v;
}

double readU64(const FrameBuffer& frame, std::int16_t offset) {
    // Above 2^53 the partial sums round, so keep the assembly order exactly.
    double result = byteAt(frame, offset);
    // Each factor is a power of two, and a byte times it is exact in a double; only the sums can
    // round.
    double factor = 1;
    for (int k = 1; k < 8; ++k) {
        factor *= 256;
        result += byteAt(frame, offset + k) * factor;
    }
    return result;
}

float readF32(const FrameBuffer& frame, std::int16_t offset) {
    std::uint32_t bits = 0;
    for (int k = 3; k >= 0; --k) bits = (bits << 8) | static_cast<std::uint32_t>(byteAt(frame, offset + k));
    // The four bytes as an IEEE 754 single: bytes 00 00 80 3F give 1.0, and a pattern may be a NaN
    // or an infinity.
    return std::bit_cast<float>(bits);
}

double readField(const FrameBuffer& frame, std::int16_t offset, FieldEncoding encoding) {
    switch (encoding) {
        case FieldEncoding::U8: return readU8(frame, offset);
        case FieldEncoding::S8: return readS8(frame, offset);
        case FieldEncoding::U16: return readU16(frame, offset);
        case FieldEncoding::S16: return readS16(frame, offset);
        case FieldEncoding::U32: return readU32(frame, offset);
        case FieldEncoding::U64: return readU64(frame, offset);
        // Widening a float to double keeps its value exactly.
        case FieldEncoding::F32: return static_cast<double>(readF32(frame, offset));
    }
    return 0;
}

}  // namespace orvek
