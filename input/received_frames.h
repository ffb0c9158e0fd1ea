// Frames that come with their receive times from elsewhere (SatNOGS): kept
// compactly until all of a file is read, then handed to the decoder oldest
// first, each the way a text dump hands over one dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/file_outcome.h"
#include "input/frame_log.h"

namespace orvek {

// Frames with the same bytes received this close together (in seconds) are
// one frame heard by several stations: only the first counts.
constexpr std::int64_t kDuplicateWindowSeconds = 60;

// Hands one frame (AX.25 bytes, no KISS framing) to the decoder with its
// receive time ("YYYY-MM-DD HH:MM:SS"): the time becomes the current receive
// timestamp, then the frame goes the text dump's way (its hex text as one
// dump: two frame log lines, the frame buffer from index 1, decodeFrame).
void decodeReceivedFrame(TelemetryStore& store, const std::uint8_t* bytes, std::size_t size,
                         std::string_view receiveTime, FrameLog& log, FileOutcome& outcome);

// Seconds since 1970-01-01 00:00:00 UTC of "YYYY-MM-DD HH:MM:SS" (also with
// "T" between date and time); nothing for any other text or an impossible
// date or time.
std::optional<std::int64_t> parseUtcTime(std::string_view text);
// ISO 8601 as the SatNOGS DB API writes it: "2021-01-05T22:28:09Z", with an
// optional fraction of a second (dropped) and "Z", "+HH:MM", "+HHMM" or no
// zone (taken as UTC).
std::optional<std::int64_t> parseIsoTime(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" of seconds since 1970 (UTC).
std::string formatUtcTime(std::int64_t seconds);

// Hex digits to bytes, appended to out. Spaces and tabs between digits are
// ignored, either letter case is read. On failure out is left as it was and
// the reason is returned ("odd number of hex digits", "not hex: 'x'", ...).
std::optional<std::string> appendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out);

// The frames of one or more inputs with their receive times: bytes in one
// block, 24 bytes of bookkeeping per frame. Each frame remembers the input it
// came from (its source), so that what becomes of it is told for that input.
class ReceivedFrames {
public:
    // The source of the frames added from now on: an index into the outcomes
    // given to decodeInTimeOrder.
    void setSource(std::uint32_t source) { source_ = source; }
    void reserveBytes(std::size_t n) { bytes_.reserve(n); }
    // Appends a frame; its bytes are taken from the end of bytes() from mark on.
    std::size_t mark() const { return bytes_.size(); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    void addFrom(std::size_t mark, std::int64_t receivedAt);
    void add(std::int64_t receivedAt, const std::uint8_t* data, std::size_t size);
    std::size_t size() const { return entries_.size(); }
    // Forgets the frames added after the first n (those of an input that
    // could not be read to its end).
    void keepFirst(std::size_t n) {
        if (n < entries_.size()) entries_.resize(n);
    }

    // Sorts the frames oldest first (frames of the same second keep the order
    // in which they were added), drops every frame whose bytes equal those of
    // a frame kept within the duplicate window before it (counted in the
    // duplicatesDropped of its source's outcome), and decodes the rest in
    // order, each counted in its source's outcome. Frees the frames.
    void decodeInTimeOrder(TelemetryStore& store, FrameLog& log, const std::vector<FileOutcome*>& outcomes);
    // The same for frames of one source.
    void decodeInTimeOrder(TelemetryStore& store, FrameLog& log, FileOutcome& outcome);

private:
    struct Entry {
        std::int64_t receivedAt;
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t source;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
    std::uint32_t source_ = 0;
};

// Records a line, record or file that could not be read: counted, and the
// first few described in the outcome.
void noteSkipped(FileOutcome& outcome, std::string text);

}  // namespace orvek
