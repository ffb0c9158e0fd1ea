#include "archive/sqlite_archive.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>

#include "archive/known_frames.h"
#include "archive/value_minutes.h"
#include "core/catalogue.h"
#include "core/field_readers.h"

namespace orvek::archive {

namespace {

// A writer waits this long for another one (the window, another
// orvek-decode) to finish its transaction before it gives up.
constexpr int kBusyTimeoutMs = 60000;
// The tables later versions added, created alike in a new file and by the
// step that adds them to an older one.
const char* const kFrameDayTable = R"sql(
CREATE TABLE frame_day(
  type INTEGER NOT NULL,
  day INTEGER NOT NULL,
  frames INTEGER NOT NULL,
  PRIMARY KEY(type, day)) WITHOUT ROWID;
)sql";
const char* const kValueMinuteTable = R"sql(
CREATE TABLE value_minute(
  type INTEGER NOT NULL,
  minute INTEGER NOT NULL,
  records INTEGER NOT NULL,
  least BLOB NOT NULL,
  greatest BLOB NOT NULL,
  PRIMARY KEY(type, minute)) WITHOUT ROWID;
)sql";
const char* const kCreateSchema = R"sql(
CREATE TABLE source(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
CREATE TABLE frame(
  id INTEGER PRIMARY KEY,
  time_ms INTEGER,
  time_text TEXT,
  type INTEGER NOT NULL,
  digest INTEGER NOT NULL,
  source INTEGER NOT NULL REFERENCES source(id),
  bytes BLOB NOT NULL,
  tail BLOB);
CREATE INDEX frame_type_time ON frame(type, time_ms);
CREATE INDEX frame_time ON frame(time_ms);
CREATE TABLE further_source(
  frame INTEGER NOT NULL REFERENCES frame(id),
  source INTEGER NOT NULL REFERENCES source(id),
  PRIMARY KEY(frame, source)) WITHOUT ROWID;
)sql";

// Each step brings a file of schema version n to n + 1.
// Version 1 kept whole seconds (time_s); version 2 keeps milliseconds.
struct Migration {
    const char* newTable;  // or null
    const char* change;
};
const Migration kMigrations[] = {
    {nullptr, R"sql(
ALTER TABLE frame RENAME COLUMN time_s TO time_ms;
UPDATE frame SET time_ms = time_ms * 1000 WHERE time_ms IS NOT NULL;
DROP INDEX IF EXISTS frame_digest;
)sql"},
    // Version 3 counts the frames of each type and UTC day, so that a range
    // of weeks is counted from its whole days, not from its frames.
    {kFrameDayTable, R"sql(
INSERT INTO frame_day(type, day, frames)
  SELECT type, CASE WHEN time_ms >= 0 THEN time_ms / 86400000 ELSE -((-time_ms - 1) / 86400000) - 1 END AS d, count(*)
  FROM frame WHERE time_ms IS NOT NULL GROUP BY type, d;
)sql"},
    // Version 4 keeps each minute's least and greatest values of every
    // parameter, for charts of long ranges (the rows of the frames already
    // there are made by fillValueMinutes, after this step).
    {kValueMinuteTable, ""},
};
static_assert(sizeof kMigrations / sizeof kMigrations[0] == kSchemaVersion - 1);

std::string sqliteError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqliteError(db);
    sqlite3_free(message);
    return false;
}

// The integer a one-value statement gives, or nothing.
std::optional<std::int64_t> queryInt(sqlite3* db, const char* sql, std::string& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        error = sqliteError(db);
        return std::nullopt;
    }
    std::optional<std::int64_t> value;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    else if (rc != SQLITE_DONE) error = sqliteError(db);
    sqlite3_finalize(st);
    return value;
}

std::uint32_t bigEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string newerText(std::int64_t version) {
    return "was written by a newer version of this program (archive version " + std::to_string(version) +
           ", this program knows up to " + std::to_string(kSchemaVersion) + ")";
}

