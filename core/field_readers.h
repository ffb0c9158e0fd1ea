// Little-endian field readers over the frame buffer, and the general assembly
// routine that multi-byte integers are defined by.
#pragma once

#include <cstdint>
#include <span>

#include "core/store.h"

namespace orvek {

enum class FieldEncoding { U8, S8, U16, S16, U32, U64, F32 };

int fieldWidth(FieldEncoding encoding);

// A byte array with its own index range: element i of `bytes` has index lower + i.
struct IndexedBytes {
    std::span<const std::uint8_t> bytes;
    std::int32_t lower = 0;
    std::int32_t upper() const { return lower + static_cast<std::int32_t>(bytes.size()) - 1; }
};

inline constexpr const char* kRangeMessage = "Start record can not be greater then End record...!";

// Assembles bytes start..end (inclusive, end <= 0 means the last index) from
// the lowest upwards in double precision; only the last byte carries the sign
// when isUnsigned is false. A reversed or negative range shows kRangeMessage
// and gives -1; an index outside the array gives 0.
double readLittleEndian(const IndexedBytes& bytes, std::int32_t start, std::int32_t end, bool isUnsigned);

// Fixed-width readers at a frame buffer offset. Bytes outside the buffer read as 0.
std::uint8_t readU8(const FrameBuffer& frame, std::int16_t offset);
std::int16_t readS8(const FrameBuffer& frame, std::int16_t offset);
double readU16(const FrameBuffer& frame, std::int16_t offset);
double readS16(const FrameBuffer& frame, std::int16_t offset);
double readU32(const FrameBuffer& frame, std::int16_t offset);
double readU64(const FrameBuffer& frame, std::int16_t offset);
float readF32(const FrameBuffer& frame, std::int16_t offset);

// The reader of an encoding, widened to double.
double readField(const FrameBuffer& frame, std::int16_t offset, FieldEncoding encoding);

}  // namespace orvek
