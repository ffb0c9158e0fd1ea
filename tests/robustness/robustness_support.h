// Helpers of the robustness tests: orvek-decode run as a child process with
// its output captured and a time limit, and what its runs leave behind. The
// files, frames and the runner are the shared test support's.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "kiss_bytes.h"
#include "process.h"
#include "telemetry_frame.h"
#include "temp_dir.h"
#include "text_dump.h"

namespace robustness {

namespace fs = std::filesystem;

using orvek::test::ax25Frame;
using orvek::test::contains;
using orvek::test::readFile;
using orvek::test::splitLines;
using orvek::test::TempDir;
using orvek::test::writeFile;
using orvek::test::writeRandomFile;
using RunOptions = orvek::test::RunOptions;
using RunResult = orvek::test::ProcessResult;

// The options of every run here: this process's environment in the C
// locale, ended by SIGALRM after a minute, so that a hang fails the test
// instead of stopping it.
inline RunOptions decodeOptions() {
    RunOptions o;
    o.keepEnvironment = true;
    o.timeLimitSeconds = 60;
    return o;
}

// Options that differ from those in one thing.
inline RunOptions fileSizeLimited(rlim_t limit) { RunOptions o = decodeOptions(); o.fileSizeLimit = limit; return o; }
inline RunOptions stdoutTo(const fs::path& p) { RunOptions o = decodeOptions(); o.stdoutPath = p; return o; }
inline RunOptions stdinFrom(const fs::path& p) { RunOptions o = decodeOptions(); o.stdinPath = p; return o; }
inline RunOptions runIn(const fs::path& p) { RunOptions o = decodeOptions(); o.workingDir = p; return o; }

// Runs orvek-decode with args and waits for it.
RunResult runDecode(const std::vector<std::string>& args, const RunOptions& options = decodeOptions());

// The seven summary lines for counts of types 1 to 5.
std::vector<std::string> summaryFor(const std::array<int, 5>& counts);

// The last seven lines of orvek-decode's stdout.
std::vector<std::string> summaryOf(const RunResult& result);

// Temporary export files in a folder: names that contain ".part" (the
// earlier scheme) or start with "." and end with ".tmp".
std::vector<std::string> temporaryFiles(const fs::path& folder);

}  // namespace robustness
