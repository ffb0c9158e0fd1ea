// KISS framing for the tests and the sample generator: FEND and FESC inside
// a frame escaped, and whole frames between FENDs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvek::test {

inline constexpr char kFend = '\xC0';

// Appends bytes with FEND written as FESC TFEND and FESC as FESC TFESC.
void appendKissEscaped(std::string& out, std::string_view bytes);
std::string kissEscaped(std::string_view bytes);

// FEND, the command byte, the escaped bytes, FEND.
void appendKissFrame(std::string& out, std::uint8_t command, std::string_view bytes);
std::string kissFrame(std::uint8_t command, std::string_view bytes);

}  // namespace orvek::test
