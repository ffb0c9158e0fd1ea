#include "kiss_bytes.h"

namespace orvek::test {

std::string kissEscaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    appendKissEscaped(out, bytes);
    return out;
}

void appendKissFrame(std::string& out, std::uint8_t command, std::string_view bytes) {
    out += kFend;
    out += static_cast<char>(command);
    appendKissEscaped(out, bytes);
    out += kFend;
}

std::string kissTimeBytes(std::uint64_t ms) {
    std::string out;
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(static_cast<std::uint8_t>(ms >> shift));
    return out;
}

std::string kissFrame(std::uint8_t command, std::string_view bytes) {
    std::string out;
    appendKissFrame(out, command, bytes);
    return out;
}

}  // namespace orvek::test
