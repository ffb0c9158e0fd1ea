#include "input/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace orvek {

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
    switch (fileKindOf(mode)) {
        case FileKind::Regular: return nullptr;
        case FileKind::Folder: return "it is a folder, not a file";
        default: return "it is not a regular file";
    }
}

// How much of the file was handed on, of its size (0 when unknown), and
// whom to tell.
struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    ReadProgress* reading = nullptr;
    void tell() { keepReading(reading, done, total); }
    bool stopped() const { return readingStopped(reading); }
};

// Reads fd from its current offset to the end, `limit` bytes at most when
// limit is set; false with errno set on a read error. Ends early when
// progress says stop.
bool readRange(int fd, std::uint64_t limit, bool limited, std::vector<char>& buffer, const ByteSink& sink,
               Progress& progress) {
    while ((!limited || limit > 0) && !progress.stopped()) {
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
        progress.tell();
    }
    return true;
}

void passZeros(std::uint64_t count, const ByteSink& sink, Progress& progress) {
    sink.zeros(count);
    progress.done += count;
    progress.tell();
}

// A regular file with its holes passed on as counts of zero bytes: a sparse
// file of any size is read as fast as the data it really holds.
bool readSkippingHoles(int fd, std::vector<char>& buffer, const ByteSink& sink, Progress& progress) {
    off_t pos = ::lseek(fd, 0, SEEK_CUR);  // standard input may start anywhere
    if (pos < 0) return false;
    for (;;) {
        if (progress.stopped()) return true;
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
        if (progress.stopped()) return true;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || ::lseek(fd, data, SEEK_SET) < 0) return false;
        if (hole <= data) return readRange(fd, 0, false, buffer, sink, progress);
        if (!readRange(fd, static_cast<std::uint64_t>(hole - data), true, buffer, sink, progress)) return false;
        if (progress.stopped()) return true;
        const off_t now = ::lseek(fd, 0, SEEK_CUR);
        if (now < 0) return false;
        if (now < hole) return true;  // the file was cut short while being read: its end is here
        pos = now;
    }
}

}  // namespace

FileKind fileKindOf(unsigned mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

int openRegularFile(const std::string& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errnoText(errno, "cannot be opened");
        return -1;
    }
    if (const char* why = refusal(st.st_mode)) {
        error = why;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errnoText(errno, "cannot be opened");
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno, "cannot be opened");
        ::close(fd);
        return -1;
    }
    // Replaced between the look and the opening.
    if (const char* why = refusal(st.st_mode)) {
        error = why;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool readFileInPieces(const std::string& path, const ByteSink& sink, std::string& error, ReadProgress* reading) {
    int fd = 0;
    if (path != kStandardInput) {
        fd = openRegularFile(path, error);
        if (fd < 0) return false;
    }
    const InputFd input(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errnoText(errno, "cannot be opened");
        return false;
    }
    std::vector<char> buffer(kReadPieceSize);
    errno = 0;
    Progress progress;
    progress.reading = reading;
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
