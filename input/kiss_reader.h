// Reader of KISS files: FEND-delimited pieces, FESC escapes, receive-time
// frames (command byte 9) and data frames handed to the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decoder.h"
#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"

namespace orvek {

// Decodes KISS bytes handed in pieces of any size, cut anywhere (inside a
// frame or an escape pair): the records, log lines and counts are those of
// the same bytes handed in at once. Only the bytes of one unfinished frame
// are kept between pieces, and no more of them than could still make a frame
// that fits the frame buffer.
// The frame log's line after a data frame that is not an AX.25 UI frame.
inline constexpr std::string_view kNotUiFrameLine = "  ^ not an AX.25 UI frame";

class KissStreamDecoder {
public:
    KissStreamDecoder(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome);

    void feed(std::string_view piece);
    // count zero bytes, as a hole of a sparse file holds.
    void feedZeros(std::uint64_t count);
    // The end of the bytes: what follows the last FEND forms no frame.
    void finish();
    // True while bytes of an unfinished frame are held (none ended by a FEND yet).
    bool midFrame() const { return !pending_.empty() || pendingTooLong_; }
    // Called from a hook: no frame after the current one is decoded, in this
    // feed or any later one. A live session that has taken its number of
    // frames must not store one more from the same piece.
    void stopFeeding() { stopped_ = true; }
    // Called from onFrame for a data frame: it is not applied (not logged,
    // counted or decoded). A live session with several servers drops a frame
    // another server delivered first.
    void dropFrame() { dropped_ = true; }
    // A live session's frame log follows each data frame that is not an
    // AX.25 UI frame with kNotUiFrameLine; a file's log is the same in every
    // build and has no such line.
    bool markNotUiFrames = false;
    // Where the frame sinks are told the frames come from (a live session's
    // server); empty: the decoder's source, the file being read.
    std::string source;

    // Called for every frame that fits the frame buffer, once it is in the
    // buffer and before it is applied (receive time taken, or logged and
    // decoded): `escaped` is the frame as it came, between its two FENDs,
    // command byte first. A live session keeps its capture file with it.
    std::function<void(std::string_view escaped, const FrameBuffer& frame)> onFrame;
    // Called after a data frame was decoded, with the type its type byte
    // names (nothing for none) and whether a record was stored.
    std::function<void(std::optional<FrameType> type, bool stored)> onDecoded;

private:
    void keep(const unsigned char* data, std::size_t n);
    // A frame as it came between two FENDs, unescaped into the frame buffer.
    void processPiece(const unsigned char* piece, std::size_t len);
    // The same for a frame known to hold no escape.
    void processPlainPiece(const unsigned char* piece, std::size_t len);
    // The frame of len escaped bytes, n bytes once unescaped, now in the
    // frame buffer: a receive time taken, or a data frame logged and decoded.
    void applyFrame(const unsigned char* piece, std::size_t len, std::size_t n);
    // The receive time text of a millisecond count into out; returns its length.
    std::size_t receiveTimeText(std::uint64_t ms, char* out);
    // Writes a binary receive time not yet written into the decoder's receive time.
    void settleReceiveTime();

    FrameDecoder& decoder_;
    FrameLog& log_;
    FileOutcome& outcome_;
    std::vector<unsigned char> pending_;  // the unfinished frame, escaped as in the file
    bool pendingTooLong_ = false;         // it already cannot fit the frame buffer
    std::vector<unsigned char> scratch_;
    bool logged_ = false;  // the frame log's enabled(), as of the piece being fed
    bool stopped_ = false;
    bool dropped_ = false;
    // The date part ("YYYY-MM-DD ") of the last receive time and its day:
    // a day's many receive-time frames share it.
    std::uint64_t dateDay_ = ~std::uint64_t{0};
    char date_[11] = {};
    // The last binary receive time while its text is not yet written. An
    // archive holds a receive-time frame before every data frame, and once
    // the histories are full no data frame needs the text: it is written
    // only for a frame that is stored or logged, before a hook is called,
    // and at the end of each piece fed, so that between calls the decoder
    // holds what it always held.
    std::uint64_t pendingTimeMs_ = 0;
    bool timePending_ = false;
};

// Reads one file through the decoder into its store. A file that cannot be read is reported in
// the outcome; pieces longer than the frame buffer are skipped and counted;
// frames of a full history are logged, counted and not stored.
// The file is read in pieces: memory does not grow with its size; "-" reads
// standard input.
// progress, when given, is told how far reading is and may stop it.
FileOutcome readKissFile(FrameDecoder& decoder, const std::string& path, FrameLog& log,
                         ReadProgress* progress = nullptr);

// The same over bytes already in memory.
void readKissBytes(FrameDecoder& decoder, std::string_view bytes, FrameLog& log, FileOutcome& outcome);

}  // namespace orvek
