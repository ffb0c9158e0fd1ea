// The telemetry archive: every frame ever read or received, each
// transmission once with every source that delivered it, read back by time
// range. One interface, two back ends: an SQLite file on this machine
// (archive/sqlite_archive.h) or a PostgreSQL database several stations
// share (archive/postgres_archive.h). Standard C++, the SQLite C library and
// libpq only.
//
// The SQLite file's tables (schema version 4; the PostgreSQL schema is
// described in archive/postgres_archive.h):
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

#include "core/catalogue.h"
#include "core/decoder.h"
#include "core/store.h"
#include "input/received_frames.h"

namespace orvek::archive {

// The schema this program writes in an SQLite file; files of an older one
// are brought up to it.
inline constexpr int kSchemaVersion = 4;
// "ORVK": marks a file as an archive, not another program's SQLite file.
inline constexpr std::int32_t kApplicationId = 0x4F52564B;

// Same bytes within this many milliseconds of each other: one transmission,
// stored once whoever delivered it.
inline constexpr std::int64_t kSameTransmissionMs = std::int64_t{kDuplicateWindowSeconds} * 1000;

inline constexpr std::int64_t kDayMs = 86400000;
// The UTC day of a time, as the day counts number them (days since 1970, the
// day before it -1).
inline std::int64_t dayOf(std::int64_t ms) { return ms >= 0 ? ms / kDayMs : -((-ms - 1) / kDayMs) - 1; }
// An archived frame's time text: the text stored with it (one that its
// time_ms does not give back), else its time_ms as formatUtcTimeOfMs writes
// it, else none. Assigned to text, whose storage is reused.
void assignTimeText(std::string& text, std::optional<std::string_view> stored, std::optional<std::int64_t> timeMs);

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

// One parameter's value read from archived frames, as forEachValue gives it:
// the frame's bytes and tail laid into a buffer as far as the parameter's
// field reaches (a short frame reads its tail, then zeros), and the field
// read and scaled as the decoder does.
class SlotValueReader {
public:
    explicit SlotValueReader(SlotIndex slot);
    // False, with why, when no parameter lives in the slot.
    bool valid(std::string& why) const;
    // The type whose frames hold the parameter; only when valid.
    FrameType type() const { return *type_; }
    double value(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tail);

private:
    SlotIndex slot_;
    const FieldSpec* field_;
    std::optional<FrameType> type_;
    FrameBuffer buffer_;
    std::size_t end_ = 0;  // one past the last buffer index the field reads
};

class ArchiveWriter;

// Why an archive could not be opened or written: the connection (the server
// could not be reached, or the connection dropped: worth trying again
// later), or for good (refused, no permission, a newer schema, a full disk,
// a damaged file).
enum class ArchiveFailure { None, Connection, Final };

// One row of the least and greatest values of one type's slots over one
// minute (archive/value_minutes.h): a minute may come in several rows, each
// for a share of its records, to be folded together by the reader.
struct MinuteRow {
    std::int64_t minute = 0;
    std::int64_t records = 0;
    std::span<const std::uint8_t> least, greatest;  // packed as packValues writes them
};

class Archive {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // Opens the archive at location: a PostgreSQL connection URI
    // ("postgresql://" or "postgres://") or else the path of an SQLite file.
    // A file is created when missing (or empty) in ReadWrite mode; a
    // database gets its tables on first use. An archive that is not one, is
    // damaged or was made by a newer program is refused and left as it was;
    // so is a read-only one asked for in ReadWrite mode. error says why
    // (never with a password in it).
    // failure, when given, tells which kind of failure a refusal was.
    static std::unique_ptr<Archive> open(const std::string& location, Mode mode, std::string& error,
                                         ArchiveFailure* failure = nullptr);
    // Whether location names a PostgreSQL database rather than a file.
    static bool isDatabaseLocation(std::string_view location);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Where the archive is, as safe to show and log: the file's path, or
    // the connection URI without its password.
    const std::string& location() const { return location_; }
    bool readOnly() const { return readOnly_; }

    // Frames of a range, in time order (those without a time first, in
    // arrival order), of one type or of all; f answers false to stop.
    // False with error set when the archive could not be read.
    virtual bool forEachFrame(const TimeRange& range, std::optional<FrameType> type,
                              const std::function<bool(const ArchivedFrame&)>& f, std::string& error) = 0;
    // One parameter over a range, in time order, as a chart reads it: the
    // time (milliseconds; frames without a time are left out) and the value
    // of the slot of every record of its type. Reads no more of a row than
    // the time and the bytes. False with error set when it could not be read.
    virtual bool forEachValue(const TimeRange& range, SlotIndex slot,
                              const std::function<void(std::int64_t timeMs, double value)>& f, std::string& error) = 0;
    // Frames of a range per type number (0 to 5).
    virtual bool countFrames(const TimeRange& range, std::array<std::int64_t, kTypeCount + 1>& counts,
                             std::string& error) = 0;
    // The last pass: from the newest frame with a time back to the first
    // frame after the last gap longer than gapMs. nullopt with error empty
    // when no frame has a time, with error set when it could not be read.
    virtual std::optional<TimeRange> lastPass(std::int64_t gapMs, std::string& error) = 0;
    // The first and last time of the frames of a type within a range (none
    // when it has no such frame with a time).
    virtual bool timeBounds(FrameType type, const TimeRange& range, std::optional<std::int64_t>& firstMs,
                            std::optional<std::int64_t>& lastMs, std::string& error) = 0;
    // The minute rows of a type from minute fromMinute to toMinute, in no
    // particular order.
    virtual bool forEachMinuteRow(FrameType type, std::int64_t fromMinute, std::int64_t toMinute,
                                  const std::function<void(const MinuteRow&)>& f, std::string& error) = 0;
    // Every source that delivered each frame of a range (in forEachFrame's
    // order): the first one, then the others in name order.
    virtual bool forEachFrameSources(const TimeRange& range,
                                     const std::function<void(std::int64_t id, const std::vector<std::string>& sources)>& f,
                                     std::string& error) = 0;

