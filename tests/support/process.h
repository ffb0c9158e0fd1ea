// Programs run by the tests as child processes, with no shell: both output
// streams kept apart, the exit code or the signal that ended the program,
// and its peak memory.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvek::test {

struct RunOptions {
    // The program's whole environment; with keepEnvironment, settings added
    // to (or replacing those of) this process's environment.
    std::vector<std::string> env = {"LC_ALL=C"};
    bool keepEnvironment = false;
    std::optional<rlim_t> fileSizeLimit;           // RLIMIT_FSIZE, with SIGXFSZ ignored so that writes fail
    unsigned timeLimitSeconds = 0;                 // then SIGALRM ends it: a hang fails the test instead of stopping it
    std::optional<std::filesystem::path> stdoutPath;  // instead of the captured output (ProcessResult::out stays empty)
    std::optional<std::filesystem::path> stdinPath;   // instead of /dev/null
    std::optional<std::filesystem::path> workingDir;
};

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
    long maxRssKiB = 0;  // the kernel's peak for the child
};

// Runs args[0] (a path, not looked up) with args and waits for it.
ProcessResult runProcess(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs body in a forked child with RLIMIT_FSIZE set to limit and SIGXFSZ
// ignored; returns the child's exit code (-1 when it did not exit normally).
int runWithFileSizeLimit(long long limit, const std::function<int()>& body);

bool runningAsRoot();

}  // namespace orvek::test
