// Reading a file by name or standard input in pieces, and telling how far
// the reading is: what every reader of this program reads its files with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace orvek {

// The name that stands for standard input, read on purpose (a pipe, say).
inline constexpr std::string_view kStandardInput = "-";

// The size of the pieces in which files are read: memory does not depend on
// the size of the file.
inline constexpr std::size_t kReadPieceSize = std::size_t{1} << 16;

// Receives a file's bytes in order: `bytes` for what was read, `zeros` for a
// hole of a sparse file (that many zero bytes, never read into memory).
struct ByteSink {
    std::function<void(std::string_view)> bytes;
    std::function<void(std::uint64_t)> zeros;
};

// How far the reading of the current file is, for an open command that shows
// it. The open command makes one from its hook and hands it to the readers,
// which tell the hook how far they are: after every piece of a file (bytes
// read, of the file's size or 0 when unknown), for every file of a folder,
// and while frames are decoded after reading (frames done, of their number).
// Once the hook answers false the readers stop between two pieces, as if the
// input ended there: what was read stays read. A reader given none tells no
// one and reads to the end.
using ReadProgressHook = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class ReadProgress {
public:
    explicit ReadProgress(ReadProgressHook hook) : hook_(std::move(hook)) {}
    // Tells the hook how far reading is; false when reading is to stop (now
    // or earlier).
    bool keepReading(std::uint64_t done, std::uint64_t total) {
        if (!stopped_ && hook_ && !hook_(done, total)) stopped_ = true;
        return !stopped_;
    }
    // True once the hook answered false; asks no hook.
    bool stopped() const { return stopped_; }

private:
    ReadProgressHook hook_;
    bool stopped_ = false;
};

// The same for a reader that may have been given none (nullptr).
inline bool keepReading(ReadProgress* progress, std::uint64_t done, std::uint64_t total) {
    return !progress || progress->keepReading(done, total);
}
inline bool readingStopped(const ReadProgress* progress) { return progress && progress->stopped(); }

// Reads the file at path (standard input for "-") to its end in pieces of at
// most kReadPieceSize bytes, telling progress after each piece and ending
// early (successfully) when it says stop. Only regular files are read from names: a
// folder, FIFO or device is refused at once, without waiting on it. Never
// creates a file. On failure returns false and says why in error; the
// pieces handed on before a read error stay handed on.
bool readFileInPieces(const std::string& path, const ByteSink& sink, std::string& error,
                      ReadProgress* progress = nullptr);

// Reads a whole file into out, by the rules of readFileInPieces.
bool readWholeFile(const std::string& path, std::string& out, std::string& error);

// What a file of a mode (st_mode, links followed) is: the one rule by which
// only regular files are read from names. Each caller words the refusal of
// the others for its own message.
enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };
FileKind fileKindOf(unsigned mode);

// Opens a file by name for reading only if it is a regular file (a link to
// one included): it is looked at first, as a folder, FIFO or device must not
// be opened (a FIFO without a writer would wait for one, a device may never
// end). The descriptor, or -1 with the reason in error.
int openRegularFile(const std::string& path, std::string& error);

}  // namespace orvek