// What the first 100 bytes of an existing file say before SQLite is let at
// it: not an SQLite file at all, or one cut short. Empty means go on.
std::string checkHeader(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[100] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h))
        return "is not an archive (too short to be an SQLite file)";
    if (std::memcmp(h, "SQLite format 3", 16) != 0) return "is not an archive (not an SQLite file)";
    std::uint32_t pageSize = std::uint32_t{h[16]} << 8 | h[17];
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return "is damaged (its header is not valid)";
    // The page count is valid when the change counter beside it matches.
    // A program stopped while it copied its write-ahead log into the file
    // leaves the file shorter than its header says: the log, still there,
    // holds the rest, and the next opening finishes the copy.
    std::error_code ec;
    const bool logBeside = h[18] == 2 && std::filesystem::file_size(path + "-wal", ec) > 0 && !ec;
    // Its size is taken after its header and its log: another writer
    // copying its log into the file writes the header first and removes the
    // log last, so a size taken before could be short of a whole header.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "could not be opened: " + ec.message();
    const std::uint32_t pages = bigEndian32(h + 28);
    if (!logBeside && pages != 0 && bigEndian32(h + 92) == bigEndian32(h + 24) && size < std::uintmax_t{pages} * pageSize)
        return "is damaged (cut short: " + std::to_string(size) + " of " + std::to_string(std::uintmax_t{pages} * pageSize) +
               " bytes)";
    if (!logBeside && size % pageSize != 0) return "is damaged (cut short inside a page)";
    // Told here already where the header says it, so that SQLite does not
    // even open the file (a read of a write-ahead-log file leaves files beside
    // it). A new archive's header may not say it yet: SQLite is asked again.
    const std::uint32_t appId = bigEndian32(h + 68);
    const std::uint32_t version = bigEndian32(h + 60);
    if (appId != 0 && appId != static_cast<std::uint32_t>(kApplicationId))
        return "is not an archive (an SQLite file of another program)";
    if (appId != 0 && version > static_cast<std::uint32_t>(kSchemaVersion)) return newerText(version);
    return {};
}

// Statements prepared once and finalized with their owner.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

}  // namespace

namespace {

class SqliteArchiveWriter final : public ArchiveWriter {
public:
    SqliteArchiveWriter(Archive& archive, sqlite3* db) : ArchiveWriter(archive), db_(db) {}
    ~SqliteArchiveWriter() override {
        for (sqlite3_stmt* st : {nearby_, timeless_, bytesOf_, insert_, addSource_, findSource_, insertSource_, addDay_})
            sqlite3_finalize(st);
    }

private:
    bool writePiece(std::int64_t& added, std::int64_t& there, std::string& why, Failure& failure) override;

