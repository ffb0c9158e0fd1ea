// Everything the test suites share, in one include: frames built from an
// AX.25 header, a type byte and field bytes (telemetry_frame.h); KISS files
// and text dumps made from them (kiss_bytes.h, text_dump.h), frames at
// steady receive times (timed_frames.h); real files and
// temporary folders (files.h, temp_dir.h); programs run as child processes
// (process.h); a frame put into a decoder's buffer as a reader would; and
// a type's CSV file text as the export writes it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/decoder.h"
#include "core/store.h"
#include "files.h"
#include "kiss_bytes.h"
#include "process.h"
#include "telemetry_frame.h"
#include "temp_dir.h"
#include "text_dump.h"
#include "timed_frames.h"

namespace orvek::test {

// Puts a frame into the decoder's buffer as a KISS reader would: command byte 0
// at index 0, the frame from index 1, count = length. Bytes beyond stay.
void loadFrame(FrameDecoder& decoder, const Frame& frame);

// The whole text of a type's CSV file, built at once from its header and
// record lines: what the export, writing in parts, must give.
std::string csvText(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                    std::string_view separator);

}  // namespace orvek::test
