// Reading a file by name or standard input in pieces, and telling how far
// the reading is: what every reader of this program reads its files with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
// it. While a ReadProgressScope is alive on a thread, the readers of that
// thread tell its hook how far they are: after every piece of a file (bytes
// read, of the file's size or 0 when unknown), for every file of a folder,
// and while frames are decoded after reading (frames done, of their number).
// Once the hook answers false the readers stop between two pieces, as if the
// input ended there: what was read stays read.
using ReadProgressHook = std::function<bool(std::uint64_t done, std::uint64_t total)>;

class ReadProgressScope {
public:
    explicit ReadProgressScope(ReadProgressHook hook);
    ~ReadProgressScope();
    ReadProgressScope(const ReadProgressScope&) = delete;
    ReadProgressScope& operator=(const ReadProgressScope&) = delete;
    // True once the hook answered false.
    bool stopped() const { return stopped_; }

private:
    friend bool keepReading(std::uint64_t done, std::uint64_t total);
    ReadProgressHook hook_;
    bool stopped_ = false;
    ReadProgressScope* outer_;
};

// Tells the hook of this thread's scope, if any, how far reading is; false
// when reading is to stop (now or earlier).
bool keepReading(std::uint64_t done, std::uint64_t total);
// False once this thread's scope was told to stop; asks no hook.
bool readingStopped();

// Reads the file at path (standard input for "-") to its end in pieces of at
// most kReadPieceSize bytes, telling keepReading after each piece and ending
// early (successfully) when it says stop. Only regular files are read from names: a
// folder, FIFO or device is refused at once, without waiting on it. Never
// creates a file. On failure returns false and says why in error; the
// pieces handed on before a read error stay handed on.
bool readFileInPieces(const std::string& path, const ByteSink& sink, std::string& error);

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
