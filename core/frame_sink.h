// Where a decoded frame goes: the frame sinks. The histories are one (always
// the first); the archive, the limits and forwarding are others, added while
// they are wanted. A sink reads only what it is handed, never the decoder's
// buffer or receive time behind its back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace orvek {

enum class DecodeStatus {
    Stored,       // the histories took the record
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
// every frame sink is told. Its views hold until the decoder's next frame.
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
    // The record made of the frame: link, time and values. Null when it was
    // ignored, or when no sink needed it (see FrameSink::needsRecord).
    const TelemetryRecord* record = nullptr;

    // The frame's own bytes, without the buffer's index 0.
    std::span<const std::uint8_t> bytes() const;
};

// A frame a reader did not hand to the decoder, because the same
// transmission was handed on already (the same bytes from another SatNOGS
// input or another live server within 60 s).
struct SkippedFrame {
    std::span<const std::uint8_t> bytes;  // after the command byte
    std::int64_t receivedAt = 0;          // seconds since 1970, UTC
    std::string_view source;              // the input it came from
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Asked before a data frame of this type is decoded: whether this sink
    // needs its record. Decoding the values is most of what a frame costs,
    // and a day's file holds far more frames than the histories keep: a
    // frame no sink needs the record of is decoded no further than its type.
    virtual bool needsRecord(FrameType /*type*/) const { return false; }
    // Every data frame handed to the decoder, stored or not.
    virtual void frameDecoded(const DecodedFrame& frame) = 0;
    virtual void frameSkipped(const SkippedFrame& /*frame*/) {}
};

// The sinks added beside the histories, told in the order they were added.
// Owned elsewhere; a sink removes itself before it goes.
class FrameSinks {
public:
    // Adding a sink twice adds it once.
    void add(FrameSink* sink) {
        if (sink && !contains(sink)) sinks_.push_back(sink);
    }
    void remove(const FrameSink* sink) { std::erase(sinks_, sink); }
    bool contains(const FrameSink* sink) const { return std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end(); }
    bool empty() const { return sinks_.empty(); }
    const std::vector<FrameSink*>& all() const { return sinks_; }

private:
    std::vector<FrameSink*> sinks_;
};

}  // namespace orvek
