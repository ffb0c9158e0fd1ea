// Hex digits read through a table: the readers of hex text look every
// character up once instead of testing its ranges.
#pragma once

#include <array>
#include <cstddef>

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

}  // namespace orvek
