/*
 * Builds KISS byte strings for tests on the program's own escaping and framing: escaped pieces
 * without FENDs, whole frames, files joined from pieces, and runs of telemetry frames each
 * preceded by a receive-time frame. The pieces carry their command byte inside the escaped text,
 * because kissFile adds only the FENDs.
 */
#include "kiss_bytes.h"

#include <algorithm>
#include <cstdio>

namespace orvek::test {

std::string kissEscaped(std::string_view bytes) {
    std::string out;
    // The 8 extra bytes leave room for a few escapes; more escapes only make the string grow
    // again.
    out.reserve(bytes.size() + 8);
    appendKissEscaped(out, bytes);
    return out;
}

std::string kissFrame(std::uint8_t command, std::string_view bytes) {
    std::string out;
    appendKissFrame(out, command, bytes);
    return out;
}

std::string kissEscape(const Bytes& bytes) {
    return kissEscaped(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The command byte is escaped together with the frame bytes, since kissFile puts nothing between
// the FENDs but the piece.
std::string kissDataPiece(const Frame& frame, std::uint8_t command) {
    std::string all(1, static_cast<char>(command));
    all.append(reinterpret_cast<const char*>(frame.bytes().data()), frame.bytes().size());
    return kissEscaped(all);
}

std::string kissTimeText(std::string_view text) {
    std::string all(1, static_cast<char>(kKissTimeCommand));
    all += text;
    return kissEscaped(all);
}

// The milliseconds become kissTimeBytes' eight bytes, sent as a receive-time frame's text.
std::string kissTimeMs(std::uint64_t ms) { return kissTimeText(kissTimeBytes(ms)); }

// Pieces {A, B} give FEND A FEND B FEND; no pieces give a single FEND.
std::string kissFile(const std::vector<std::string>& pieces) {
    std::string out(1, kFend);
    for (const std::string& p : pieces) {
        out += p;
        out += kFend;
    }
    return out;
}

std::string kissDataFrame(int typeByte, int marker, int payloadBytes) {
    // The AX.25 frame runs from index 1 to the last payload byte.
    std::vector<std::uint8_t> frame =
        telemetryFrame(typeByte, kFirstFieldIndex - 1 + payloadBytes, {"ORVEK", "GROUND", false});
    // The fill starts at frame offset kFirstFieldIndex - 1, which lands at kFirstFieldIndex once
    // kissFrame puts the command byte in front; marker is cast to a byte, so 257 is written as 1.
    std::fill(frame.begin() + (kFirstFieldIndex - 1), frame.end(), static_cast<std::uint8_t>(marker));
    return kissFrame(kKissDataCommand, std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size()));
}

std::string kissTimeFrame(const std::string& text) { return kissFrame(kKissTimeCommand, text); }

std::string kissFrames(int typeByte, int count, int firstMarker, int day) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char time[32];
        // Seconds are (i + 1) % 60: the first frame gets "10:00:01", and the 60th gets "10:00:00"
        // again.
        std::snprintf(time, sizeof time, "2024-03-%02d 10:00:%02d", day, (i + 1) % 60);
        bytes += kissTimeFrame(time);
        bytes += kissDataFrame(typeByte, firstMarker + i);
    }
    return bytes;
}

}  // namespace orvek::test
