// Reader of KISS files: FEND-delimited pieces, FESC escapes, receive-time
// frames (command byte 9) and data frames handed to the decoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/file_outcome.h"
#include "input/frame_log.h"

namespace orvek {

// Reads one file into the store. A file that cannot be read is reported in
// the outcome; pieces longer than the frame buffer are skipped and counted;
// frames of a full history are logged, counted and not stored.
FileOutcome readKissFile(TelemetryStore& store, const std::string& path, FrameLog& log);

// The same over bytes already in memory.
void readKissBytes(TelemetryStore& store, std::string_view bytes, FrameLog& log, FileOutcome& outcome);

// The receive time of an 8-byte big-endian millisecond count since 1970 (UTC),
// as "YYYY-MM-DD HH:MM:SS".
std::string formatReceiveTime(std::uint64_t millisecondsSinceEpoch);

}  // namespace orvek
