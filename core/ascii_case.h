// ASCII letter case: the one rule by which names and keywords read from
// files (parameter names, settings keys and values, file name extensions,
// the hex digits of a dump) are compared or written without regard to case.
// Bytes other than the ASCII letters stay as they are.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvek {

constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

}  // namespace orvek
