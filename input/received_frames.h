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

#include "core/decoder.h"
#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"
#include "input/utc_time.h"

namespace orvek {

// Hands one frame (AX.25 bytes, no KISS framing) to the decoder with its
// receive time ("YYYY-MM-DD HH:MM:SS"): the time becomes the current receive
// time, then the frame goes the text dump's way (its hex text as one dump:
// two frame log lines, the frame buffer from index 1, decoded).
// The frame sinks are told it came from source (empty: the decoder's source).
void decodeReceivedFrame(FrameDecoder& decoder, const std::uint8_t* bytes, std::size_t size,
                         std::string_view receiveTime, FrameLog& log, FileOutcome& outcome, std::string_view source = {});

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
    // progress, when given, is told how far decoding is and may stop it.
    std::size_t decodeInTimeOrder(FrameDecoder& decoder, FrameLog& log, const std::vector<FileOutcome*>& outcomes,
                                  ReadProgress* progress = nullptr);
    // The same for frames of one source.
    std::size_t decodeInTimeOrder(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome,
                                  ReadProgress* progress = nullptr);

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
