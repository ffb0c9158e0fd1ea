// Frames with receive times, as the archive tests feed them to the decoder:
// numbered frames of every type at a steady interval, written as a KISS file
// (each after its time frame, binary or text) or as a text dump.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry_frame.h"

namespace orvek::test {

// Milliseconds since 1970 of a UTC date and time.
std::int64_t utcMs(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int ms = 0);
// "YYYY-MM-DD HH:MM:SS" of milliseconds since 1970 (the second they fall in).
std::string utcText(std::int64_t ms);

// A frame and how its receive time came: a binary time frame (ms), a text
// (a text dump's time line), or none.
struct Received {
    std::optional<std::int64_t> ms;
    bool asText = false;
    Frame frame;
};

// Frame n: the types in turn, every field filled from n.
Frame frameNumber(unsigned n);
// count frames numbered from firstNumber, received stepMs apart from startMs.
std::vector<Received> everyInterval(unsigned firstNumber, int count, std::int64_t startMs, std::int64_t stepMs,
                                    bool asText = false);
// The frames as one KISS file, each after its receive time frame.
std::string kissOf(const std::vector<Received>& frames);
// The frames as a text dump with a time line before each (every frame needs a time).
std::string textDumpOf(const std::vector<Received>& frames);

}  // namespace orvek::test
