/*
 * Builds test inputs for the engine tests and runs outside programs for them. A Frame keeps frame
 * buffer indices 1 to length in a vector at position index - 1. loadFrame copies those bytes into
 * a decoder's buffer, the kiss helpers escape frame or time text into pieces that kissFile joins
 * between FEND bytes, and textDumpBlock writes the same bytes as a hex dump. The file and line
 * helpers read results back for comparison. runProcess and runWithFileSizeLimit fork a child,
 * optionally cap the size of the files it writes through limitFileSize, and wait for it through
 * exitCodeOf.
 */
#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "text_dump.h"

namespace orvek::test {

Frame::Frame(int typeByte, int length, std::string_view dest, std::string_view src)
    : bytes_(telemetryFrame(typeByte, length, {dest, src})) {}

Frame& Frame::set(int index, const Bytes& bytes) {
    // Buffer index 1 is vector position 0, so set(40, {a, b, c}) writes positions 39 to 41, which
    // are indices 40 to 42.
    const std::size_t first = static_cast<std::size_t>(index - 1);
    // Growing pads with zero bytes; on a 141-byte frame, set(142, {0xC0}) makes the frame 142
    // bytes long with the C0 last.
    if (bytes_.size() < first + bytes.size()) bytes_.resize(first + bytes.size(), 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes_[first + k] = bytes[k];
    return *this;
}

Frame& Frame::set(int index, std::initializer_list<std::uint8_t> bytes) { return set(index, Bytes(bytes)); }

Frame& Frame::fillFields(unsigned seed) {
    std::mt19937 rng(seed);
    // Starts at the first field's vector position, so the header and type byte are kept. mt19937
    // is deterministic, so one seed always gives the same bytes, each the low eight bits of a
    // draw.
    for (std::size_t i = kFirstFieldIndex - 1; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(rng());
    return *this;
}

void loadFrame(FrameDecoder& decoder, const Frame& frame) {
    FrameBuffer& buffer = decoder.buffer();
    // Index 0 takes the KISS command byte 0 and the frame starts at index 1, so buffer and Frame
    // indices agree.
    buffer.bytes[0] = 0;
    for (int i = 1; i <= frame.length(); ++i) buffer.bytes[static_cast<std::size_t>(i)] = frame.at(i);
    // Buffer entries past length keep whatever an earlier frame left there.
    buffer.count = static_cast<std::int16_t>(frame.length());
}

std::string kissEscape(const Bytes& bytes) {
    // Views the byte vector as characters so the shared escaping routine can be used.
    return kissEscaped(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string kissDataPiece(const Frame& frame, std::uint8_t command) {
    // The command byte is added before escaping, so it is escaped along with the frame.
    std::string all(1, static_cast<char>(command));
    all.append(reinterpret_cast<const char*>(frame.bytes().data()), frame.bytes().size());
    return kissEscaped(all);
}

std::string kissTimeText(std::string_view text) {
    std::string all(1, static_cast<char>(kKissTimeCommand));
    all += text;
    return kissEscaped(all);
}

// kissTimeBytes turns the milliseconds into time text, which is then framed like any other time
// piece.
std::string kissTimeMs(std::uint64_t ms) { return kissTimeText(kissTimeBytes(ms)); }

std::string kissFile(const std::vector<std::string>& pieces) {
    // Pieces {a, b} give C0 a C0 b C0; an empty list gives a single C0.
    std::string out = "\xC0";
    for (const std::string& p : pieces) {
        out += p;
        out += '\xC0';
    }
    return out;
}

namespace {
std::string hexByte(std::uint8_t b, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // High nibble first: 0xC0 gives "C0" or "c0".
    return {digits[b >> 4], digits[b & 15]};
}
}  // namespace

std::string textDumpBlock(const Bytes& bytes, const DumpOptions& o) {
    std::string out;
    if (!o.timeLine.empty()) out += o.timeLine + o.lineEnd;
    out += "pdu length =        " + std::to_string(bytes.size()) + " bytes" + o.lineEnd;
    out += "pdu vector contents = " + o.lineEnd;
    appendDumpHexLines(out, bytes.data(), bytes.size(), o.upperCase, o.lineEnd);
    // Leaving this line out lets tests check a dump whose block is never ended.
    if (o.closingLine) appendDumpClosingLine(out, o.lineEnd);
    return out;
}

std::string textDumpBlock(const Frame& frame, const DumpOptions& options) { return textDumpBlock(frame.bytes(), options); }

std::string hexText(const Bytes& bytes) {
    std::string out;
    // Uppercase digits with no separators, the form in which a cleaned block appears in the frame
    // log.
    for (std::uint8_t b : bytes) out += hexByte(b, true);
    return out;
}

void writeFile(const std::string& path, std::string_view contents) {
    // Binary and truncating, so the file holds exactly contents, with no line-end translation and
    // nothing left from before.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + path);
    f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Text ending in "\n" gives no empty last line; "a\n\nb" gives "a", "" and "b"; empty text
    // gives no lines.
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> frameLogLines(std::string_view text) {
    std::vector<std::string> lines = splitLines(text);
    for (std::string& l : lines) {
        // A CR left by splitLines marks a proper CR LF end and is removed; every other line gets
        // the marker.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        else
            l += "<no CR LF>";
    }
    if (!text.empty() && text.back() != '\n') lines.back() += "<no CR LF>";
    return lines;
}

namespace {

void limitFileSize(long long limit) {
    // A negative limit leaves the process unlimited.
    if (limit < 0) return;
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit rl{};
    // Soft and hard limits are both set, so the process cannot raise its limit again.
    rl.rlim_cur = static_cast<rlim_t>(limit);
    rl.rlim_max = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &rl);
}

int exitCodeOf(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal reports -1, as a failed wait does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         long long fileSizeLimit) {
    int outPipe[2], errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv, envp;
    // execve takes mutable char pointers; the strings stay alive in args and env through the call.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child points descriptors 1 and 2 at the pipe write ends and closes all four originals.
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        // The limit is set after redirection and just before execve, so it applies to the new
        // program. execve uses argv[0] as a path with no PATH search, and exit code 127 reports a
        // failed exec.
        limitFileSize(fileSizeLimit);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);

    // The parent has already closed its write ends, so a read returns 0 once every writer in the
    // child has closed.
    ProcessResult result;
    // Both pipes are polled together so that a child filling one pipe while the other stays empty
    // cannot stall the reading.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[8192];
    while (open > 0) {
        // Timeout -1 waits without limit; a poll failure other than EINTR stops the collecting.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // POLLHUP and POLLERR are included so that the read returning 0 at end of file is
            // made.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                // poll ignores a negative descriptor, so a closed stream is no longer watched.
                fds[k].fd = -1;
                --open;
            }
        }
    }
    // Waiting only after both pipes are drained keeps the child from blocking on a full pipe.
    result.exitCode = exitCodeOf(pid);
    return result;
}

int runWithFileSizeLimit(long long limit, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child sets the limit, runs body and exits with its return value, so only the low eight
    // bits reach the caller.
    if (pid == 0) {
        limitFileSize(limit);
        ::_exit(body());
    }
    return exitCodeOf(pid);
}

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace orvek::test
