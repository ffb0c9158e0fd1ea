// Little-endian field readers over the frame buffer.
#pragma once

#include <cstdint>

#include "core/store.h"

namespace orvek {

enum class FieldEncoding { U8, S8, U16, S16, U32, U64, F32 };

int fieldWidth(FieldEncoding encoding);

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
