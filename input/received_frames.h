// Frames that come with their receive times from elsewhere (SatNOGS): kept
// compactly until all of a file is read, then handed to the decoder oldest
// first, each the way a text dump hands over one dump.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// A receive time: seconds since 1970-01-01 00:00:00 UTC (negative before),
// and whether it is a leap second. A leap second 23:59:60 has the seconds of
// 23:59:59 of its day: it comes after that second and before the next day.
struct UtcTime {
    std::int64_t seconds = 0;
    bool leapSecond = false;
    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

// The receive times read and written: the years 0001 to 9999 (proleptic
// Gregorian calendar, UTC).
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// "YYYY-MM-DD HH:MM:SS" (also with "T" between date and time), UTC, in the
// years 0001 to 9999, 23:59:60 a leap second; nothing for any other text or
// an impossible date or time.
std::optional<UtcTime> parseUtcTime(std::string_view text);
// ISO 8601 as the SatNOGS DB API writes it: "2021-01-05T22:28:09Z", with an
// optional fraction of a second (dropped) and "Z", "+HH:MM", "+HHMM", "+HH"
// or no zone (taken as UTC). A time whose UTC falls outside the years 0001 to
// 9999 is refused, with outsideYears set when given; :60 is read only where
// it is 23:59:60 UTC.
std::optional<UtcTime> parseIsoTime(std::string_view text, bool* outsideYears = nullptr);
// "YYYY-MM-DD HH:MM:SS" (UTC), "23:59:60" for a leap second; empty outside
// the years 0001 to 9999.
std::string formatUtcTime(UtcTime time);
inline std::string formatUtcTime(std::int64_t seconds) { return formatUtcTime(UtcTime{seconds, false}); }

// Hex digits to bytes, appended to out. Spaces and tabs between digits are
// ignored, either letter case is read. On failure out is left as it was and
// the reason is returned ("odd number of hex digits", "not hex: 'x'", ...).
std::optional<std::string> appendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out);

// The frames of one or more inputs with their receive times: their bytes
// packed in large blocks (never moved, so holding more costs no copy of what
// is held), 24 bytes of bookkeeping per frame. Each frame remembers the input it
// came from (its source), so that what becomes of it is told for that input.
class ReceivedFrames {
public:
    // The source of the frames added from now on: an index into the outcomes
    // given to decodeInTimeOrder.
    void setSource(std::uint32_t source) { source_ = source; }
    // Appends a frame; its bytes are taken from the end of bytes() from mark on.
    std::size_t mark() const { return staging_.size(); }
    std::vector<std::uint8_t>& bytes() { return staging_; }
    void addFrom(std::size_t mark, UtcTime receivedAt);
    void add(UtcTime receivedAt, const std::uint8_t* data, std::size_t size);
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
    // order, each counted in its source's outcome. Frees the frames. Returns
    // how many frames were gone through: all of them unless a cancel stopped it.
    std::size_t decodeInTimeOrder(TelemetryStore& store, FrameLog& log, const std::vector<FileOutcome*>& outcomes);
    // The same for frames of one source.
    std::size_t decodeInTimeOrder(TelemetryStore& store, FrameLog& log, FileOutcome& outcome);

private:
    struct Entry {
        // The receive time's seconds doubled, plus one for a leap second: in
        // the order of the times, in the room of one number.
        std::int64_t receivedAt;
        const std::uint8_t* bytes;
        std::uint32_t size;
        std::uint32_t source;
    };
    // Room for size bytes that stay where they are.
    std::uint8_t* place(std::size_t size);
    std::vector<std::uint8_t> staging_;  // the frame being added
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::uint8_t* next_ = nullptr;  // the free end of the last block
    std::size_t blockFree_ = 0;     // bytes left there
    std::vector<Entry> entries_;
    std::uint32_t source_ = 0;
};

// Records a line, record or file that could not be read: counted, and the
// first few described in the outcome.
void noteSkipped(FileOutcome& outcome, std::string text);

}  // namespace orvek
