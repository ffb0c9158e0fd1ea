// Helpers of the robustness tests: a temporary folder, files made in it, and
// orvek-decode run as a child process with its output captured.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"

namespace robustness {

namespace fs = std::filesystem;

using orvek::test::TempDir;

void writeFile(const fs::path& path, std::string_view contents);
std::string readFile(const fs::path& path);
std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd);
bool contains(std::string_view text, std::string_view part);

// Writes size bytes from a fixed-seed generator, a megabyte at a time.
void writeRandomFile(const fs::path& path, std::uint64_t size, std::uint64_t seed);

// A frame as it follows the KISS command byte: AX.25 addresses, control,
// protocol id, one information byte, the type byte at offset 17 (buffer
// index 18), then `length - 18` bytes counting up from `fill`.
std::string ax25Frame(std::uint8_t typeByte, std::size_t length = 141, std::uint8_t fill = 0x11);
// KISS framing of a data frame: FEND, command byte 0, escaped bytes, FEND.
std::string kissFrame(std::string_view ax25);
// A gr-satellites dump: a date-and-time line, hex lines and the end line.
std::string textDump(std::string_view frame, std::string_view dateTime = "2026-11-28 14:05:00");

// What a child process did: its exit status or the signal that ended it, its
// output, and its peak resident memory in KiB.
struct RunResult {
    int exitStatus = -1;  // -1 when it did not exit normally
    int signal = 0;
    std::string out;
    std::string err;
    long maxRssKiB = 0;
};

struct RunOptions {
    std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE, with SIGXFSZ ignored
    unsigned timeLimitSeconds = 60;       // then SIGALRM ends it: a hang fails the test instead of stopping it
    std::optional<fs::path> stdoutPath;   // instead of the captured file (result.out stays empty)
    std::optional<fs::path> stdinPath;    // instead of /dev/null
    std::optional<fs::path> workingDir;
};

// Options that differ from the defaults in one thing.
inline RunOptions fileSizeLimited(rlim_t limit) { RunOptions o; o.fileSizeLimit = limit; return o; }
inline RunOptions stdoutTo(const fs::path& p) { RunOptions o; o.stdoutPath = p; return o; }
inline RunOptions stdinFrom(const fs::path& p) { RunOptions o; o.stdinPath = p; return o; }
inline RunOptions runIn(const fs::path& p) { RunOptions o; o.workingDir = p; return o; }

// Runs orvek-decode with args in the C locale and waits for it.
RunResult runDecode(const std::vector<std::string>& args, const RunOptions& options = {});

// The seven summary lines for counts of types 1 to 5.
std::vector<std::string> summaryFor(const std::array<int, 5>& counts);

// The last seven lines of orvek-decode's stdout.
std::vector<std::string> summaryOf(const RunResult& result);

// Temporary export files in a folder: names that contain ".part" (the
// earlier scheme) or start with "." and end with ".tmp".
std::vector<std::string> temporaryFiles(const fs::path& folder);

}  // namespace robustness
