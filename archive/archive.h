// The telemetry archive: every frame ever read or received, in one SQLite
// file, each transmission once with every source that delivered it, read
// back by time range. Standard C++ and the SQLite C library only.
//
// The file's tables (schema version 4):
//   frame(id, time_ms, time_text, type, digest, source, bytes, tail)
//     id         arrival order: frames without a time keep theirs by it
//     time_ms    receive time, milliseconds since 1970 UTC; NULL: none
//     time_text  the receive time text the decoder gave the frame, only
//                when it is not time_ms written as "YYYY-MM-DD HH:MM:SS"
//     type       frame type 1 to 5; 0: a type byte that names no type
//     digest     64-bit hash of bytes, to find the same transmission again
//                (compared in memory: no index)
//     source     the first source that delivered it
//     bytes      the AX.25 frame (the frame buffer from index 1)
//     tail       for a frame shorter than its layout: the buffer bytes the
//                decoder read after it, so that its values come out the same
//   frame_type_time index (type, time_ms): one type's records of a range
//   frame_time index (time_ms): every frame of a range
//   source(id, name): a file path, "live:HOST:PORT" or "satnogs"
//   further_source(frame, source): each further source of a frame
//   frame_day(type, day, frames): frames with a time of each type and UTC
//              day (days since 1970), kept with the frames, for counting ranges
//   value_minute(type, minute, records, least, greatest): per type and
//              minute since 1970, the least and greatest value of each slot
//              of the type (little-endian doubles from its first slot, NaN
//              for none), for charts of long ranges (archive/value_minutes.h)
// The decoded values are the bytes themselves, read through the decoder's
// layouts: a frame is 141 bytes where a column per slot takes 8 bytes a
// value, and a row store reads a whole row for any one of its columns.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/decoder.h"
#include "core/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvek::archive {

// The schema this program writes; files of an older one are brought up to it.
inline constexpr int kSchemaVersion = 4;
// "ORVK": marks a file as an archive, not another program's SQLite file.
inline constexpr std::int32_t kApplicationId = 0x4F52564B;

// Bounds of a range, inclusive, milliseconds since 1970 UTC. With neither
// bound the range holds the frames without a time as well.
struct TimeRange {
    std::optional<std::int64_t> fromMs;
    std::optional<std::int64_t> toMs;
    bool includesTimeless() const { return !fromMs && !toMs; }
};

// A range bound as the command line takes it: "YYYY-MM-DD" or
// "YYYY-MM-DD HH:MM:SS" (UTC). A lower bound starts with its first
// millisecond, an upper bound ends with its last (a day's, or a second's).
std::optional<std::int64_t> parseRangeBound(std::string_view text, bool upper);

// One archived frame as read back.
struct ArchivedFrame {
    std::int64_t id = 0;
    std::optional<std::int64_t> timeMs;
    std::string_view timeText;  // the receive time text its record gets
    int type = 0;               // 1 to 5, 0 for none
    std::span<const std::uint8_t> bytes;
    std::span<const std::uint8_t> tail;

    // The frame buffer as the decoder had it: command byte 0, the bytes from
    // index 1, the tail after them, zeros beyond.
    void loadInto(FrameBuffer& frame) const;
};

class Archive {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // Opens the archive at path, creating it when missing (or empty) in
    // ReadWrite mode. A file that is not an archive, is damaged or was made
    // by a newer program is refused and left as it was; so is a read-only
    // file asked for in ReadWrite mode. error says why.
    static std::unique_ptr<Archive> open(const std::string& path, Mode mode, std::string& error);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    // Frames of a range, in time order (those without a time first, in
    // arrival order), of one type or of all; f answers false to stop.
    // False with error set when the archive could not be read.
    bool forEachFrame(const TimeRange& range, std::optional<FrameType> type,
                      const std::function<bool(const ArchivedFrame&)>& f, std::string& error);
    // One parameter over a range, in time order, as a chart reads it: the
    // time (milliseconds; frames without a time are left out) and the value
    // of the slot of every record of its type. Reads no more of a row than
    // the time and the bytes. False with error set when it could not be read.
    bool forEachValue(const TimeRange& range, SlotIndex slot, const std::function<void(std::int64_t timeMs, double value)>& f,
                      std::string& error);
    // Frames of a range per type number (0 to 5).
    bool countFrames(const TimeRange& range, std::array<std::int64_t, kTypeCount + 1>& counts, std::string& error);
    // The last pass: from the newest frame with a time back to the first
    // frame after the last gap longer than gapMs. nullopt with error empty
    // when no frame has a time, with error set when it could not be read.
    std::optional<TimeRange> lastPass(std::int64_t gapMs, std::string& error);

    // For the writer.
    sqlite3* db() const { return db_; }

private:
    Archive() = default;
    std::string path_;
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
};

// Adds every frame the decoder is handed to an archive, as a frame sink of
// the store. Frames are gathered in memory and written a piece at a time,
// each piece in one transaction: a crash loses at most the piece being
// written, and never leaves part of one. The first failure stops the
// writing; the reading goes on.
class ArchiveWriter : public FrameSink {
public:
    // Pieces hold at most this many frames.
    static constexpr std::size_t kPieceFrames = 8192;

    explicit ArchiveWriter(Archive& archive);
    ~ArchiveWriter() override;

    // The source of the frames from now on; empty: the store's input path.
    void setSource(std::string source) { source_ = std::move(source); }
    void frameDecoded(const DecodedFrame& frame) override;
    // Recorded as one more source of the archived frame.
    void sameFrameAgain(std::span<const std::uint8_t> bytes, std::int64_t receivedAt, const std::string& source) override;
    // Writes what is gathered. False (and error() says why) once writing failed.
    bool commit();

    std::int64_t newFrames() const { return newFrames_; }
    std::int64_t framesAlreadyThere() const { return alreadyThere_; }
    const std::string& error() const { return error_; }

private:
    struct Pending {
        std::optional<std::int64_t> timeMs;
        std::uint32_t timeTextAt = 0, timeTextSize = 0;  // in text_; size 0: none stored
        bool hasTimeText = false;
        int type = 0;
        std::uint32_t sourceIndex = 0;
        std::uint64_t bytesAt = 0;
        std::uint32_t bytesSize = 0, tailSize = 0;
        bool sourceOnly = false;  // a repeat: adds its source to the frame it repeats, never a frame
    };
    bool writePiece();
    void addPending(Pending p, const std::string& source);
    bool fail(const std::string& what);

    Archive& archive_;
    std::string source_;
    std::vector<Pending> pending_;
    std::vector<std::uint8_t> bytes_;  // bytes and tail of the pending frames, one after the other
    std::string text_;                 // time texts of the pending frames
    std::vector<std::string> sources_; // names of the pending frames' sources
    std::int64_t newFrames_ = 0;
    std::int64_t alreadyThere_ = 0;
    std::string error_;
    // Frames without a time matched so far by their digest: the n-th such
    // frame of a digest is the same as the n-th archived one.
    std::unordered_map<std::int64_t, std::int64_t> timelessSeen_;
    sqlite3_stmt* nearby_ = nullptr;
    sqlite3_stmt* timeless_ = nullptr;
    sqlite3_stmt* bytesOf_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* addSource_ = nullptr;
    sqlite3_stmt* findSource_ = nullptr;
    sqlite3_stmt* insertSource_ = nullptr;
    sqlite3_stmt* addDay_ = nullptr;
};

// The 64-bit digest of a frame's bytes kept in the archive.
std::int64_t frameDigest(std::span<const std::uint8_t> bytes);

}  // namespace orvek::archive
