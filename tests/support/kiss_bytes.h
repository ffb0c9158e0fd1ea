// KISS framing for the tests and the sample generator: FEND and FESC inside
// a frame escaped, and whole frames between FENDs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/kiss_escape.h"

namespace orvek::test {

inline constexpr char kFend = '\xC0';
inline constexpr std::uint8_t kKissDataCommand = 0x00;  // a data frame on port 0
inline constexpr std::uint8_t kKissTimeCommand = 0x09;  // a receive-time frame

// A receive time (milliseconds since 1970) as its frame carries it: eight
// bytes, the most significant first.
std::string kissTimeBytes(std::uint64_t ms);

// Appends bytes with FEND written as FESC TFEND and FESC as FESC TFESC: the
// program's own escaping.
using orvek::appendKissEscaped;
std::string kissEscaped(std::string_view bytes);

// FEND, the command byte, the escaped bytes, FEND.
void appendKissFrame(std::string& out, std::uint8_t command, std::string_view bytes);
std::string kissFrame(std::uint8_t command, std::string_view bytes);

}  // namespace orvek::test
