#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace orvek::test {

namespace {

void limitFileSize(rlim_t limit) {
    std::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    const rlimit rl{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(126);
}

// The environment the child gets: env alone, or this process's with env's
// names replaced.
std::vector<std::string> childEnvironment(const RunOptions& options) {
    if (!options.keepEnvironment) return options.env;
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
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
    const int fd = ::open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0) ::_exit(126);
    return fd;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = openOr126(options.stdinPath ? options.stdinPath->c_str() : "/dev/null", O_RDONLY);
        const int out = options.stdoutPath ? openOr126(options.stdoutPath->c_str(), O_WRONLY | O_CREAT | O_TRUNC)
                                           : outPipe[1];
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(errPipe[1], 2);
        if (options.workingDir && ::chdir(options.workingDir->c_str()) != 0) ::_exit(126);
        if (options.fileSizeLimit) limitFileSize(*options.fileSizeLimit);
        if (options.timeLimitSeconds > 0) ::alarm(options.timeLimitSeconds);  // stays set across exec
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    ProcessResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) throw std::runtime_error("wait4 failed");
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.maxRssKiB = usage.ru_maxrss;
    return result;
}

int runWithFileSizeLimit(long long limit, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        limitFileSize(static_cast<rlim_t>(limit));
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace orvek::test
