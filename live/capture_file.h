// The capture file of a live session: every received frame appended as it
// arrives, in the KISS file format of the ground-station decoder (a
// receive-time frame before each data frame), so that nothing received is
// lost when the program or the computer stops. Standard library and POSIX
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvek {

class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile();
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    // Opens path for appending, creating it when missing. An existing file
    // must be a regular file: its bytes stay and new frames follow them.
    // With exclusive set, an existing file is refused instead. A file that
    // another open CaptureFile (of any process) holds is refused: one
    // session per capture file. On failure returns false and says why in
    // error().
    bool open(const std::string& path, bool exclusive);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Writes the bytes at once with write(). A write that fails or stops
    // short is taken back (the bytes it wrote are cut off the file's end),
    // so the file never holds part of a frame; returns false and says why
    // in error(). Later appends try again.
    bool append(std::string_view bytes);
    // The same for bytes made of whole units (a data frame with its receive
    // time), unitEnds holding where each ends, ascending. A write that stops
    // short keeps the units it wrote whole and takes back only the part of
    // the first unit it did not finish. Returns how many units the file
    // holds; fewer than all means a failure, said in error().
    std::size_t append(std::string_view bytes, const std::vector<std::size_t>& unitEnds);
    // fdatasync() when something was written since the last sync.
    bool sync();
    // False when the path no longer names the open file: it was removed,
    // its folder with it, or another file was put in its place (a different
    // device or inode).
    bool stillAtPath() const;
    void close();

    const std::string& error() const { return error_; }
    std::uint64_t size() const { return size_; }

private:
    // Cuts the last `bytes` of the file, the part of a unit a failed write
    // left, and checks that the file ends with a whole frame.
    void takeBack(std::size_t bytes);

    int fd_ = -1;
    std::string path_;
    std::string error_;
    std::uint64_t size_ = 0;
    bool dirty_ = false;
};

}  // namespace orvek
