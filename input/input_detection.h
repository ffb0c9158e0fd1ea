// Telemetry inputs found by what they hold, not by their names: KISS files,
// text dumps, SatNOGS DB exports (CSV), SatNOGS DB API files (JSON) and
// folders of SatNOGS demoddata files; and standard input ("-") read as one.
#pragma once

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "input/file_outcome.h"
#include "input/frame_log.h"
#include "input/open_command.h"

namespace orvek {

// How much of a file's beginning the detection looks at.
constexpr std::size_t kDetectionHead = 1 << 16;

// The kind of telemetry that text (the beginning of a file) holds, in this
// order of tests: KISS (the first byte is FEND); SatNOGS JSON (the first
// character other than white space is '[' or '{'); SatNOGS CSV (the first
// line that is not blank is "YYYY-MM-DD HH:MM:SS|..."); text dump (a hex line
// "00xx: " or a line of 18 asterisks). Nothing for anything else, an empty
// text included.
std::optional<InputKind> detectKindOfContent(std::string_view head);

struct Detection {
    enum class Status { Found, Empty, NotRecognised, Unreadable } status = Status::NotRecognised;
    InputKind kind = InputKind::Kiss;
    std::string error;  // why the file could not be looked at
};

// Looks at a path: a folder holding at least one demoddata file is a SatNOGS
// folder, any other folder is not recognised; a file is found by its head,
// and when that holds none of the kinds, a file named as a demoddata file
// (a raw frame) is read as one.
Detection detectInputKind(const std::string& path);

// An input made ready for its reader: its kind found (by content for Auto),
// standard input read whole when its kind needs all of it (Auto, SatNOGS CSV
// and JSON). An input with nothing to read (not recognised, empty,
// unreadable) comes with its outcome already.
struct ResolvedInput {
    InputFile file;                      // kind is Auto only when settled
    std::optional<FileOutcome> settled;  // nothing to read: this is what it gave
    std::optional<std::string> text;     // standard input, read whole
};
ResolvedInput resolveInput(const InputFile& file);

// Reads a resolved input with the reader of its kind.
FileOutcome readResolvedInput(TelemetryStore& store, const ResolvedInput& input, FrameLog& log);

// True for the kinds whose frames come with receive times (SatNOGS).
bool isSatnogsKind(InputKind kind);

// Reads a file (or "-", standard input) found by its content; a file that is
// none of the kinds is reported as "not a recognised telemetry file".
FileOutcome readDetectedInput(TelemetryStore& store, const std::string& path, FrameLog& log);

// Reads standard input whole as the given kind (Auto: found by content).
FileOutcome readStandardInput(TelemetryStore& store, InputKind kind, FrameLog& log);

// The name of a kind as the command line writes it: "kiss", "text",
// "satnogs-csv", "satnogs-json", "satnogs-folder", "auto"; and back.
std::string_view kindName(InputKind kind);
std::optional<InputKind> kindOfName(std::string_view name);

}  // namespace orvek
