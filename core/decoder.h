// Frame dispatch: the type byte at index 18 picks the layout; the record gets
// the current receive timestamp, the link text and every field of its type.
#pragma once

#include <cstdint>
#include <span>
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

// One more consumer of decoded frames, beside the histories: told of every
// data frame handed to decodeFrame, after it was decoded, with the store as
// the decoder saw it (the frame buffer, the receive timestamp, the input
// path). A frame whose history is full is told of too.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void frameDecoded(const TelemetryStore& store, DecodeResult result) = 0;
    // A frame not handed to the decoder because it is one already handed on
    // (the same bytes from another SatNOGS input within 60 s): its bytes, its
    // receive time (seconds since 1970, UTC) and the input it came from.
    virtual void sameFrameAgain(std::span<const std::uint8_t> /*bytes*/, std::int64_t /*receivedAt*/,
                                const std::string& /*source*/) {}
};

// The values of every slot of a type as decodeFrame gives them for the frame
// in the buffer; values must hold the type's slots.
void decodeValues(const FrameBuffer& frame, FrameType type, SlotValues& values);

// One past the highest frame buffer index that decoding the frame in the
// buffer reads (its link text, type byte and fields): a frame shorter than
// this is decoded with whatever the buffer holds after it.
int decodedLength(const FrameBuffer& frame);

// Decodes the frame in store.frame. The buffer is read at fixed indices,
// whatever the frame length count says.
DecodeResult decodeFrame(TelemetryStore& store);

// Whether decodeFrame would store a record for the frame in the buffer now:
// its type byte names a decoded type whose history is not full. Work that
// only a stored record needs may be left undone otherwise.
bool frameWouldBeStored(const TelemetryStore& store);

// Character of an AX.25 callsign byte: the byte halved, rounded half to even.
char callsignChar(std::uint8_t b);

// True when the frame in the buffer has the form of the satellite's frames,
// an AX.25 UI frame: two addresses whose callsigns are shifted upper-case
// letters, digits or spaces, control byte 0x03 and PID 0xF0. A stream of
// something else is most likely the wrong port or the wrong program; its
// frames are decoded all the same.
bool isAx25UiFrame(const FrameBuffer& frame);

}  // namespace orvek
