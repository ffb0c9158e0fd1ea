// Telemetry inputs found by what they hold, not by their names: KISS files,
// text dumps, SatNOGS DB exports (CSV), SatNOGS DB API files (JSON) and
// folders of SatNOGS demoddata files; and standard input ("-") read as one.
#pragma once

#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "core/decoder.h"
#include "input/file_outcome.h"
#include "input/file_reader.h"
#include "input/frame_log.h"
#include "input/input_kind.h"

namespace orvek {

// How much of a file's beginning the detection looks at.
constexpr std::size_t kDetectionHead = 1 << 16;

// The kind of telemetry that text (the beginning of a file) holds. KISS when
// the first byte is FEND. Otherwise the first lines vote: the text kind that
// more of them match wins (text dump: a hex line "00xx: " or a line of 18
// asterisks; SatNOGS CSV: "YYYY-MM-DD HH:MM:SS|..." or "...|hex digits"), so a
// header line, a bad first time or a note before the first dump do not
// decide. With no such line: bytes that are not text (control characters,
// bytes UTF-8 never uses) holding a FEND are KISS, a capture cut at the front
// for one; text whose first character other than white space is '[' or '{'
// is SatNOGS JSON. Nothing for anything else, for the signatures of other
// formats (pictures, audio, archives) and for an empty text.
std::optional<InputKind> detectKindOfContent(std::string_view head);

struct Detection {
    enum class Status { Found, Empty, NotRecognised, Unreadable } status = Status::NotRecognised;
    InputKind kind = InputKind::Kiss;
    std::string error;  // why the file could not be looked at
};

// Looks at a path: a folder holding at least one demoddata file is a SatNOGS
// folder, any other folder is not recognised; a file is found by its head,
// and when that holds none of the kinds, a file named as a demoddata file
// (a raw frame) is read as one, and a file named *.kss or *.kiss as KISS.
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

// Reads a resolved input with the reader of its kind; progress, when given,
// is told how far reading is and may stop it.
FileOutcome readResolvedInput(FrameDecoder& decoder, const ResolvedInput& input, FrameLog& log,
                              ReadProgress* progress = nullptr);

// What a head of a file looks like, for a message: "a text dump", "a KISS
// file", ... or "text of no telemetry kind".
std::string describeContent(std::string_view head);

// Marks an input that was read whole, is not empty and gave not one frame
// (nor a duplicate, a skipped line or an oversized piece, which are told
// already), with what it looks like: a file forced into the wrong reader is
// then said, not shown as zeros. An input whose reading progress stopped
// is not marked.
void noteNoFrame(FileOutcome& outcome, const ResolvedInput& input, const ReadProgress* progress = nullptr);

// True for the kinds whose frames come with receive times (SatNOGS).
bool isSatnogsKind(InputKind kind);

// The name of a kind as the command line writes it: "kiss", "text",
// "satnogs-csv", "satnogs-json", "satnogs-folder", "auto"; and back.
std::string_view kindName(InputKind kind);
std::optional<InputKind> kindOfName(std::string_view name);

}  // namespace orvek