    // A writer of frames into this archive (ReadWrite mode only), which
    // must not outlive it.
    virtual std::unique_ptr<ArchiveWriter> makeWriter() = 0;

protected:
    Archive(std::string location, bool readOnly) : location_(std::move(location)), readOnly_(readOnly) {}

private:
    std::string location_;
    bool readOnly_ = false;
};

// A frame to be archived, given as values: one read back from another
// archive, or one that waited somewhere for the archive.
struct FrameToStore {
    std::optional<std::int64_t> timeMs;  // receive time, milliseconds since 1970 UTC
    std::string timeText;                // the receive time text, when it is not timeMs written
                                         // as "YYYY-MM-DD HH:MM:SS" (empty: that one)
    int type = 0;                        // 1 to 5, 0 for none
    std::vector<std::uint8_t> bytes;     // the AX.25 frame
    std::vector<std::uint8_t> tail;      // bytes the decoder read after a short frame
    std::string source;                  // the file, "live:HOST:PORT", ...
    std::string station;                 // the station that received it; empty: the writer's
    std::optional<std::int64_t> arrivedMs;  // when the station had it; none: when it is stored
    bool repeat = false;                 // only one more source of a frame stored before it
                                         // (a duplicate a reader dropped): never a frame itself
};

// Adds every frame the decoder is handed to an archive, as a frame sink of
// the store. Frames are gathered in memory and written a piece at a time,
// each piece in one transaction: a crash loses at most the piece being
// written, and never leaves part of one. The first failure stops the
// writing, the piece kept (pending()) for a retry(); the reading goes on.
class ArchiveWriter : public FrameSink {
public:
    // Pieces hold at most this many frames.
    static constexpr std::size_t kPieceFrames = 8192;

    // Why writing stopped (None while it goes on).
    using Failure = ArchiveFailure;

    ~ArchiveWriter() override;
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The source of the frames from now on; empty: the store's input path.
    void setSource(std::string source) { source_ = std::move(source); }
    // The station that receives the frames from now on (each delivery is
    // recorded with it where the archive keeps deliveries).
    void setStation(std::string station) { station_ = std::move(station); }
    void frameDecoded(const DecodedFrame& frame) override;
    // Recorded as one more source of the archived frame.
    void frameSkipped(const SkippedFrame& frame) override;
    // A frame given as values, stored as a decoded one would be (written
    // with the next piece).
    void storeFrame(const FrameToStore& frame);
    // Writes what is gathered. False (and error() says why) once writing failed.
    bool commit();
    // After a failure: forgets it and writes the frames kept pending again.
    bool retry();

    std::int64_t newFrames() const { return newFrames_; }
    std::int64_t framesAlreadyThere() const { return alreadyThere_; }
    const std::string& error() const { return error_; }
    Failure failure() const { return failure_; }
    // Frames gathered and not yet written (after a failure: those of the
    // failed piece and any gathered before it failed).
    std::size_t pending() const { return pending_.size(); }

protected:
    explicit ArchiveWriter(Archive& archive) : archive_(archive) {}

    struct Pending {
        std::optional<std::int64_t> timeMs;
        std::uint32_t timeTextAt = 0, timeTextSize = 0;  // in text_; size 0: none stored
        bool hasTimeText = false;
        int type = 0;
        std::uint32_t sourceIndex = 0;   // in sources_
        std::uint32_t stationIndex = 0;  // in stations_
        std::int64_t arrivedMs = 0;
        std::uint64_t bytesAt = 0;
        std::uint32_t bytesSize = 0, tailSize = 0;
        bool sourceOnly = false;  // a repeat: adds its source to the frame it repeats, never a frame
    };
    // The piece's frames, as gathered.
    const std::vector<Pending>& piece() const { return pending_; }
    const std::uint8_t* bytesOf(const Pending& p) const { return bytes_.data() + p.bytesAt; }
    std::string_view timeTextOf(const Pending& p) const { return {text_.data() + p.timeTextAt, p.timeTextSize}; }
    const std::vector<std::string>& sources() const { return sources_; }
    const std::vector<std::string>& stations() const { return stations_; }

    // Writes the gathered piece in one transaction, all of it or nothing:
    // true with the counts of frames added and already there; false with
    // why (and whether the connection failed) when nothing was written.
    virtual bool writePiece(std::int64_t& added, std::int64_t& there, std::string& why, Failure& failure) = 0;
    Archive& archive_;

private:
    void addPending(Pending p, const std::string& source, const std::string& station);
    bool flush();
    void clearPiece();

    std::string source_;
    std::string station_;
    std::vector<Pending> pending_;
    std::vector<std::uint8_t> bytes_;   // bytes and tail of the pending frames, one after the other
    std::string text_;                  // time texts of the pending frames
    std::vector<std::string> sources_;  // names of the pending frames' sources
    std::vector<std::string> stations_; // names of the pending frames' stations
    std::int64_t newFrames_ = 0;
    std::int64_t alreadyThere_ = 0;
    std::string error_;
    Failure failure_ = Failure::None;
};

// The 64-bit digest of a frame's bytes kept in the archive.
std::int64_t frameDigest(std::span<const std::uint8_t> bytes);

}  // namespace orvek::archive
