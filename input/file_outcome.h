// What reading one file gave, so that nothing skipped goes unreported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace orvek {

struct FileOutcome {
    std::string path;
    bool readable = true;
    std::string error;                  // why the file could not be read
    int dataFrames = 0;                 // frames handed to the decoder
    int oversizedPieces = 0;            // KISS pieces longer than the frame buffer, skipped
    int truncatedBlocks = 0;            // text dump blocks cut at the end of the frame buffer
    std::array<int, kTypeCount> notStored{};  // frames whose type's history was full
    std::size_t characters = 0;         // text dump: characters in the file
    long lineFeeds = -1;                // text dump: line feeds in the file
    bool recognised = true;             // false: found by content to be no telemetry file, not read
    int skippedEntries = 0;             // SatNOGS lines, records or frame files that could not be read
    std::vector<std::string> skipNotes; // the first of them, "line 12: ...", "record 3: ..."
    std::string unreadRest;             // why the rest of the file could not be read (a JSON text cut short)
    int duplicatesDropped = 0;          // same bytes received within 60 s of a frame already read
    int notUiFrames = 0;                // data frames that are not AX.25 UI frames (decoded all the same)
    std::vector<std::string> notes;     // things to tell that lose nothing (an empty export, other files)
    std::uint64_t bytesRead = 0;        // KISS and text dump: bytes handed to the reader
    bool noFrameFound = false;          // not empty, read whole, and not one frame in it
    std::string looksLike;              // then what its content looks like ("a text dump"), when known
    std::string stoppedAt;              // where a cancel stopped the reading: "after line 12", or empty

    int notStoredTotal() const;
    // True when the file could not be read or a frame, line or record was
    // skipped or not stored. Dropped duplicates and notes are not lost data.
    bool lostData() const;
    // One line for each thing the user must be told, starting with the path:
    // what could not be read and what was read as expected alike, in one order.
    std::vector<std::string> problems() const;
    // The same lines split: what was lost (a warning) and what is told for
    // information only (dropped duplicates, notes).
    std::vector<std::string> lossLines() const;
    std::vector<std::string> informationLines() const;
    // "PATH: N of M frames are not AX.25 UI frames ...", empty when none
    // is: frames of another form than the satellite's, decoded all the same.
    std::string notUiFramesLine() const;
};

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

}  // namespace orvek
