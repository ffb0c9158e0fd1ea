#include "robustness_support.h"

#include "kiss_bytes.h"
#include "telemetry_frame.h"
#include "text_dump.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifndef ORVEK_DECODE
#error "ORVEK_DECODE must name the orvek-decode program"
#endif

namespace robustness {

void writeFile(const fs::path& path, std::string_view contents) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> splitLines(std::string_view text, std::string_view lineEnd) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(lineEnd, start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + lineEnd.size();
    }
    return lines;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void writeRandomFile(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::vector<std::uint64_t> chunk(1 << 17);  // 1 MiB
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot create " + path.string());
    while (size > 0) {
        for (auto& w : chunk) w = gen();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunk.size() * 8));
        if (std::fwrite(chunk.data(), 1, n, f) != n) {
            std::fclose(f);
            throw std::runtime_error("cannot write " + path.string());
        }
        size -= n;
    }
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path.string());
}

std::string ax25Frame(std::uint8_t typeByte, std::size_t length, std::uint8_t fill) {
    const std::vector<std::uint8_t> frame = orvek::test::telemetryFrame(typeByte, static_cast<int>(length));
    std::string f(frame.begin(), frame.end());
    // No FESC in the filler: a FESC followed by TFEND would unescape, in the
    // readers' two passes, to FESC FEND and shorten the frame.
    for (std::size_t offset = orvek::test::kCycleIndex - 1; offset < f.size(); ++offset) {
        const auto b = static_cast<std::uint8_t>(fill + offset);
        f[offset] = static_cast<char>(b == 0xDB ? 0xDA : b);
    }
    return f;
}

std::string kissFrame(std::string_view ax25) { return orvek::test::kissFrame(0x00, ax25); }

std::string textDump(std::string_view frame, std::string_view dateTime) {
    std::string out(dateTime);
    out += "\npdu length =        " + std::to_string(frame.size()) + " bytes\npdu vector contents = \n";
    orvek::test::appendDumpHexLines(out, reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    orvek::test::appendDumpClosingLine(out);
    return out;
}

RunResult runDecode(const std::vector<std::string>& args, const RunOptions& options) {
    TempDir io;
    const fs::path outPath = io / "stdout";
    const fs::path errPath = io / "stderr";
    std::vector<std::string> argv{ORVEK_DECODE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const fs::path outTarget = options.stdoutPath ? *options.stdoutPath : outPath;
        const int out = ::open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open(options.stdinPath ? options.stdinPath->c_str() : "/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (options.workingDir && ::chdir(options.workingDir->c_str()) != 0) ::_exit(126);
        if (options.timeLimitSeconds > 0) ::alarm(options.timeLimitSeconds);  // stays set across exec
        ::setenv("LC_ALL", "C", 1);
        if (options.fileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    RunResult result;
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (!options.stdoutPath) result.out = readFile(outPath);
    result.err = readFile(errPath);
    // The kernel's peak for a child starts from what this process held when
    // it forked: see the sanitizer options below.
    result.maxRssKiB = usage.ru_maxrss;
    return result;
}

std::vector<std::string> summaryFor(const std::array<int, 5>& counts) {
    std::vector<std::string> lines;
    for (int t = 1; t <= 7; ++t) lines.push_back("type " + std::to_string(t) + ": " + std::to_string(t <= 5 ? counts[t - 1] : 0));
    return lines;
}

std::vector<std::string> summaryOf(const RunResult& result) {
    const auto lines = splitLines(result.out, "\n");
    if (lines.size() < 7) return lines;
    return {lines.end() - 7, lines.end()};
}

std::vector<std::string> temporaryFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        if (const std::string name = e.path().filename().string();
            contains(name, ".part") || (name.front() == '.' && name.size() > 4 && name.ends_with(".tmp")))
            names.push_back(name);
    return names;
}

}  // namespace robustness

#if defined(__SANITIZE_ADDRESS__)
#define ORVEK_TESTS_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEK_TESTS_WITH_ASAN 1
#endif
#endif
#ifdef ORVEK_TESTS_WITH_ASAN
// A child's peak memory, as wait4 gives it, is at least what this process
// held when it forked the child. The sanitizer's quarantine keeps up to
// 256 MB of freed memory by default, which made children of a long test
// look larger than they are; a small quarantine keeps this process small.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
#endif
