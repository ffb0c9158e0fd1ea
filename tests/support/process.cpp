/*
 * Runs programs, or a function in a forked copy of the test process, as child processes for the
 * tests. StartedProcess builds argv and envp, makes two pipes and forks; the child redirects its
 * streams, applies the working directory, file size limit, user and alarm, then execs. In the
 * parent a reader thread polls both pipes into State's out and err under a mutex, and reap,
 * through wait4, records exit code, signal and peak memory, then joins the reader so the output is
 * complete. A failure in the child's setup ends it with 126 (125 for the user change, 127 when
 * exec fails).
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace orvek::test {

namespace {

// Called only in a child; soft and hard limit are both set, and failing to set them ends the child
// with 126.
void limitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
}

// The environment the child gets: env alone, or this process's with env's
// names replaced.
std::vector<std::string> childEnvironment(const RunOptions& options) {
    // With keepEnvironment, inherited "LANG=x" and "LC_ALL=y" and env {"LC_ALL=C"} give {"LANG=x",
    // "LC_ALL=C"}, env's entries last.
    if (!options.keepEnvironment) return options.env;
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        // An entry without '=' is taken whole as its name.
        const std::string_view name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& set : options.env)
            if (set.size() > name.size() && set.compare(0, name.size(), name) == 0 && set[name.size()] == '=')
                replaced = true;
        if (!replaced) all.emplace_back(entry);
    }
    all.insert(all.end(), options.env.begin(), options.env.end());
    return all;
}

int openOr126(const char* path, int flags) {
    // The descriptor closes at exec; only the copy dup2 puts on 0 or 1 stays open. Mode 0600
    // applies only when the file is created.
    const int fd = ::open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) ::_exit(126);
    return fd;
}

// Waits for the child (blocking or not); true once it has ended, with its
// exit code or signal and its peak memory in result.
bool reapChild(pid_t pid, bool block, ProcessResult& result) {
    int status = 0;
    rusage usage{};
    pid_t got;
    // Retried on EINTR; with WNOHANG, 0 means the child still runs.
    while ((got = ::wait4(pid, &status, block ? 0 : WNOHANG, &usage)) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    if (got == 0) return false;
    // exitCode stays -1 when a signal ended the child.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.maxRssKiB = usage.ru_maxrss;
    return true;
}

}  // namespace

struct StartedProcess::State {
    pid_t pid = -1;
    bool ended = false;
    ProcessResult result;  // exitCode, signal and maxRssKiB once ended
    std::mutex mutex;      // guards out and err, which the reader appends to
    std::string out, err;
    std::thread reader;

    // Reads both pipes until the program (and whatever inherited them) closes them.
    void read(int outFd, int errFd) {
        // Entries set to -1 once closed are skipped by poll.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        std::string* sinks[2] = {&out, &err};
        int open = 2;
        char buf[8192];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int k = 0; k < 2; ++k) {
                // POLLHUP and POLLERR are read too, so a closed pipe reads 0 and is closed instead
                // of being polled again and again.
                if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
                // Reading 0 bytes or an error other than EINTR closes that pipe; EINTR is retried
                // on the next round.
                if (n > 0) {
                    const std::lock_guard lock(mutex);
                    sinks[k]->append(buf, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[k].fd);
                    fds[k].fd = -1;
                    --open;
                }
            }
        }
        for (const pollfd& p : fds)
            if (p.fd >= 0) ::close(p.fd);
    }

    // True once the program has ended; its output is then read to the end.
    bool reap(bool block) {
        // The child is reaped once; the join then waits until every holder of the pipes has closed
        // them, so out and err are complete.
        if (ended || !reapChild(pid, block, result)) return ended;
        ended = true;
        if (reader.joinable()) reader.join();
        return true;
    }
};

StartedProcess::StartedProcess(const std::vector<std::string>& args, const RunOptions& options)
    : state_(std::make_unique<State>()) {
    // argv and envp point into args and env, which outlive the execve in the child.
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Both ends close at exec; the child keeps only the dup2 copies on 1 and 2.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    // Buffered stdio output is flushed so the forked copy does not write it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        const int in = openOr126(options.stdinPath ? options.stdinPath->c_str() : "/dev/null", O_RDONLY);
        const int out = options.stdoutPath ? openOr126(options.stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC)
                                           : outPipe[1];
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        // The directory changes after stdinPath and stdoutPath are opened, so relative paths refer
        // to the test's directory.
        if (options.workingDir && ::chdir(options.workingDir->c_str()) != 0) ::_exit(126);
        if (options.fileSizeLimit) limitFileSize(*options.fileSizeLimit);
        // setgid comes before setuid, since once root is given up the group can no longer be
        // changed.
        if (options.user && (::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)) ::_exit(125);
        // Unhandled, SIGALRM ends the program, which shows as signal in the result.
        if (options.timeLimitSeconds > 0) ::alarm(options.timeLimitSeconds);  // stays set across exec
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    state_->pid = pid;
    // The thread holds a raw pointer to State; the destructor joins it before State is freed.
    state_->reader = std::thread([s = state_.get(), outFd = outPipe[0], errFd = errPipe[0]] { s->read(outFd, errFd); });
}

StartedProcess::~StartedProcess() {
    // A program still running is killed and reaped; a failing wait4 is swallowed, since a
    // destructor must not throw.
    if (!state_->ended) {
        ::kill(state_->pid, SIGKILL);
        try {
            state_->reap(true);
        } catch (const std::exception&) {
        }
    }
    // Joins the reader when reap has not, as when wait4 failed.
    if (state_->reader.joinable()) state_->reader.join();
}

pid_t StartedProcess::pid() const { return state_->pid; }

bool StartedProcess::running() { return !state_->reap(false); }

void StartedProcess::kill(int signal) const {
    // Once reaped the pid may belong to another process, so no signal is sent.
    if (!state_->ended) ::kill(state_->pid, signal);
}

std::optional<ProcessResult> StartedProcess::wait(int timeoutMs) {
    if (timeoutMs < 0) {
        state_->reap(true);
    } else {
        // Checks every 5 ms until the deadline; a timeout of 0 checks once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!state_->reap(false)) {
            if (std::chrono::steady_clock::now() >= until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // reap has joined the reader, so out and err are read without the lock.
    ProcessResult result = state_->result;
    result.out = state_->out;
    result.err = state_->err;
    return result;
}

std::string StartedProcess::takeOut() {
    const std::lock_guard lock(state_->mutex);
    // The buffer is emptied, so the next take returns only newer output.
    return std::exchange(state_->out, {});
}

std::string StartedProcess::takeErr() {
    const std::lock_guard lock(state_->mutex);
    return std::exchange(state_->err, {});
}

ProcessResult runProcess(const std::vector<std::string>& args, const RunOptions& options) {
    // A wait without bound always returns a result.
    return *StartedProcess(args, options).wait();
}

ProcessResult outputWithFileSizeLimit(long long limit, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::close(fds[0]);
        // The limit applies only to the forked child, which runs body without exec.
        limitFileSize(static_cast<rlim_t>(limit));
        const std::string text = body();
        std::size_t sent = 0;
        // Partial writes are continued; the child exits 0 only after all of text is sent, and 3
        // when the pipe fails.
        while (sent < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + sent, text.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ProcessResult result;
    char buf[4096];
    // EOF comes only when the child has ended, because the parent closed its own write end before
    // reading.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    // Reaping after reading lets a child blocked on a full pipe finish.
    reapChild(pid, true, result);
    return result;
}

int runWithFileSizeLimit(long long limit, const std::function<int()>& body) {
    // body's return value becomes the child's exit code through _exit, so the lambda never returns
    // and out stays empty.
    return outputWithFileSizeLimit(limit, [&]() -> std::string { ::_exit(body()); }).exitCode;
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace orvek::test
