// Frame dispatch: the type byte at index 18 picks the layout; the record gets
// the current receive timestamp, the link text and every field of its type.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/frame_sink.h"
#include "core/store.h"

namespace orvek {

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

// The store's histories as a frame sink: each decoded frame of a type whose
// history has room becomes its next record. Always the decoder's first sink,
// so that the others see the counts with the frame in them.
class HistorySink final : public FrameSink {
public:
    explicit HistorySink(TelemetryStore& store) : store_(store) {}
    TelemetryStore& store() const { return store_; }
    bool hasRoom(FrameType type) const { return store_.count(type) < kHistoryCapacity; }

    bool needsRecord(FrameType type) const override { return hasRoom(type); }
    void frameDecoded(const DecodedFrame& frame) override {
        if (frame.result.status == DecodeStatus::Stored) store_.append(frame.result.type, *frame.record);
    }

private:
    TelemetryStore& store_;
};

// The road of every data frame: from a reader, through decoding, to the
// histories and the other frame sinks.
// The reading rules carry state from frame to frame, and from file to file
// of one run, that no single frame holds: a short frame decodes the bytes an
// earlier one (a receive-time frame included) left in the frame buffer, and
// a frame without a receive time of its own takes the last one read. This
// object holds both, so that every reader of a run is handed the same one;
// the store holds only the records.
class FrameDecoder {
public:
    explicit FrameDecoder(TelemetryStore& store);
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    TelemetryStore& store() const { return histories_.store(); }
    // The sinks beside the histories (the archive, limits, forwarding).
    FrameSinks& sinks() { return sinks_; }
    const FrameSinks& sinks() const { return sinks_; }

    // Decodes one frame: its bytes go into the frame buffer from index 1
    // (whatever lies after them stays), time becomes the current receive
    // time, and the decoded frame goes to the histories, then to every other
    // sink. source is the input the frame came from (empty: the input set by
    // setSource). The result's views hold until the next frame.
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
        const DecodeResult result = decodeRecord(record);
        const DecodedFrame frame{result, buffer_, receiveTime_, receiveTimeMs_, source.empty() ? std::string_view(source_) : source, record};
        histories_.frameDecoded(frame);
        if (!sinks_.empty()) tellSinks(frame);
        return frame;
    }
    // A frame a reader passes over as one already handed on: the sinks are told.
    void skip(const SkippedFrame& frame) const;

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
    bool hasSinks() const { return !sinks_.empty(); }

private:
    // The record of the frame in the buffer, made when a sink needs it, and
    // whether the histories take it.
    DecodeResult decodeRecord(const TelemetryRecord*& record);
    void tellSinks(const DecodedFrame& frame) const;

    HistorySink histories_;
    FrameSinks sinks_;
    FrameBuffer buffer_;
    // The record of the frame being decoded, one per type (each holds its
    // type's slots), reused from frame to frame.
    std::array<TelemetryRecord, kTypeCount> records_;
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
