// What reading one file gave, so that nothing skipped goes unreported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/store.h"

namespace orvek {

// Frames with the same bytes received this close together (in seconds) are
// one frame heard by several stations: only the first counts.
constexpr std::int64_t kDuplicateWindowSeconds = 60;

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

}  // namespace orvek
