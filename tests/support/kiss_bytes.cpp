#include "kiss_bytes.h"

namespace orvek::test {

void appendKissEscaped(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        if (c == kFend) {
            out += "\xDB\xDC";
        } else if (c == '\xDB') {
            out += "\xDB\xDD";
        } else {
            out += c;
        }
    }
}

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

std::string kissFrame(std::uint8_t command, std::string_view bytes) {
    std::string out;
    appendKissFrame(out, command, bytes);
    return out;
}

}  // namespace orvek::test
