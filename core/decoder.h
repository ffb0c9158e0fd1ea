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
// every frame sink is told, so that none reads the decoder's buffer or
// receive time behind its back.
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
// data frame handed to the FrameDecoder, after it was decoded. A frame whose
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

// The values of every slot of a type as FrameDecoder gives them for the frame
// in the buffer; values must hold the type's slots.
void decodeValues(const FrameBuffer& frame, FrameType type, SlotValues& values);

// One past the highest frame buffer index that decoding the frame in the
// buffer reads (its link text, type byte and fields): a frame shorter than
// this is decoded with whatever the buffer holds after it.
int decodedLength(const FrameBuffer& frame);

// The binary receive time a reader met last (milliseconds since 1970, UTC),
// beside the text a record holds.
struct ReceiveTime {
    std::string_view text;   // "YYYY-MM-DD HH:MM:SS", possibly empty
    std::uint64_t ms = 0;    // belongs to text only while text is its second
};

// The road of every data frame into the histories and to the frame sinks.
// The reading rules carry state from frame to frame, and from file to file
// of one run, that no single frame holds: a short frame decodes the bytes an
// earlier one (a receive-time frame included) left in the frame buffer, and
// a frame without a receive time of its own takes the last one read. This
// object holds both, so that every reader of a run is handed the same one;
// the store holds only the records.
class FrameDecoder {
public:
    explicit FrameDecoder(TelemetryStore& store) : store_(store) {}
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    TelemetryStore& store() const { return store_; }

    // Decodes one frame: its bytes go into the frame buffer from index 1
    // (whatever lies after them stays), time becomes the current receive
    // time, a record is appended to the history its type byte names, and
    // every frame sink is told. source is the input the frame came from
    // (empty: the input set by setSource). The result's views hold until
    // the next frame.
    DecodedFrame decode(std::span<const std::uint8_t> bytes, ReceiveTime time, std::string_view source = {});

    // For readers that must write a frame into the buffer themselves (the
    // KISS command byte at index 0, a receive-time frame, a dump's digit
    // pairs and count): the buffer, and the same decoding of what it holds
    // with the current receive time.
    FrameBuffer& buffer() { return buffer_; }
    const FrameBuffer& buffer() const { return buffer_; }
    DecodedFrame decodeBuffer(std::string_view source = {}) {
        // Inline, so that a reader that looks only at the result pays for no more.
        const TelemetryRecord* record = nullptr;
        const DecodeResult result = decodeIntoStore(record);
        const DecodedFrame frame{result, buffer_, receiveTime_, receiveTimeMs_, source.empty() ? std::string_view(source_) : source, record};
        if (!store_.frameSinks.empty()) tellSinks(frame);
        return frame;
    }

    // The current receive time: the last one a reader met, in this file or
    // an earlier one.
    const std::string& receiveTime() const { return receiveTime_; }
    std::uint64_t receiveTimeMs() const { return receiveTimeMs_; }
    void setReceiveTime(std::string_view text) { receiveTime_.assign(text); }
    void setReceiveTime(std::string_view text, std::uint64_t ms) {
        receiveTime_.assign(text);
        receiveTimeMs_ = ms;
    }

    // The input frames come from when a reader names none: the file being read.
    void setSource(std::string_view source) { source_.assign(source); }
    const std::string& source() const { return source_; }

    // Whether the frame in the buffer would be stored now: its type byte
    // names a decoded type whose history is not full. Work that only a stored
    // record needs may be left undone otherwise.
    bool wouldStore() const;
    // Whether anything beside the histories sees the frames.
    bool hasSinks() const { return !store_.frameSinks.empty(); }

private:
    // The record appended for the frame in the buffer, and what became of it.
    DecodeResult decodeIntoStore(const TelemetryRecord*& record);
    void tellSinks(const DecodedFrame& frame) const;

    TelemetryStore& store_;
    FrameBuffer buffer_;
    std::string receiveTime_;
    std::uint64_t receiveTimeMs_ = 0;
    std::string source_;
};

// Character of an AX.25 callsign byte: the byte halved, rounded half to even.
char callsignChar(std::uint8_t b);

// True when the frame in the buffer has the form of the satellite's frames,
// an AX.25 UI frame: two addresses whose callsigns are shifted upper-case
// letters, digits or spaces, control byte 0x03 and PID 0xF0. A stream of
// something else is most likely the wrong port or the wrong program; its
// frames are decoded all the same.
bool isAx25UiFrame(const FrameBuffer& frame);

}  // namespace orvek