    sqlite3* db_;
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

}  // namespace

sqlite3* sqliteHandle(Archive& archive) {
    auto* a = dynamic_cast<SqliteArchive*>(&archive);
    return a ? a->db() : nullptr;
}

std::unique_ptr<Archive> SqliteArchive::open(const std::string& path, Mode mode, std::string& error) {
    const auto refuse = [&](const std::string& why) {
        error = path + " " + why;
        return nullptr;
    };
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return refuse(std::string("could not be opened: ") + std::strerror(errno));
    if (exists && !S_ISREG(st.st_mode)) return refuse("is not an archive (not a regular file)");
    if (!exists && mode == Mode::ReadOnly) return refuse("does not exist");
    if (exists && st.st_size > 0)
        if (std::string why = checkHeader(path); !why.empty()) return refuse(why);
    if (exists && mode == Mode::ReadWrite && ::access(path.c_str(), W_OK) != 0)
        return refuse("is read-only: nothing was archived");

    std::unique_ptr<SqliteArchive> a(new SqliteArchive(path, mode == Mode::ReadOnly));
    const int flags = a->readOnly() ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(path.c_str(), &a->db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return refuse("could not be opened: " + sqliteError(a->db_));
    sqlite3_busy_timeout(a->db_, kBusyTimeoutMs);
    sqlite3_extended_result_codes(a->db_, 1);

    // The busy timeout covers waiting for a lock, not a read turning into a
    // write while another connection writes: SQLite says "locked" at once
    // there rather than risk a deadlock. Turning the journal into a
    // write-ahead log is such a step, so a writer that meets another one
    // making the same new file tries again until the timeout has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    const auto waitAgain = [&] {
        if ((sqlite3_errcode(a->db_) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    };

    // Read in one statement, so one snapshot: another writer may be making
    // the file's tables meanwhile, and a mix of before and after would look
    // like another program's file.
    std::string why;
    std::optional<std::int64_t> appId, version, tables;
    {
        Statement s;
        int rc = sqlite3_prepare_v2(a->db_,
                                    "SELECT (SELECT application_id FROM pragma_application_id), "
                                    "(SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)",
                                    -1, &s.st, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(s.st)) != SQLITE_ROW && waitAgain()) sqlite3_reset(s.st);
        if (rc == SQLITE_ROW) {
            appId = sqlite3_column_int64(s.st, 0);
            version = sqlite3_column_int64(s.st, 1);
            tables = sqlite3_column_int64(s.st, 2);
        } else {
            why = sqliteError(a->db_);
        }
    }
    if (!appId || !version || !tables) {
        if ((sqlite3_errcode(a->db_) & 0xFF) == SQLITE_NOTADB || (sqlite3_errcode(a->db_) & 0xFF) == SQLITE_CORRUPT)
            return refuse("is damaged: " + why);
        return refuse("could not be read: " + why);
    }
    const bool blank = *appId == 0 && *version == 0 && *tables == 0;
    if (!blank && *appId != kApplicationId) return refuse("is not an archive (an SQLite file of another program)");
    if (*version > kSchemaVersion) return refuse(newerText(*version));
    if (a->readOnly()) {
        if (blank) return refuse("is empty: not an archive yet");
        if (*version < kSchemaVersion)
            return refuse("is an archive of an older version (" + std::to_string(*version) +
                          "): open it once for writing to bring it up to date");
        return a;
    }

    // A crash of the program loses at most the transaction being written,
    // and the file stays whole (write-ahead log). The log is synced at each
    // checkpoint, not each commit: a power cut may take back the last
    // pieces (still in the files they came from), never damage the file.
    while (!exec(a->db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;", why))
        if (!waitAgain()) return refuse("could not be opened for writing: " + why);
    if (blank || *version < kSchemaVersion) {
        while (!exec(a->db_, "BEGIN IMMEDIATE", why))
            if (!waitAgain()) return refuse("could not be prepared: " + why);
        // Another program may have made or brought it up to date meanwhile.
        const auto v = queryInt(a->db_, "PRAGMA user_version", why);
        const auto t = queryInt(a->db_, "SELECT count(*) FROM sqlite_schema", why);
        bool ok = v && t;
        if (ok && *v == 0 && *t == 0) {
            ok = exec(a->db_, kCreateSchema, why) && exec(a->db_, kFrameDayTable, why) && exec(a->db_, kValueMinuteTable, why) &&
                 exec(a->db_, ("PRAGMA application_id=" + std::to_string(kApplicationId) + ";PRAGMA user_version=" +
                               std::to_string(kSchemaVersion))
                                  .c_str(),
                      why);
        } else if (ok) {
            for (std::int64_t from = *v; ok && from < kSchemaVersion; ++from)
                ok = (!kMigrations[from - 1].newTable || exec(a->db_, kMigrations[from - 1].newTable, why)) &&
                     exec(a->db_, kMigrations[from - 1].change, why) && (from + 1 != 4 || fillValueMinutes(a->db_, why)) &&
                     exec(a->db_, ("PRAGMA user_version=" + std::to_string(from + 1)).c_str(), why);
        }
        if (!ok || !exec(a->db_, "COMMIT", why)) {
            std::string ignored;
            exec(a->db_, "ROLLBACK", ignored);
            return refuse("could not be prepared: " + why);
        }
    }
    return a;
}

SqliteArchive::~SqliteArchive() { sqlite3_close_v2(db_); }

std::unique_ptr<ArchiveWriter> SqliteArchive::makeWriter() { return std::make_unique<SqliteArchiveWriter>(*this, db_); }

bool SqliteArchive::forEachFrame(const TimeRange& range, std::optional<FrameType> type,
                           const std::function<bool(const ArchivedFrame&)>& f, std::string& error) {
    std::string sql = "SELECT id, time_ms, time_text, type, bytes, tail FROM frame WHERE ";
    sql += type ? "type = ?1 AND " : "?1 IS NULL AND ";
    sql += range.includesTimeless() ? "1" : "time_ms BETWEEN ?2 AND ?3";
    sql += " ORDER BY time_ms, id";
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.st, nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    if (type) sqlite3_bind_int(s.st, 1, typeNumber(*type));
    sqlite3_bind_int64(s.st, 2, range.fromMs.value_or(INT64_MIN));
    sqlite3_bind_int64(s.st, 3, range.toMs.value_or(INT64_MAX));
    ArchivedFrame frame;
    std::string text;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        frame.id = sqlite3_column_int64(s.st, 0);
        frame.timeMs.reset();
        if (sqlite3_column_type(s.st, 1) != SQLITE_NULL) frame.timeMs = sqlite3_column_int64(s.st, 1);
        std::optional<std::string_view> stored;
        if (sqlite3_column_type(s.st, 2) != SQLITE_NULL)
            stored.emplace(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 2)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s.st, 2)));
        assignTimeText(text, stored, frame.timeMs);
        frame.timeText = text;
        frame.type = sqlite3_column_int(s.st, 3);
        const auto blob = [&](int column) {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.st, column));
            return std::span<const std::uint8_t>(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(s.st, column)) : 0);
        };
        frame.bytes = blob(4);
        frame.tail = blob(5);
        if (!f(frame)) return true;
    }
    if (rc != SQLITE_DONE) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    return true;
}

