// Reader of the text dumps of the gr-satellites decoder: date-and-time lines,
// hex lines ("0000: 9e a4 ...") and closing lines of asterisks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/decoder.h"
#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"

namespace orvek {

// The lines of a dump, as its reader takes them and as a file is told to be
// a dump. A run of this many asterisks in a line ends a dump.
inline constexpr std::size_t kDumpEndMarkLength = 18;
// A receive time line: "20" first and ':' as its 14th character.
bool isDumpTimeLine(std::string_view line);
// A hex line as the reader takes it: "00" first and ':' as its 5th character.
bool isDumpHexLine(std::string_view line);
// A line that shows a file is a dump: a hex line in its full form ("0010: ",
// hex digits before the colon and a space after it) or an end line.
bool looksLikeDumpLine(std::string_view line);

// Reads text dump bytes handed in pieces of any size; a line may span any
// number of pieces. Of a line only what the rules look at is kept: its first
// 53 characters and whether it holds the run of asterisks of an end line, so
// memory does not grow with the length of a line. The hex text of one dump
// is kept up to kBlockTextLimit characters; a longer dump is reported as cut.
class TextDumpStreamReader {
public:
    static constexpr std::size_t kBlockTextLimit = std::size_t{1} << 20;

    TextDumpStreamReader(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome);

    void feed(std::string_view piece);
    // count zero bytes, as a hole of a sparse file holds.
    void feedZeros(std::uint64_t count);
    // The end of the text: its last line is processed like every other.
    void finish();

private:
    void addToLine(const char* data, std::size_t n);
    void findEndMark(const char* data, std::size_t n);
    // The end of a line whose first characters (at most 53) are head.
    void endOfLine(std::string_view head);

    FrameDecoder& decoder_;
    FrameLog& log_;
    FileOutcome& outcome_;
    std::string head_;            // the first characters of the current line
    std::size_t starRun_ = 0;     // asterisks in a row at the end of what came of the line
    bool endMark_ = false;        // the line holds kDumpEndMarkLength asterisks in a row
    std::string block_;           // the dump's hex text, spaces removed, upper case
    bool blockTooLong_ = false;   // hex text was dropped at kBlockTextLimit
    std::string line_;
    std::uint64_t characters_ = 0;
    long lineFeeds_ = 0;
};

// Reads one text dump through the decoder into its store. Never stops early: an unreadable file
// gives no frame, and frames of a full history are counted and skipped.
// The file is read in pieces; "-" reads standard input.
// progress, when given, is told how far reading is and may stop it.
FileOutcome readTextDump(FrameDecoder& decoder, const std::string& path, FrameLog& log,
                         ReadProgress* progress = nullptr);

void readTextDumpText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome);

// Processes one dump's hex text (upper case, no spaces) as the reader does at a closing line of
// asterisks: two frame log lines, the frame buffer from index 1, decoded.
// Empties the block.
void processDumpBlock(FrameDecoder& decoder, std::string& block, FrameLog& log, FileOutcome& outcome,
                      std::string_view source = {});

}  // namespace orvek
