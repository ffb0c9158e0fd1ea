// Programs run by the tests as child processes, with no shell: both output
// streams kept apart, the exit code or the signal that ended the program,
// and its peak memory. One runner for all: a run that waits is a start
// followed by a wait.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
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
    std::optional<uid_t> user;  // run as this user, and the group of the same number (needs root)
};

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    std::string out;
    std::string err;
    long maxRssKiB = 0;  // the kernel's peak for the child
};

// A program started without waiting for it. Its output streams are read as
// they come by a thread of the runner's own, so that a program that writes
// much never waits on a full pipe while the test does something else.
// Destroyed while the program still runs, it kills it and waits for it.
class StartedProcess {
public:
    // Starts args[0] (a path, not looked up) with args; throws when it
    // cannot fork.
    explicit StartedProcess(const std::vector<std::string>& args, const RunOptions& options = {});
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    pid_t pid() const;
    // False once the program has ended (it is then waited for).
    bool running();
    void kill(int signal = SIGKILL) const;
    // Waits at most timeoutMs (without a bound when negative) for the end;
    // nothing when the program still runs. out and err hold what takeOut and
    // takeErr have not taken.
    std::optional<ProcessResult> wait(int timeoutMs = -1);
    // What the program wrote since the last take (or the start).
    std::string takeOut();
    std::string takeErr();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Runs args[0] (a path, not looked up) with args and waits for it.
ProcessResult runProcess(const std::vector<std::string>& args, const RunOptions& options = {});

// Runs body in a forked child with RLIMIT_FSIZE set to limit and SIGXFSZ
// ignored, so that neither reaches the test program; returns the child's
// exit code (-1 when it did not exit normally).
int runWithFileSizeLimit(long long limit, const std::function<int()>& body);

// The same for a body that tells what it saw: the text it returns comes back
// as out, and the exit code is 0 when all of it arrived.
ProcessResult outputWithFileSizeLimit(long long limit, const std::function<std::string()>& body);

bool runningAsRoot();

}  // namespace orvek::test
