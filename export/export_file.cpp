/*
 * Writes an export file without ever leaving a half-written one at its path. The text goes into a
 * new randomly named file in the target's folder, which is synced and then renamed over the
 * target. The single-text form of writeFileSafely wraps its text as a producer that writes it in
 * one part, so both forms take the same path. Before any of this, refusal turns away a path that
 * is one of the files read or a read-only file. TemporaryFile closes and removes the unfinished
 * file on every early return.
 */
#include "export/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace orvek {

std::string ExportResult::statusText() const {
    if (path.empty()) return error;  // nothing could be named, e.g. "no input file"
    return ok ? path + " has been written" : path + " could not be written: " + error;
}

// The name is cut at its first dot, with leading dots skipped, and the suffix is appended:
// "logs/pass.kss" with "_type2.csv" gives "logs/pass_type2.csv", and "logs/.cap.bin" gives
// "logs/.cap_type2.csv". A name with no dot after its leading dots keeps all of it.
std::string exportPath(std::string_view inputPath, std::string_view suffix) {
    const std::size_t sep = inputPath.find_last_of("/\\");
    const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t stem = inputPath.find_first_not_of('.', nameStart);
    const std::size_t dot = stem == std::string_view::npos ? std::string_view::npos : inputPath.find('.', stem);
    std::string path(inputPath.substr(0, dot));
    path.append(suffix);
    return path;
}

namespace {

// An errno of 0 has no text to give, so the caller's own words are used instead.
std::string errnoText(int err, const char* fallback) { return err ? std::strerror(err) : fallback; }

}  // namespace

// Gives names such as ".k3x9a0qz.tmp", with 36^8 possible names. The generator is seeded once,
// from random_device and the process id, and the mutex guards it because it is shared by every
// caller.
std::string randomTemporaryName() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(::getpid())};
        return std::mt19937_64(seed);
    }();
    const std::lock_guard<std::mutex> lock(mutex);
    std::string name = ".";
    for (int i = 0; i < 8; ++i) name.push_back(kChars[generator() % (sizeof kChars - 1)]);
    return name + ".tmp";
}

namespace {

// The temporary file is made in this folder so that the rename stays within one filesystem. For
// example, "out.csv" gives ".", "/x.csv" gives "/" and "a/b/x.csv" gives "a/b".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why path must not be replaced, or "".
std::string refusal(const std::string& path, const std::vector<std::string>& filesRead) {
    // stat follows links, and inputs are also matched by device and inode. A symlink, a hard link
    // or another spelling of a file read is therefore refused too, not only an equal string.
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    for (const std::string& input : filesRead) {
        struct stat st {};
        if (input == path || (exists && ::stat(input.c_str(), &st) == 0 && sameFile(st, target)))
            return "it is one of the files read";
    }
    struct stat own {};
    // lstat looks at the path itself. Only a regular file with no write bits, or one this process
    // may not write, counts as read-only.
    if (::lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode) &&
        ((own.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0))
        return "it is read-only";
    return {};
}

// Closes and removes the temporary file unless it has been renamed.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    int fd = -1;
    std::string name;  // "" once renamed
};

// write may take fewer bytes than asked, so the rest is written again. A call interrupted by a
// signal is retried.
bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

ExportResult writeFileSafely(const std::string& path, std::string_view contents,
                             const std::vector<std::string>& filesRead, const TemporaryNameSource& temporaryName) {
    return writeFileSafely(path, [contents](const PartWriter& write) { return write(contents); }, filesRead,
                           temporaryName);
}

ExportResult writeFileSafely(const std::string& path, const std::function<bool(const PartWriter&)>& produce,
                             const std::vector<std::string>& filesRead, const TemporaryNameSource& temporaryName) {
    ExportResult result;
    result.path = path;
    result.error = refusal(path, filesRead);
    if (!result.error.empty()) return result;

    const std::string folder = folderOf(path);
    TemporaryFile temp;
    // A name that already exists just costs one of the 100 attempts. Any other open error ends the
    // export.
    for (int attempt = 0; attempt < 100 && temp.fd < 0; ++attempt) {
        const std::string name = folder + "/" + temporaryName();
        // Created here and now, or not at all: an existing file or link of
        // that name is never opened.
        temp.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp.fd >= 0) {
            temp.name = name;
        } else if (errno != EEXIST) {
            result.error = errnoText(errno, "cannot be created");
            return result;
        }
    }
    if (temp.fd < 0) {
        result.error = "no temporary file could be created beside it";
        return result;
    }

    // A file being replaced keeps its owner (where allowed) and mode.
    struct stat old {};
    if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Changing the owner fails for an ordinary user; the group alone is then tried, and a
        // failure there is ignored. A mode that cannot be kept ends the export.
        if (::fchown(temp.fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(temp.fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(temp.fd, old.st_mode & 07777) != 0) {
            result.error = errnoText(errno, "its mode cannot be kept");
            return result;
        }
    }
    const int fd = temp.fd;
    if (!produce([fd](std::string_view part) { return writeAll(fd, part); }) || ::fsync(temp.fd) != 0) {
        result.error = errnoText(errno, "write error");
        return result;
    }
    if (::rename(temp.name.c_str(), path.c_str()) != 0) {
        result.error = errnoText(errno, "cannot be renamed into place");
        return result;
    }
    // With the name cleared, the destructor no longer unlinks the renamed file. The descriptor
    // stays open for the check at the end.
    temp.name.clear();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);  // the rename itself reaches the disk
        ::close(dir);
    }
    // Another writer may have renamed its own file over ours since.
    struct stat written {};
    struct stat now {};
    // The file we wrote and the file the path now names must be the same device and inode.
    if (::fstat(temp.fd, &written) != 0 || ::stat(path.c_str(), &now) != 0 || !sameFile(written, now)) {
        result.error = "another file took its place right after it was written";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace orvek
