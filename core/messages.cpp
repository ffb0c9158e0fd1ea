/*
 * Escapes outside text byte by byte: printableSequence measures the well-formed, printable UTF-8
 * sequence at a position, and printableText copies each such sequence whole and turns any other
 * byte into a lowercase two-digit hex escape.
 */
#include "core/messages.h"

#include <cstdint>

namespace orvek {

namespace {

// The length of the well-formed, printable UTF-8 sequence at text[i], or 0.
std::size_t printableSequence(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = at(i);
    if (c >= 0x20 && c < 0x7F) return 1;
    std::size_t n;
    std::uint32_t code;
    // Lead bytes C0 and C1 are rejected here, so two-byte overlong forms never pass.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        code = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        code = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        code = c & 0x07u;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (at(i + k) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong and refused.
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // C2 80 through C2 9F encode C1 controls.
    const bool c1Control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1Control || code > 0x10FFFF) return 0;
    return n;
}

}  // namespace

std::string printableText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t n = printableSequence(text, i)) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte is escaped, so a valid sequence right after it is still kept, e.g. 0x1B
        // becomes "\x1b".
        const auto c = static_cast<unsigned char>(text[i++]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

}  // namespace orvek
