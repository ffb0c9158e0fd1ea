// Hex digits read through a table: the readers of hex text look every
// character up once instead of testing its ranges. Bytes are written as
// upper-case hex digit pairs, as the frame log and the dump blocks show them,
// and in lower case where PostgreSQL's bytea text is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvek {

// The value of each hex digit character (either case), -1 for any other byte.
inline constexpr std::array<signed char, 256> kHexDigitValue = [] {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 10; ++i) t[static_cast<std::size_t>('0' + i)] = static_cast<signed char>(i);
    for (int i = 0; i < 6; ++i) {
        t[static_cast<std::size_t>('A' + i)] = static_cast<signed char>(10 + i);
        t[static_cast<std::size_t>('a' + i)] = static_cast<signed char>(10 + i);
    }
    return t;
}();

// The digit of each value 0 to 15, upper and lower case.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

// Writes each of the n bytes as two hex digits (from digits) from out on;
// returns the end of what it wrote (out + 2 * n).
inline char* writeHex(const std::uint8_t* bytes, std::size_t n, char* out, const char* digits) {
    for (std::size_t i = 0; i < n; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    return out;
}

inline char* writeUpperHex(const std::uint8_t* bytes, std::size_t n, char* out) {
    return writeHex(bytes, n, out, kUpperHexDigits);
}

// The n bytes appended to text as lower-case hex digit pairs.
inline void appendLowerHex(std::string& text, const void* bytes, std::size_t n) {
    const std::size_t at = text.size();
    text.resize(at + 2 * n);
    writeHex(static_cast<const std::uint8_t*>(bytes), n, text.data() + at, kLowerHexDigits);
}

}  // namespace orvek