bool SqliteArchive::forEachValue(const TimeRange& range, SlotIndex slot,
                           const std::function<void(std::int64_t timeMs, double value)>& f, std::string& error) {
    SlotValueReader reader(slot);
    if (!reader.valid(error)) return false;
    Statement s;
    if (sqlite3_prepare_v2(db_, "SELECT time_ms, bytes, tail FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3 "
                                "ORDER BY time_ms, id", -1, &s.st, nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    sqlite3_bind_int(s.st, 1, typeNumber(reader.type()));
    sqlite3_bind_int64(s.st, 2, range.fromMs.value_or(INT64_MIN));
    sqlite3_bind_int64(s.st, 3, range.toMs.value_or(INT64_MAX));
    const auto blob = [&](int column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.st, column));
        return std::span<const std::uint8_t>(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(s.st, column)) : 0);
    };
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) f(sqlite3_column_int64(s.st, 0), reader.value(blob(1), blob(2)));
    if (rc != SQLITE_DONE) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    return true;
}

bool SqliteArchive::countFrames(const TimeRange& range, std::array<std::int64_t, kTypeCount + 1>& counts, std::string& error) {
    counts.fill(0);
    // The whole UTC days of the range from the day counts; the parts of a
    // day at its ends, and the frames without a time, from the type-and-time
    // index, which holds what a count needs: no frame is read.
    Statement days, part, timeless;
    if (sqlite3_prepare_v2(db_, "SELECT type, sum(frames) FROM frame_day WHERE day BETWEEN ?1 AND ?2 GROUP BY type", -1,
                           &days.st, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3", -1, &part.st,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT count(*) FROM frame WHERE type = ?1 AND time_ms IS NULL", -1, &timeless.st,
                           nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    const auto failed = [&] {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    };
    const auto countPart = [&](sqlite3_stmt* st, std::optional<std::pair<std::int64_t, std::int64_t>> bounds) {
        for (int t = 0; t <= kTypeCount; ++t) {
            sqlite3_bind_int(st, 1, t);
            if (bounds) {
                sqlite3_bind_int64(st, 2, bounds->first);
                sqlite3_bind_int64(st, 3, bounds->second);
            }
            if (sqlite3_step(st) != SQLITE_ROW) return false;
            counts[static_cast<std::size_t>(t)] += sqlite3_column_int64(st, 0);
            sqlite3_reset(st);
        }
        return true;
    };
    if (range.includesTimeless() && !countPart(timeless.st, std::nullopt)) return failed();
    const std::int64_t lo = range.fromMs.value_or(INT64_MIN);
    const std::int64_t hi = range.toMs.value_or(INT64_MAX);
    // The first day that starts within the range and the last that ends within it.
    const std::int64_t firstDay = range.fromMs ? dayOf(*range.fromMs - 1) + 1 : INT64_MIN;
    const std::int64_t lastDay = range.toMs ? dayOf(*range.toMs + 1) - 1 : INT64_MAX;
    if (firstDay > lastDay) return countPart(part.st, std::pair{lo, hi}) || failed();
    sqlite3_bind_int64(days.st, 1, firstDay);
    sqlite3_bind_int64(days.st, 2, lastDay);
    int rc;
    while ((rc = sqlite3_step(days.st)) == SQLITE_ROW) {
        const int t = sqlite3_column_int(days.st, 0);
        if (t >= 0 && t <= kTypeCount) counts[static_cast<std::size_t>(t)] += sqlite3_column_int64(days.st, 1);
    }
    if (rc != SQLITE_DONE) return failed();
    if (range.fromMs && firstDay * kDayMs > lo && !countPart(part.st, std::pair{lo, firstDay * kDayMs - 1})) return failed();
    if (range.toMs && (lastDay + 1) * kDayMs <= hi && !countPart(part.st, std::pair{(lastDay + 1) * kDayMs, hi}))
        return failed();
    return true;
}

std::optional<TimeRange> SqliteArchive::lastPass(std::int64_t gapMs, std::string& error) {
    // Back from the newest frame a gap's length at a time, along the time
    // index: the earliest frame within a gap before the pass's first frame
    // becomes its first frame, until there is none. A probe reads one index
    // entry, so a pass costs its length over the gap in probes, not its
    // frames (weeks of reception without a gap are read in some thousand).
    Statement newest, earliest;
    if (sqlite3_prepare_v2(db_, "SELECT max(time_ms) FROM frame", -1, &newest.st, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "SELECT min(time_ms) FROM frame WHERE time_ms >= ?1 AND time_ms < ?2", -1, &earliest.st,
                           nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return std::nullopt;
    }
    const auto probe = [&](sqlite3_stmt* st, std::optional<std::int64_t>& value) {
        value.reset();
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) value = sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return true;
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    };
    std::optional<std::int64_t> last;
    if (!probe(newest.st, last)) return std::nullopt;
    if (!last) return std::nullopt;
    std::int64_t first = *last;
    for (;;) {
        // A frame more than gapMs before the first one is behind a gap.
        sqlite3_bind_int64(earliest.st, 1, first - gapMs);
        sqlite3_bind_int64(earliest.st, 2, first);
        std::optional<std::int64_t> before;
        if (!probe(earliest.st, before)) return std::nullopt;
        if (!before) break;
        first = *before;
    }
    return TimeRange{first, last};
}

bool SqliteArchive::timeBounds(FrameType type, const TimeRange& range, std::optional<std::int64_t>& firstMs,
                              std::optional<std::int64_t>& lastMs, std::string& error) {
    // Two probes along the type's time index (one statement with both would
    // read every index entry of the range).
    const auto probe = [&](const char* sql, std::optional<std::int64_t>& value) {
        value.reset();
        Statement s;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &s.st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int(s.st, 1, typeNumber(type));
            sqlite3_bind_int64(s.st, 2, range.fromMs.value_or(INT64_MIN));
            sqlite3_bind_int64(s.st, 3, range.toMs.value_or(INT64_MAX));
            rc = sqlite3_step(s.st);
            if (rc == SQLITE_ROW && sqlite3_column_type(s.st, 0) != SQLITE_NULL) value = sqlite3_column_int64(s.st, 0);
        }
        if (rc != SQLITE_ROW) error = location() + " could not be read: " + sqliteError(db_);
        return rc == SQLITE_ROW;
    };
    return probe("SELECT min(time_ms) FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3", firstMs) &&
           probe("SELECT max(time_ms) FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3", lastMs);
}

bool SqliteArchive::forEachMinuteRow(FrameType type, std::int64_t fromMinute, std::int64_t toMinute,
                                     const std::function<void(const MinuteRow&)>& f, std::string& error) {
    Statement s;
    if (sqlite3_prepare_v2(db_, "SELECT minute, records, least, greatest FROM value_minute WHERE type = ?1 AND "
                                "minute BETWEEN ?2 AND ?3", -1, &s.st, nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    sqlite3_bind_int(s.st, 1, typeNumber(type));
    sqlite3_bind_int64(s.st, 2, fromMinute);
    sqlite3_bind_int64(s.st, 3, toMinute);
    const auto blob = [&](int column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.st, column));
        return std::span<const std::uint8_t>(p, p ? static_cast<std::size_t>(sqlite3_column_bytes(s.st, column)) : 0);
    };
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW)
        f(MinuteRow{sqlite3_column_int64(s.st, 0), sqlite3_column_int64(s.st, 1), blob(2), blob(3)});
    if (rc != SQLITE_DONE) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    return true;
}

