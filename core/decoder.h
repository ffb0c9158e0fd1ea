// Frame dispatch: the type byte at index 18 picks the layout; the record gets
// the current receive timestamp, the link text and every field of its type.
#pragma once

#include <string>

#include "core/store.h"

namespace orvek {

enum class DecodeStatus {
    Stored,       // a record was appended and filled
    Ignored,      // the type byte names no decoded type
    HistoryFull,  // the type's history already holds 1000 records; nothing stored
};

// What became of a frame, and its type (meaningless when it was ignored).
struct DecodeResult {
    DecodeStatus status = DecodeStatus::Ignored;
    FrameType type{};

    bool operator==(const DecodeResult&) const = default;
};

// Decodes the frame in store.frame. The buffer is read at fixed indices,
// whatever the frame length count says.
DecodeResult decodeFrame(TelemetryStore& store);

// The five type decoders (header steps, then the type's layout).
DecodeResult decodeGeneralFrame(TelemetryStore& store);
DecodeResult decodePowerFrame(TelemetryStore& store);
DecodeResult decodeObdhFrame(TelemetryStore& store);
DecodeResult decodeAocsFrame(TelemetryStore& store);
DecodeResult decodeFdirTmtcFrame(TelemetryStore& store);

// Character of an AX.25 callsign byte: the byte halved, rounded half to even.
char callsignChar(std::uint8_t b);

// Destination and source callsigns of the frame in the buffer, joined by " -> ".
std::string linkText(const FrameBuffer& frame);

}  // namespace orvek
