/*
 * Renders bytes as one text dump block (optional time line, length lines, hex rows, closing
 * asterisks) and as the compact uppercase hex a reader produces. The Bytes and Frame overloads
 * view their data as chars and pass it to the string_view version.
 */
#include "text_dump.h"

namespace orvek::test {

std::string textDumpBlock(std::string_view bytes, const DumpOptions& o) {
    std::string out;
    if (!o.timeLine.empty()) out += o.timeLine + o.lineEnd;
    // The byte count in decimal, e.g. "141 bytes" for a full telemetry frame.
    out += "pdu length =        " + std::to_string(bytes.size()) + " bytes" + o.lineEnd;
    out += "pdu vector contents = " + o.lineEnd;
    appendDumpHexLines(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), o.upperCase, o.lineEnd);
    if (o.closingLine) appendDumpClosingLine(out, o.lineEnd);
    return out;
}

std::string textDumpBlock(const Bytes& bytes, const DumpOptions& options) {
    return textDumpBlock(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
}

std::string textDumpBlock(const Frame& frame, const DumpOptions& options) { return textDumpBlock(frame.bytes(), options); }

std::string hexText(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        // High nibble, then low nibble: 0x6C gives "6C".
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace orvek::test
