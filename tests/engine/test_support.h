// Helpers shared by the engine tests: frames built from an AX.25 header, a
// type byte and field bytes; KISS files and text dumps made from them; real
// temporary folders; and a way to run a program with both output streams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/decoder.h"
#include "core/store.h"
#include "kiss_bytes.h"
#include "telemetry_frame.h"
#include "temp_dir.h"

namespace orvek::test {

using Bytes = std::vector<std::uint8_t>;

// An AX.25 telemetry frame as the decoder sees it. Positions are frame buffer
// indices of a frame from a KISS file: index 1 is the first AX.25 byte, the
// type byte sits at 18 and the fields start at 20. Index 0 (the KISS command
// byte) is not part of the frame.
class Frame {
public:
    // length: the number of bytes after the command byte (indices 1 to length).
    explicit Frame(int typeByte, int length = kTelemetryFrameLength, std::string_view dest = "DST", std::string_view src = "SRC");

    // Puts bytes at index, index + 1, ...; grows the frame when needed.
    Frame& set(int index, std::initializer_list<std::uint8_t> bytes);
    Frame& set(int index, const Bytes& bytes);
    // Fills the field bytes (20 to the end) with a pattern that differs per seed.
    Frame& fillFields(unsigned seed);

    std::uint8_t at(int index) const { return bytes_.at(static_cast<std::size_t>(index - 1)); }
    const Bytes& bytes() const { return bytes_; }  // indices 1 to length
    int length() const { return static_cast<int>(bytes_.size()); }

private:
    Bytes bytes_;
};

// Puts a frame into the decoder's buffer as a KISS reader would: command byte 0
// at index 0, the frame from index 1, count = length. Bytes beyond stay.
void loadFrame(FrameDecoder& decoder, const Frame& frame);

// KISS framing.
std::string kissEscape(const Bytes& bytes);
std::string kissDataPiece(const Frame& frame, std::uint8_t command = 0x00);
std::string kissTimeText(std::string_view text);
std::string kissTimeMs(std::uint64_t ms);
// FEND, then every piece followed by FEND.
std::string kissFile(const std::vector<std::string>& pieces);

// One dump of a gr-satellites text file: an optional date-and-time line,
// hex lines of sixteen bytes ("0010: 6c 05 ... " with a trailing space, lower
// case as the real decoder writes them) and the closing line of asterisks.
struct DumpOptions {
    std::string timeLine;              // written before the dump when not empty
    std::string lineEnd = "\n";
    bool upperCase = false;
    bool closingLine = true;

    DumpOptions& withTime(std::string line) { timeLine = std::move(line); return *this; }
    DumpOptions& withCrLf() { lineEnd = "\r\n"; return *this; }
    DumpOptions& inUpperCase() { upperCase = true; return *this; }
    DumpOptions& withoutClosingLine() { closingLine = false; return *this; }
};
std::string textDumpBlock(const Bytes& bytes, const DumpOptions& options = {});
std::string textDumpBlock(const Frame& frame, const DumpOptions& options = {});
// The text of a block as the reader cleans it: uppercase digits, no spaces.
std::string hexText(const Bytes& bytes);

void writeFile(const std::string& path, std::string_view contents);
std::string readFile(const std::string& path);

// Lines of a text cut at "\n" (the line end itself dropped, a CR kept).
std::vector<std::string> splitLines(std::string_view text);
// Lines of a frame log text whose lines all end in CR LF, without the CR LF.
// A line that does not end so is returned with "<no CR LF>" appended.
std::vector<std::string> frameLogLines(std::string_view text);

// Runs a program (no shell) with the given environment and collects both
// output streams separately. fileSizeLimit >= 0 sets RLIMIT_FSIZE for the
// program, with SIGXFSZ ignored so that writes fail instead of killing it.
struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};
ProcessResult runProcess(const std::vector<std::string>& args, const std::vector<std::string>& env = {"LC_ALL=C"},
                         long long fileSizeLimit = -1);

// Runs body in a forked child with RLIMIT_FSIZE set to limit and SIGXFSZ
// ignored; returns the child's exit code (-1 when it did not exit normally).
int runWithFileSizeLimit(long long limit, const std::function<int()>& body);

bool runningAsRoot();

}  // namespace orvek::test
