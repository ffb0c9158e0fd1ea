// Readers of the frames that SatNOGS stations receive: the SatNOGS DB data
// export (CSV lines "YYYY-MM-DD HH:MM:SS|HEX"), files saved from the SatNOGS
// DB API (a JSON array of records with "frame" and "timestamp") and a
// station's folder of demoddata files (one raw frame per file, the receive
// time in the name). Each frame is an AX.25 frame without KISS framing; every
// file's frames reach the decoder oldest first, duplicates counted once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"
#include "input/received_frames.h"

namespace orvek {

// Longest CSV line read; a longer one is skipped (a frame is at most 513 bytes).
constexpr std::size_t kMaxCsvLine = 1 << 16;
// Longest text of an API file's record kept; a longer one is cut there (an
// ignored key's value) or skips its record ("frame", "timestamp").
constexpr std::size_t kMaxJsonString = 1 << 20;
// Deepest nesting of arrays and objects in an API file; deeper stops the file.
constexpr int kMaxJsonDepth = 64;
// Largest demoddata file read as a frame.
constexpr std::size_t kMaxDemoddataFile = 1 << 16;

// A line of a SatNOGS DB export, "time|hex", split at its first bar, both
// parts without the spaces, tabs and carriage returns around them; none
// without a bar. The reader and the detection of a file's kind both take
// lines by it.
struct SatnogsCsvLine {
    std::string_view time;
    std::string_view frame;
};
std::optional<SatnogsCsvLine> splitSatnogsCsvLine(std::string_view line);

// A line or record that cannot be read is reported with its number and
// skipped; the rest is read. progress, when given, is told how far reading
// (and decoding) is and may stop it.
FileOutcome readSatnogsCsv(FrameDecoder& decoder, const std::string& path, FrameLog& log,
    ReadProgress* progress = nullptr);
void readSatnogsCsvText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome,
    ReadProgress* progress = nullptr);

FileOutcome readSatnogsJson(FrameDecoder& decoder, const std::string& path, FrameLog& log,
    ReadProgress* progress = nullptr);
void readSatnogsJsonText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome,
    ReadProgress* progress = nullptr);

// Reads every file of the folder named data_<observation id>_YYYY-MM-DDTHH-MM-SS,
// with or without a suffix "_<n>" or "_g0"; other files and sub-folders are
// counted and left alone. A path of one demoddata file reads that file.
FileOutcome readSatnogsFolder(FrameDecoder& decoder, const std::string& folder, FrameLog& log,
    ReadProgress* progress = nullptr);

// The same readers without decoding: each adds its input's frames to frames
// (setting no source) and tells what it could not read in outcome, so that
// the frames of several inputs can be decoded together.
void gatherSatnogsCsv(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome,
    ReadProgress* progress = nullptr);
void gatherSatnogsCsvText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome);
void gatherSatnogsJson(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome,
    ReadProgress* progress = nullptr);
void gatherSatnogsJsonText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome,
    ReadProgress* progress = nullptr);
void gatherSatnogsFolder(const std::string& folder, ReceivedFrames& frames, FileOutcome& outcome,
    ReadProgress* progress = nullptr);

// The receive time (UTC) of a demoddata file name; nothing for any other name.
std::optional<UtcTime> demoddataTime(std::string_view fileName);

}  // namespace orvek
