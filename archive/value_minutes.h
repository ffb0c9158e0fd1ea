// The least and greatest value of every parameter in each minute of each
// frame type, kept in the archive beside the frames (table value_minute), so
// that a chart of weeks reads a row a minute instead of every record.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orvek::archive {

inline constexpr std::int64_t kMinuteMs = 60000;

// The minute of a time (minutes since 1970, the one before it -1).
inline std::int64_t minuteOf(std::int64_t ms) { return ms >= 0 ? ms / kMinuteMs : -((-ms - 1) / kMinuteMs) - 1; }

// One minute of one type: how many records, and per slot of the type (from
// its first) the least and greatest finite value, NaN when none was finite.
struct MinuteValues {
    std::int64_t records = 0;
    std::vector<double> least, greatest;
};

// The value_minute row's two value columns, and back.
std::string packValues(const std::vector<double>& values);
std::vector<double> unpackValues(const void* blob, int bytes);
// Value i of a packed column, none when it holds fewer.
std::optional<double> packedValue(const void* blob, int bytes, std::size_t i);

// Minutes gathered from frames, merged into the file's rows by write.
class ValueMinutes {
public:
    // A frame with a time, of type number 1 to 5, as archived (its bytes and tail).
    void add(int type, std::int64_t timeMs, std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> tail);
    // Merges every minute gathered into value_minute, inside the caller's
    // transaction, and forgets them. False with error set on a failure.
    bool write(sqlite3* db, std::string& error);
    std::size_t size() const { return minutes_.size(); }
    // The minutes gathered, by type and minute (for a back end that adds
    // them as rows of their own rather than merging them).
    const std::map<std::pair<int, std::int64_t>, MinuteValues>& gathered() const { return minutes_; }

private:
    std::map<std::pair<int, std::int64_t>, MinuteValues> minutes_;
};

// The rows of every frame already in the file (the step to the schema that has them).
bool fillValueMinutes(sqlite3* db, std::string& error);

}  // namespace orvek::archive
