#include "live/capture_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/kiss_escape.h"

namespace orvek {

namespace {

std::string systemError(int code) { return std::strerror(code); }

}  // namespace

CaptureFile::~CaptureFile() { close(); }

bool CaptureFile::open(const std::string& path, bool exclusive) {
    close();
    error_.clear();
    // Read too: after a failed write the file's last byte is checked.
    int flags = O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (exclusive) flags |= O_EXCL;
    const int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        error_ = systemError(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        ::close(fd);
        return false;
    }
    // One session writes a capture file: two sessions' frames in one file
    // would interleave, and a failed write of one could not be taken back
    // without cutting into the other's frames.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error_ = errno == EWOULDBLOCK ? "another live session is capturing to it" : systemError(errno);
        ::close(fd);
        return false;
    }
    // Non-blocking only for the open (a FIFO must not hold the program up).
    ::fcntl(fd, F_SETFL, O_APPEND);
    fd_ = fd;
    path_ = path;
    size_ = static_cast<std::uint64_t>(st.st_size);
    dirty_ = false;
    return true;
}

bool CaptureFile::append(std::string_view bytes) { return append(bytes, {bytes.size()}) == 1; }

std::size_t CaptureFile::append(std::string_view bytes, const std::vector<std::size_t>& unitEnds) {
    if (fd_ < 0) return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = systemError(n < 0 ? errno : ENOSPC);
            // Keep the units written whole and take back the rest: the next
            // frame must not follow half a frame.
            std::size_t units = 0, kept = 0;
            while (units < unitEnds.size() && unitEnds[units] <= done) kept = unitEnds[units++];
            takeBack(done - kept);
            dirty_ = true;
            return units;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += done;
    dirty_ = true;
    return unitEnds.size();
}

void CaptureFile::takeBack(std::size_t bytes) {
    // The file's own length, not what this session thinks it is: the bytes
    // to take back are the last ones (appended under the lock), so the file
    // is cut neither into what was there before nor beyond its end (which
    // would leave a hole of zero bytes).
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    const auto length = static_cast<std::uint64_t>(st.st_size);
    if (bytes > 0 && bytes <= length && ::ftruncate(fd_, static_cast<off_t>(length - bytes)) == 0) {
        size_ = length - bytes;
    } else {
        size_ = length;
        if (bytes > 0) error_ += "; the part of a frame written could not be taken back";
    }
    // What a reader of the file depends on: it ends with a whole frame.
    unsigned char last = kKissFend;
    if (size_ > 0 && (::pread(fd_, &last, 1, static_cast<off_t>(size_ - 1)) != 1 || last != kKissFend))
        error_ += "; the capture file does not end with a whole frame";
}

bool CaptureFile::sync() {
    if (fd_ < 0 || !dirty_) return true;
    if (::fdatasync(fd_) != 0) {
        error_ = systemError(errno);
        return false;
    }
    dirty_ = false;
    return true;
}

bool CaptureFile::stillAtPath() const {
    if (fd_ < 0) return true;
    struct stat open {}, named {};
    if (::fstat(fd_, &open) != 0) return true;  // nothing to compare with: not said to be gone
    return ::stat(path_.c_str(), &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

void CaptureFile::close() {
    if (fd_ < 0) return;
    sync();
    ::close(fd_);
    fd_ = -1;
}

}  // namespace orvek
