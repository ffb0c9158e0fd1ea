// Everything the test suites share, in one include: frames built from an
// AX.25 header, a type byte and field bytes (telemetry_frame.h); KISS files
// and text dumps made from them (kiss_bytes.h, text_dump.h), frames at
// steady receive times (timed_frames.h); real files and
// temporary folders (files.h, temp_dir.h); programs run as child processes
// (process.h); and a frame put into a decoder's buffer as a reader would.
#pragma once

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

}  // namespace orvek::test
