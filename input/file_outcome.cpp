#include "input/file_outcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/catalogue.h"
#include "input/frame_log.h"

namespace orvek {

std::string countPicture(int count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return count < 0 ? "-" + digits : digits;
}

int FileOutcome::notStoredTotal() const {
    int total = 0;
    for (int n : notStored) total += n;
    return total;
}

bool FileOutcome::lostData() const {
    return !readable || !recognised || noFrameFound || oversizedPieces > 0 || notStoredTotal() > 0 ||
           skippedEntries > 0 || !unreadRest.empty();
}

namespace {

// The lines of an outcome that tell of lost data (loss) and of what was read
// as expected (information), in one order.
std::vector<std::string> outcomeLines(const FileOutcome& o, bool loss, bool information) {
    const std::string& path = o.path;
    std::vector<std::string> lines;
    if (loss && !o.recognised) lines.push_back(path + ": not a recognised telemetry file: skipped");
    if (loss && !o.readable) lines.push_back(path + ": could not be read: " + o.error);
    if (loss && o.noFrameFound)
        lines.push_back("no frame found in " + path + (o.looksLike.empty() ? "" : ": it looks like " + o.looksLike));
    if (loss)
        for (const std::string& n : o.skipNotes) lines.push_back(path + ": " + n);
    if (loss && o.skippedEntries > static_cast<int>(o.skipNotes.size()))
        lines.push_back(path + ": " + std::to_string(o.skippedEntries - static_cast<int>(o.skipNotes.size())) +
                        " more could not be read and were skipped");
    if (loss && !o.unreadRest.empty()) lines.push_back(path + ": " + o.unreadRest);
    if (information && o.duplicatesDropped > 0)
        lines.push_back(path + ": " + std::to_string(o.duplicatesDropped) +
                        (o.duplicatesDropped == 1 ? " duplicate frame" : " duplicate frames") +
                        " dropped (the same bytes received within 60 s of each other count once)");
    if (information)
        for (const std::string& n : o.notes) lines.push_back(path + ": " + n);
    if (loss && o.oversizedPieces > 0)
        lines.push_back(path + ": " + std::to_string(o.oversizedPieces) +
                        (o.oversizedPieces == 1 ? " frame was" : " frames were") +
                        " skipped: longer than the 513-byte frame buffer");
    for (const FrameType type : kAllFrameTypes) {
        const int n = o.notStored[typeIndex(type)];
        if (loss && n > 0)
            lines.push_back(path + ": " + std::to_string(n) + (n == 1 ? " frame" : " frames") + " of " +
                            std::string(typeHeading(type)) + " not stored: its history already holds " +
                            std::to_string(kHistoryCapacity) + " records");
    }
    if (loss && o.truncatedBlocks > 0)
        lines.push_back(path + ": " + std::to_string(o.truncatedBlocks) +
                        (o.truncatedBlocks == 1 ? " dump was" : " dumps were") +
                        " cut at the end of the 513-byte frame buffer");
    return lines;
}

}  // namespace

std::vector<std::string> FileOutcome::problems() const { return outcomeLines(*this, true, true); }
std::vector<std::string> FileOutcome::lossLines() const { return outcomeLines(*this, true, false); }
std::vector<std::string> FileOutcome::informationLines() const { return outcomeLines(*this, false, true); }

std::string FileOutcome::notUiFramesLine() const {
    if (notUiFrames == 0) return {};
    return path + ": " + std::to_string(notUiFrames) + " of " + std::to_string(dataFrames) +
           " frames are not AX.25 UI frames (control 03, PID F0, callsign addresses): decoded all the same,"
           " their values are most likely meaningless";
}

namespace {
thread_local ReadProgressScope* currentScope = nullptr;
}  // namespace

ReadProgressScope::ReadProgressScope(ReadProgressHook hook) : hook_(std::move(hook)), outer_(currentScope) {
    currentScope = this;
}

ReadProgressScope::~ReadProgressScope() { currentScope = outer_; }

bool keepReading(std::uint64_t done, std::uint64_t total) {
    ReadProgressScope* scope = currentScope;
    if (!scope) return true;
    if (!scope->stopped_ && scope->hook_ && !scope->hook_(done, total)) scope->stopped_ = true;
    return !scope->stopped_;
}

bool readingStopped() { return currentScope && currentScope->stopped(); }

namespace {

std::string errnoText(int err, const char* fallback) { return err ? std::strerror(err) : fallback; }

// Closes the descriptor it holds unless it is standard input.
class InputFd {
public:
    explicit InputFd(int fd) : fd_(fd) {}
    ~InputFd() {
        if (fd_ > 0) ::close(fd_);
    }
    InputFd(const InputFd&) = delete;
    InputFd& operator=(const InputFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Why a file of this mode is not read, or nullptr when it is a regular file.
const char* refusal(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (!S_ISREG(mode)) return "it is not a regular file";
    return nullptr;
}

// How much of the file was handed on, of its size (0 when unknown).
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Reads fd from its current offset to the end, `limit` bytes at most when
// limit is set; false with errno set on a read error. Ends early when
// keepReading says stop.
bool readRange(int fd, std::uint64_t limit, bool limited, std::vector<char>& buffer, const ByteSink& sink,
               Progress& progress) {
    while ((!limited || limit > 0) && !readingStopped()) {
        const std::size_t want = limited ? static_cast<std::size_t>(std::min<std::uint64_t>(limit, buffer.size()))
                                         : buffer.size();
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        sink.bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (limited) limit -= static_cast<std::uint64_t>(n);
        progress.done += static_cast<std::uint64_t>(n);
        keepReading(progress.done, progress.total);
    }
    return true;
}

void passZeros(std::uint64_t count, const ByteSink& sink, Progress& progress) {
    sink.zeros(count);
    progress.done += count;
    keepReading(progress.done, progress.total);
}

// A regular file with its holes passed on as counts of zero bytes: a sparse
// file of any size is read as fast as the data it really holds.
bool readSkippingHoles(int fd, std::vector<char>& buffer, const ByteSink& sink, Progress& progress) {
    off_t pos = ::lseek(fd, 0, SEEK_CUR);  // standard input may start anywhere
    if (pos < 0) return false;
    for (;;) {
        if (readingStopped()) return true;
        const off_t data = ::lseek(fd, pos, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) {
                // No hole information here: read the rest as it comes.
                if (::lseek(fd, pos, SEEK_SET) < 0) return false;
                return readRange(fd, 0, false, buffer, sink, progress);
            }
            // Only a hole up to the end of the file, if anything.
            struct stat st {};
            if (::fstat(fd, &st) != 0) return false;
            if (st.st_size > pos) passZeros(static_cast<std::uint64_t>(st.st_size - pos), sink, progress);
            return true;
        }
        if (data > pos) passZeros(static_cast<std::uint64_t>(data - pos), sink, progress);
        if (readingStopped()) return true;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || ::lseek(fd, data, SEEK_SET) < 0) return false;
        if (hole <= data) return readRange(fd, 0, false, buffer, sink, progress);
        if (!readRange(fd, static_cast<std::uint64_t>(hole - data), true, buffer, sink, progress)) return false;
        if (readingStopped()) return true;
        const off_t now = ::lseek(fd, 0, SEEK_CUR);
        if (now < 0) return false;
        if (now < hole) return true;  // the file was cut short while being read: its end is here
        pos = now;
    }
}

}  // namespace

bool readFileInPieces(const std::string& path, const ByteSink& sink, std::string& error) {
    int fd = 0;
    if (path != kStandardInput) {
        // Looked at before it is opened: opening a FIFO without a writer
        // would wait for one, and a device may never end.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            error = errnoText(errno, "cannot be opened");
            return false;
        }
        if (const char* why = refusal(st.st_mode)) {
            error = why;
            return false;
        }
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = errnoText(errno, "cannot be opened");
            return false;
        }
    }
    const InputFd input(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno, "cannot be opened");
        return false;
    }
    if (fd != 0) {
        // Replaced between the look and the opening.
        if (const char* why = refusal(st.st_mode)) {
            error = why;
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::vector<char> buffer(kReadPieceSize);
    errno = 0;
    Progress progress;
    if (S_ISREG(st.st_mode)) progress.total = static_cast<std::uint64_t>(st.st_size);
    const bool ok = S_ISREG(st.st_mode) ? readSkippingHoles(fd, buffer, sink, progress)
                                        : readRange(fd, 0, false, buffer, sink, progress);
    if (!ok) {
        error = errnoText(errno, "read error");
        return false;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
    out.clear();
    const ByteSink sink{[&](std::string_view bytes) { out.append(bytes); },
                        [&](std::uint64_t n) { out.append(static_cast<std::size_t>(n), '\0'); }};
    if (!readFileInPieces(path, sink, error)) {
        out.clear();
        return false;
    }
    return true;
}

}  // namespace orvek
