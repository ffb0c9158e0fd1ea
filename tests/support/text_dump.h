// Frames as a ground-station decoder's text dump shows them, for the tests
// and the sample generator: sixteen bytes a line, "0010: 6c 05 ... " (the
// offset in four hex digits, each byte followed by a space), and the closing
// line of asterisks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "telemetry_frame.h"

namespace orvek::test {

inline void appendDumpHexLines(std::string& out, const std::uint8_t* data, std::size_t n, bool upperCase = false,
                               std::string_view lineEnd = "\n") {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t row = 0; row < n; row += 16) {
        char offset[24];
        std::snprintf(offset, sizeof offset, upperCase ? "%04zX: " : "%04zx: ", row);
        out += offset;
        for (std::size_t i = row; i < n && i < row + 16; ++i) {
            out += digits[data[i] >> 4];
            out += digits[data[i] & 15];
            out += ' ';
        }
        out += lineEnd;
    }
}

inline void appendDumpClosingLine(std::string& out, std::string_view lineEnd = "\n") {
    out.append(36, '*');
    out += lineEnd;
}

// One dump of a gr-satellites text file: an optional date-and-time line,
// the length lines, hex lines of sixteen bytes ("0010: 6c 05 ... " with a
// trailing space, lower case as the real decoder writes them) and the
// closing line of asterisks.
struct DumpOptions {
    std::string timeLine;              // written before the dump when not empty
    std::string lineEnd = "\n";
    bool upperCase = false;
    bool closingLine = true;

    DumpOptions& withTime(std::string line) { timeLine = std::move(line); return *this; }
    DumpOptions& withCrLf() { lineEnd = "\r\n"; return *this; }
    DumpOptions& inUpperCase() { upperCase = true; return *this; }
    DumpOptions& withoutClosingLine() { closingLine = false; return *this; }
};
std::string textDumpBlock(std::string_view bytes, const DumpOptions& options = {});
std::string textDumpBlock(const Bytes& bytes, const DumpOptions& options = {});
std::string textDumpBlock(const Frame& frame, const DumpOptions& options = {});
// The text of a block as the reader cleans it: uppercase digits, no spaces.
std::string hexText(const Bytes& bytes);

}  // namespace orvek::test
