#include "live/capture_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvek {

namespace {

constexpr char kFend = '\xC0';
constexpr unsigned char kFesc = 0xDB;

std::string systemError(int code) { return std::strerror(code); }

void escapeByte(std::string& out, unsigned char b) {
    if (b == 0xC0) {
        out += '\xDB';
        out += '\xDC';
    } else if (b == kFesc) {
        out += '\xDB';
        out += '\xDD';
    } else {
        out += static_cast<char>(b);
    }
}

}  // namespace

CaptureFile::~CaptureFile() { close(); }

bool CaptureFile::open(const std::string& path, bool exclusive) {
    close();
    error_.clear();
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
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
    // Non-blocking only for the open (a FIFO must not hold the program up).
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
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
            if (done > kept && ::ftruncate(fd_, static_cast<off_t>(size_ + kept)) != 0) kept = done;
            size_ += kept;
            dirty_ = true;
            return units;
        }
        done += static_cast<std::size_t>(n);
    }
    size_ += done;
    dirty_ = true;
    return unitEnds.size();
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

void CaptureFile::close() {
    if (fd_ < 0) return;
    sync();
    ::close(fd_);
    fd_ = -1;
}

std::string kissTimeFrame(std::uint64_t ms) {
    std::string out;
    out += kFend;
    out += '\x09';
    for (int shift = 56; shift >= 0; shift -= 8) escapeByte(out, static_cast<unsigned char>(ms >> shift));
    out += kFend;
    return out;
}

}  // namespace orvek
