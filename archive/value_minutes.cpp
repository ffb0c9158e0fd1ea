/*
 * Builds, for each frame type and minute, the count of records and the least and greatest finite
 * value of every slot, and stores them as value_minute rows whose value columns are little-endian
 * double blobs. ValueMinutes::add decodes each frame and folds it into an in-memory map keyed by
 * type and minute. write reads any row already in the file for each key, merges the gathered
 * minute into it and writes it back, then empties the map. fillValueMinutes streams every timed
 * frame of types 1 to 5 through add, flushing with write every 4096 minutes and once at the end.
 */
#include "archive/value_minutes.h"

#include <bit>
#include <cmath>
#include <limits>

#include "archive/archive.h"
#include "core/decoder.h"
#include "core/store.h"

namespace orvek::archive {

// Byte b of value i goes to offset i*8+b, lowest byte first, so 1.0 (bits 0x3FF0000000000000)
// packs as six zero bytes then F0 3F.
std::string packValues(const std::vector<double>& values) {
    // Little-endian IEEE doubles, whatever the machine.
    std::string out(values.size() * 8, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(values[i]);
        for (int b = 0; b < 8; ++b) out[i * 8 + static_cast<std::size_t>(b)] = static_cast<char>(bits >> (8 * b));
    }
    return out;
}

std::vector<double> unpackValues(const void* blob, int bytes) {
    const auto* p = static_cast<const unsigned char*>(blob);
    // A null blob gives no values, and bytes past the last whole 8 are dropped, so 20 bytes give 2
    // values.
    std::vector<double> out(p ? static_cast<std::size_t>(bytes) / 8 : 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint64_t bits = 0;
        // Bytes are read from last to first so that the first byte ends up lowest, undoing
        // packValues.
        for (int b = 7; b >= 0; --b) bits = bits << 8 | p[i * 8 + static_cast<std::size_t>(b)];
        out[i] = std::bit_cast<double>(bits);
    }
    return out;
}

std::optional<double> packedValue(const void* blob, int bytes, std::size_t i) {
    // i counts values, not bytes: a 16-byte blob holds values 0 and 1, and i = 2 needs 24 bytes,
    // so it gives none.
    if (!blob || bytes < 0 || (i + 1) * 8 > static_cast<std::size_t>(bytes)) return std::nullopt;
    const auto* p = static_cast<const unsigned char*>(blob) + i * 8;
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b) bits = bits << 8 | p[b];
    return std::bit_cast<double>(bits);
}

namespace {

// Folds b into a (the same type's slots).
void merge(MinuteValues& a, const MinuteValues& b) {
    // An empty accumulator, as for a minute with no row in the file, takes b whole, including its
    // slot count.
    if (a.records == 0) {
        a = b;
        return;
    }
    a.records += b.records;
    // Only slots that both vectors hold are folded. The negated comparisons are also true when a's
    // value is NaN, so b's finite value replaces it.
    for (std::size_t i = 0; i < a.least.size() && i < b.least.size(); ++i) {
        if (!std::isnan(b.least[i]) && !(a.least[i] <= b.least[i])) a.least[i] = b.least[i];
        if (!std::isnan(b.greatest[i]) && !(a.greatest[i] >= b.greatest[i])) a.greatest[i] = b.greatest[i];
    }
}

}  // namespace