bool SqliteArchive::forEachFrameSources(
    const TimeRange& range, const std::function<void(std::int64_t id, const std::vector<std::string>& sources)>& f,
    std::string& error) {
    std::string sql =
        "SELECT f.id, s.name, (SELECT group_concat(name, char(10)) FROM (SELECT t.name FROM further_source u "
        "JOIN source t ON t.id = u.source WHERE u.frame = f.id ORDER BY t.name)) "
        "FROM frame f JOIN source s ON s.id = f.source WHERE ";
    sql += range.includesTimeless() ? "1" : "f.time_ms BETWEEN ?1 AND ?2";
    sql += " ORDER BY f.time_ms, f.id";
    Statement s;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s.st, nullptr) != SQLITE_OK) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    if (!range.includesTimeless()) {
        sqlite3_bind_int64(s.st, 1, range.fromMs.value_or(INT64_MIN));
        sqlite3_bind_int64(s.st, 2, range.toMs.value_or(INT64_MAX));
    }
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        names.clear();
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.st, 1)));
        if (const auto* further = reinterpret_cast<const char*>(sqlite3_column_text(s.st, 2))) {
            std::string_view rest = further;
            for (std::size_t at; (at = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(at + 1))
                names.emplace_back(rest.substr(0, at));
            names.emplace_back(rest);
        }
        f(sqlite3_column_int64(s.st, 0), names);
    }
    if (rc != SQLITE_DONE) {
        error = location() + " could not be read: " + sqliteError(db_);
        return false;
    }
    return true;
}

