// KISS files made to measure for the tests, on the program's own KISS
// writing (input/kiss_escape.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/kiss_escape.h"
#include "telemetry_frame.h"

namespace orvek::test {

inline constexpr char kFend = static_cast<char>(kKissFend);
using orvek::kKissDataCommand;  // a data frame on port 0
using orvek::kKissTimeCommand;  // a receive-time frame

// The program's own KISS writing: the escaping (FEND written as FESC TFEND
// and FESC as FESC TFESC), whole frames between FENDs, and the eight bytes
// of a receive time.
using orvek::appendKissEscaped;
using orvek::appendKissFrame;
using orvek::kissTimeBytes;

std::string kissEscaped(std::string_view bytes);
std::string kissFrame(std::uint8_t command, std::string_view bytes);

// Pieces of a KISS file, escaped, without the FENDs around them: the command
// byte and the frame, or a receive-time frame's command byte and text.
std::string kissEscape(const Bytes& bytes);
std::string kissDataPiece(const Frame& frame, std::uint8_t command = kKissDataCommand);
std::string kissTimeText(std::string_view text);
std::string kissTimeMs(std::uint64_t ms);
// FEND, then every piece followed by FEND.
std::string kissFile(const std::vector<std::string>& pieces);

// A whole data frame of the given type byte: AX.25 header bytes (callsigns
// "ORVEK" and "GROUND"), the type byte at index 18, and from index 20 on a
// payload whose bytes all hold marker, so that the first field of every
// type (u8 or u16 at index 20) reads marker or marker * 257.
std::string kissDataFrame(int typeByte, int marker, int payloadBytes = 240);
// A whole receive-time frame carrying text.
std::string kissTimeFrame(const std::string& text);
// count frames of a type, each after a receive-time frame
// "2024-03-0<day> 10:00:<ss>" with ss = its number, markers first, first + 1, ...
std::string kissFrames(int typeByte, int count, int firstMarker = 1, int day = 1);

}  // namespace orvek::test
