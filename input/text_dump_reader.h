// Reader of the text dumps of the gr-satellites decoder: date-and-time lines,
// hex lines ("0000: 9e a4 ...") and closing lines of asterisks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/file_outcome.h"
#include "input/frame_log.h"

namespace orvek {

// Reads one text dump into the store. Never stops early: an unreadable file
// gives no frame, and frames of a full history are counted and skipped.
FileOutcome readTextDump(TelemetryStore& store, const std::string& path, FrameLog& log);

void readTextDumpText(TelemetryStore& store, std::string_view text, FrameLog& log, FileOutcome& outcome);

// Processes one dump's hex text as the reader does at a closing line of
// asterisks: two frame log lines, the frame buffer from index 1, decodeFrame.
// Empties the block.
void processDumpBlock(TelemetryStore& store, std::string& block, FrameLog& log, FileOutcome& outcome);

// Hexadecimal digits from the start of text (after an optional "0X" or "&H",
// any case) up to the first other character; 0 when there is none or the
// number does not fit 32 bits.
std::int32_t parseHexText(std::string_view text);

}  // namespace orvek
