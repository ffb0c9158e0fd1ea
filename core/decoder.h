// Frame dispatch: the type byte at index 18 picks the layout; the record gets
// the current receive timestamp, the link text and every field of its type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// A data frame as the decoder was handed it and what it made of it: what
// every frame sink is told, so that none reads the store's buffer or
// receive time behind the decoder's back.
struct DecodedFrame {
    DecodeResult result;
    // The frame as decoded: its count bytes from index 1 and, after them,
    // whatever an earlier frame left there that decoding read (see
    // decodedLength).
    const FrameBuffer& buffer;
    std::string_view receiveTime;  // as the record holds it; possibly empty
    // The last binary receive time a reader met (milliseconds since 1970,
    // UTC); it belongs to receiveTime only while that text is its second.
    std::uint64_t receiveTimeMs = 0;
    std::string_view source;  // the input the frame came from
    // The record made of the frame: link, time and values. Null unless the
    // frame was stored.
    const TelemetryRecord* record = nullptr;

    // The frame's own bytes, without the buffer's index 0.
    std::span<const std::uint8_t> bytes() const;
};

// One more consumer of decoded frames, beside the histories: told of every
// data frame handed to decodeFrame, after it was decoded. A frame whose
// history is full is told of too.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void frameDecoded(const DecodedFrame& frame) = 0;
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
// whatever the frame length count says. The frame sinks are told the frame
// came from source; empty: from the store's input path (the file being read).
DecodeResult decodeFrame(TelemetryStore& store, std::string_view source = {});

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