bool SqliteArchiveWriter::writePiece(std::int64_t& added, std::int64_t& there, std::string& why, Failure& failure) {
    failure = Failure::Final;
    sqlite3* db = db_;
    const auto fail = [&](const char* what) {
        why = archive_.location() + " could not be written (" + what + "): " + sqliteError(db);
        std::string ignored;
        exec(db, "ROLLBACK", ignored);
        return false;
    };
    const auto prepare = [&](sqlite3_stmt*& st, const char* sql) {
        return st || sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) == SQLITE_OK;
    };
    if (!prepare(nearby_, "SELECT digest, id, source, time_ms FROM frame WHERE time_ms BETWEEN ?1 AND ?2") ||
        !prepare(timeless_, "SELECT digest, id, source FROM frame WHERE time_ms IS NULL ORDER BY id") ||
        !prepare(bytesOf_, "SELECT bytes FROM frame WHERE id = ?1") ||
        !prepare(insert_, "INSERT INTO frame(time_ms, time_text, type, digest, source, bytes, tail) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)") ||
        !prepare(addSource_, "INSERT OR IGNORE INTO further_source(frame, source) VALUES(?1, ?2)") ||
        !prepare(findSource_, "SELECT id FROM source WHERE name = ?1") ||
        !prepare(insertSource_, "INSERT INTO source(name) VALUES(?1)") ||
        !prepare(addDay_, "INSERT INTO frame_day(type, day, frames) VALUES(?1, ?2, ?3) "
                          "ON CONFLICT(type, day) DO UPDATE SET frames = frames + excluded.frames"))
        return fail("prepare");

    std::string ignored;
    if (!exec(db, "BEGIN IMMEDIATE", ignored)) return fail("begin");
    // Source ids, looked up inside the transaction: another writer may have added them.
    std::vector<std::int64_t> sourceIds;
    for (const std::string& name : sources()) {
        sqlite3_reset(findSource_);
        sqlite3_bind_text(findSource_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        int rc = sqlite3_step(findSource_);
        if (rc == SQLITE_ROW) {
            sourceIds.push_back(sqlite3_column_int64(findSource_, 0));
            continue;
        }
        if (rc != SQLITE_DONE) return fail("source");
        sqlite3_reset(insertSource_);
        sqlite3_bind_text(insertSource_, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        if (sqlite3_step(insertSource_) != SQLITE_DONE) return fail("source");
        sourceIds.push_back(sqlite3_last_insert_rowid(db));
    }
    sqlite3_reset(findSource_);

    // The archived frames that may be the same transmissions as the piece's,
    // by digest: those within the window of the piece's times, read in one
    // pass over the time index (for a new day, none), and those without a
    // time when the piece has such frames. A lookup per frame in an index
    // of digests cost more than the inserts, and the index itself a fifth
    // of the file.
    struct Known {
        std::int64_t id, source;
        std::optional<std::int64_t> timeMs;
    };
    KnownFrames<Known> known(piece().size() * 2);
    std::optional<std::int64_t> first, last;
    bool anyTimeless = false;
    for (const Pending& p : piece()) {
        if (!p.timeMs) {
            anyTimeless = true;
            continue;
        }
        first = std::min(first.value_or(*p.timeMs), *p.timeMs);
        last = std::max(last.value_or(*p.timeMs), *p.timeMs);
    }
    const auto gather = [&](sqlite3_stmt* st, bool timed) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Known k{sqlite3_column_int64(st, 1), sqlite3_column_int64(st, 2), std::nullopt};
            if (timed) k.timeMs = sqlite3_column_int64(st, 3);
            known.remember(sqlite3_column_int64(st, 0), k);
        }
        sqlite3_reset(st);
        return rc == SQLITE_DONE;
    };
    if (first) {
        sqlite3_bind_int64(nearby_, 1, *first - kSameTransmissionMs);
        sqlite3_bind_int64(nearby_, 2, *last + kSameTransmissionMs);
        if (!gather(nearby_, true)) return fail("find");
    }
    if (anyTimeless && !gather(timeless_, false)) return fail("find");
    // Whether the archived frame id holds these bytes (digests may collide).
    const auto sameBytes = [&](std::int64_t id, const std::uint8_t* bytes, std::size_t size) {
        sqlite3_reset(bytesOf_);
        sqlite3_bind_int64(bytesOf_, 1, id);
        if (sqlite3_step(bytesOf_) != SQLITE_ROW) return false;
        const auto n = static_cast<std::size_t>(sqlite3_column_bytes(bytesOf_, 0));
        const void* b = sqlite3_column_blob(bytesOf_, 0);
        return n == size && (n == 0 || std::memcmp(b, bytes, n) == 0);
    };

    std::map<std::pair<int, std::int64_t>, std::int64_t> dayCounts;  // frames added per type and day
    ValueMinutes minutes;
    auto timeless = timelessSeen_;  // taken over only when the piece is written
    for (const Pending& p : piece()) {
        const std::uint8_t* bytes = bytesOf(p);
        const std::int64_t digest = frameDigest({bytes, p.bytesSize});
        const std::int64_t source = sourceIds[p.sourceIndex];
        const Known* match = nullptr;
        if (p.timeMs) {
            // The earliest archived frame of these bytes within the window.
            known.forEachNear(digest, *p.timeMs, [&](const Known& k) {
                if ((!match || k.id < match->id) && sameBytes(k.id, bytes, p.bytesSize)) match = &k;
            });
        } else {
            std::int64_t& seen = timeless[digest];
            match = known.timelessMatch(digest, seen, [&](const Known& k) { return sameBytes(k.id, bytes, p.bytesSize); });
            ++seen;
        }
        if (match) {
            if (!p.sourceOnly) ++there;
            if (match->source != source) {
                sqlite3_reset(addSource_);
                sqlite3_bind_int64(addSource_, 1, match->id);
                sqlite3_bind_int64(addSource_, 2, source);
                if (sqlite3_step(addSource_) != SQLITE_DONE) return fail("source");
            }
            continue;
        }
        if (p.sourceOnly) continue;
        sqlite3_stmt* ins = insert_;
        sqlite3_reset(ins);
        if (p.timeMs) sqlite3_bind_int64(ins, 1, *p.timeMs);
        else sqlite3_bind_null(ins, 1);
        if (p.hasTimeText) sqlite3_bind_text(ins, 2, timeTextOf(p).data(), static_cast<int>(p.timeTextSize), SQLITE_STATIC);
        else sqlite3_bind_null(ins, 2);
        sqlite3_bind_int(ins, 3, p.type);
        sqlite3_bind_int64(ins, 4, digest);
        sqlite3_bind_int64(ins, 5, source);
        sqlite3_bind_blob(ins, 6, bytes, static_cast<int>(p.bytesSize), SQLITE_STATIC);
        if (p.tailSize > 0) sqlite3_bind_blob(ins, 7, bytes + p.bytesSize, static_cast<int>(p.tailSize), SQLITE_STATIC);
        else sqlite3_bind_null(ins, 7);
        if (sqlite3_step(ins) != SQLITE_DONE) return fail("insert");
        known.remember(digest, {sqlite3_last_insert_rowid(db), source, p.timeMs});
        if (p.timeMs) {
            ++dayCounts[{p.type, dayOf(*p.timeMs)}];
            minutes.add(p.type, *p.timeMs, {bytes, p.bytesSize}, {bytes + p.bytesSize, p.tailSize});
        }
        ++added;
    }
    if (std::string ignoredWhy; !minutes.write(db, ignoredWhy)) return fail("insert");
    for (const auto& [typeAndDay, frames] : dayCounts) {
        sqlite3_reset(addDay_);
        sqlite3_bind_int(addDay_, 1, typeAndDay.first);
        sqlite3_bind_int64(addDay_, 2, typeAndDay.second);
        sqlite3_bind_int64(addDay_, 3, frames);
        if (sqlite3_step(addDay_) != SQLITE_DONE) return fail("insert");
    }
    sqlite3_reset(addDay_);
    sqlite3_reset(bytesOf_);
    sqlite3_reset(insert_);
    sqlite3_reset(addSource_);
    if (!exec(db, "COMMIT", ignored)) return fail("commit");
    timelessSeen_ = std::move(timeless);
    return true;
}

}  // namespace orvek::archive