void ValueMinutes::add(int type, std::int64_t timeMs, std::span<const std::uint8_t> bytes,
                       std::span<const std::uint8_t> tail) {
    // Type numbers outside 1 to kTypeCount are ignored.
    if (type < 1 || type > kTypeCount) return;
    const FrameType frameType = kAllFrameTypes[static_cast<std::size_t>(type - 1)];
    const SlotRange range = slotRange(frameType);
    FrameBuffer buffer;
    ArchivedFrame{0, timeMs, {}, type, bytes, tail}.loadInto(buffer);
    SlotValues values(range);
    decodeValues(buffer, frameType, values);
    MinuteValues& m = minutes_[{type, minuteOf(timeMs)}];
    const auto n = static_cast<std::size_t>(values.heldCount());
    // On a minute's first record the vectors are sized to the slot count and filled with NaN,
    // which the first finite value then replaces.
    if (m.records++ == 0) {
        m.least.assign(n, std::numeric_limits<double>::quiet_NaN());
        m.greatest.assign(n, std::numeric_limits<double>::quiet_NaN());
    }
    const double* v = values.held();
    for (std::size_t i = 0; i < n; ++i) {
        // NaN and infinities are skipped, so a slot with no finite value in the minute stays NaN.
        if (!std::isfinite(v[i])) continue;
        if (!(m.least[i] <= v[i])) m.least[i] = v[i];
        if (!(m.greatest[i] >= v[i])) m.greatest[i] = v[i];
    }
}

bool ValueMinutes::write(sqlite3* db, std::string& error) {
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* put = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT records, least, greatest FROM value_minute WHERE type = ?1 AND minute = ?2", -1,
                                 &read, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO value_minute(type, minute, records, least, greatest) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5)", -1, &put, nullptr) == SQLITE_OK;
    for (auto it = minutes_.begin(); ok && it != minutes_.end(); ++it) {
        MinuteValues m;
        sqlite3_bind_int(read, 1, it->first.first);
        sqlite3_bind_int64(read, 2, it->first.second);
        const int rc = sqlite3_step(read);
        // With no row in the file, m keeps zero records and merge takes the gathered minute as it
        // is.
        if (rc == SQLITE_ROW) {
            m.records = sqlite3_column_int64(read, 0);
            m.least = unpackValues(sqlite3_column_blob(read, 1), sqlite3_column_bytes(read, 1));
            m.greatest = unpackValues(sqlite3_column_blob(read, 2), sqlite3_column_bytes(read, 2));
        }
        // The read statement is reset before rc is checked so that it can be bound again on the
        // next key.
        sqlite3_reset(read);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            ok = false;
            break;
        }
        merge(m, it->second);
        const std::string least = packValues(m.least), greatest = packValues(m.greatest);
        sqlite3_bind_int(put, 1, it->first.first);
        sqlite3_bind_int64(put, 2, it->first.second);
        sqlite3_bind_int64(put, 3, m.records);
        // SQLITE_TRANSIENT makes SQLite copy the blobs, because least and greatest are destroyed
        // at the end of each pass.
        sqlite3_bind_blob(put, 4, least.data(), static_cast<int>(least.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(put, 5, greatest.data(), static_cast<int>(greatest.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(put) == SQLITE_DONE;
        sqlite3_reset(put);
    }
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_finalize(read);
    sqlite3_finalize(put);
    // The map is cleared even after a failure, so the minutes gathered are then lost.
    minutes_.clear();
    return ok;
}

bool fillValueMinutes(sqlite3* db, std::string& error) {
    // In type and time order along the index: a few thousand minutes are
    // held at a time, whatever the file holds.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, time_ms, bytes, tail FROM frame WHERE type BETWEEN 1 AND 5 AND "
                               "time_ms IS NOT NULL ORDER BY type, time_ms", -1, &st, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    ValueMinutes minutes;
    const auto blob = [&](int column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(st, column));
        return std::span<const std::uint8_t>(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(st, column)) : 0);
    };
    int rc = SQLITE_DONE;
    bool ok = true;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        minutes.add(sqlite3_column_int(st, 0), sqlite3_column_int64(st, 1), blob(2), blob(3));
        // Flushing at 4096 minutes bounds memory. A minute split across two flushes still comes
        // out whole, because write merges it with the row already written.
        if (minutes.size() >= 4096) ok = minutes.write(db, error);
    }
    if (ok && rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(st);
    // The last write stores the minutes left after the loop, and runs only if every step so far
    // succeeded.
    return ok && minutes.write(db, error);
}

}  // namespace orvek::archive
