/*
 * Keeps the frame archive in a PostgreSQL database through libpq. PostgresArchive::open connects,
 * then checks, creates or migrates the schema under an advisory lock, and returns a PgArchive that
 * owns the connection. The PgArchive readers run parameterised queries with binary results and
 * stream the large ones a row at a time through stream. Result wraps each PGresult so that it is
 * freed on every path. Writes go through PgArchiveWriter::writePiece, one transaction per piece:
 * it locks the minutes it touches, resolves source and station ids, matches frames against
 * archived ones by digest and bytes, and COPYs the new rows before committing.
 */
#include "archive/postgres_archive.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "archive/known_frames.h"
#include "archive/value_minutes.h"
#include "core/catalogue.h"
#include "core/field_readers.h"
#include "input/hex_digits.h"

namespace orvek::archive {

namespace {

// Advisory lock classes of this program ("ORVK" and the one after): the
// minutes of time a writer works on, and the one lock of the frames
// without a time and of making the tables.
constexpr int kMinuteLockClass = 0x4F52564B;
// The second key under this class picks the lock: kTimelessLock is taken per transaction by
// writePiece, and kSchemaLock is taken per session by open around making or migrating the tables.
constexpr int kOtherLockClass = 0x4F52564C;
constexpr int kTimelessLock = 1;
constexpr int kSchemaLock = 2;

// The tables of schema version 1. Names and time texts are kept as the
// bytes they were (a file name need not be UTF-8). Foreign keys are left out as SQLite
// leaves them unchecked: the program writes the ids itself, and a check per
// row would cost a good part of an import.
const char* const kCreateSchema = R"sql(
CREATE TABLE orvek_archive(version integer NOT NULL);
CREATE TABLE source(id bigserial PRIMARY KEY, name bytea NOT NULL UNIQUE);
CREATE TABLE station(id bigserial PRIMARY KEY, name bytea NOT NULL UNIQUE);
CREATE SEQUENCE frame_id;
CREATE TABLE frame(
  id bigint PRIMARY KEY,
  time_ms bigint,
  time_text bytea,
  type smallint NOT NULL,
  digest bigint NOT NULL,
  source bigint NOT NULL,
  station bigint NOT NULL,
  arrived_ms bigint NOT NULL,
  bytes bytea NOT NULL,
  tail bytea);
CREATE INDEX frame_type_time ON frame(type, time_ms NULLS FIRST);
CREATE INDEX frame_time ON frame(time_ms NULLS FIRST);
CREATE TABLE delivery(
  frame bigint NOT NULL,
  source bigint NOT NULL,
  station bigint NOT NULL,
  arrived_ms bigint NOT NULL,
  PRIMARY KEY(frame, station, source));
CREATE TABLE frame_day(type smallint NOT NULL, day bigint NOT NULL, frames bigint NOT NULL);
CREATE INDEX frame_day_day ON frame_day(day);
CREATE TABLE value_minute(
  type smallint NOT NULL,
  minute bigint NOT NULL,
  records bigint NOT NULL,
  least bytea NOT NULL,
  greatest bytea NOT NULL);
CREATE INDEX value_minute_type_minute ON value_minute(type, minute);
)sql";

// Each step brings a database of schema version n to n + 1 (none yet).
const char* const* const kMigrations = nullptr;

// Run by open only when the role named by kStationRole exists, right after the schema is made or
// checked, in the same transaction. It grants reading and adding rows only, with no UPDATE or
// DELETE. USAGE on the sequences is needed both for the bigserial defaults and for
// nextval('frame_id') in writePiece.
const char* const kGrantStation =
    "GRANT SELECT ON orvek_archive TO orvek_station;"
    "GRANT SELECT, INSERT ON source, station, frame, delivery, frame_day, value_minute TO orvek_station;"
    "GRANT USAGE ON SEQUENCE source_id_seq, station_id_seq, frame_id TO orvek_station;";

// Owns one PGresult and clears it when destroyed. Declaring the move constructor deletes the
// implicit copies, so a result is never cleared twice. Move assignment swaps, so the result held
// before is cleared when the moved-from temporary dies.
struct Result {
    PGresult* r = nullptr;
    Result() = default;
    explicit Result(PGresult* result) : r(result) {}
    Result(Result&& o) noexcept : r(std::exchange(o.r, nullptr)) {}
    Result& operator=(Result&& o) noexcept {
        std::swap(r, o.r);
        return *this;
    }
    ~Result() { PQclear(r); }
    // PGRES_COPY_IN counts as success, so a COPY that has just been started is not taken for an
    // error.
    bool ok() const {
        const ExecStatusType s = PQresultStatus(r);
        return r && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK || s == PGRES_COPY_IN);
    }
    int rows() const { return PQntuples(r); }
    bool null(int row, int col) const { return PQgetisnull(r, row, col) != 0; }
    // Binary results: integers as big-endian int8 (the queries cast them).
    std::int64_t int64(int row, int col) const {
        const auto* p = reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col));
        std::uint64_t v = 0;
        // Assembles the eight bytes most significant first. For example, seven zero bytes followed
        // by 0x2C give 44. The column must be a non-NULL int8; nullable columns go through maybe.
        for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
        return static_cast<std::int64_t>(v);
    }
    // For nullable bigint columns, such as time_ms or an aggregate over no rows.
    std::optional<std::int64_t> maybe(int row, int col) const {
        if (null(row, col)) return std::nullopt;
        return int64(row, col);
    }
    // A view into the result's own memory, valid only while this Result lives; writePiece keeps
    // nearby and timelessRows alive for that reason. NULL gives an empty span, so an empty value
    // and NULL look alike here.
    std::span<const std::uint8_t> bytes(int row, int col) const {
        if (null(row, col)) return {};
        return {reinterpret_cast<const std::uint8_t*>(PQgetvalue(r, row, col)),
                static_cast<std::size_t>(PQgetlength(r, row, col))};
    }
    // On NULL, libpq hands back an empty string, so the view is empty.
    std::string_view text(int row, int col) const {
        return {PQgetvalue(r, row, col), static_cast<std::size_t>(PQgetlength(r, row, col))};
    }
};

using Params = std::vector<std::optional<std::string>>;

// Parameters go as text (null formats and lengths), and a nullopt becomes SQL NULL. The final 1
// asks for binary results, which is why the queries cast integer columns to bigint for int64. The
// c_str pointers stay valid because params outlives the call.
Result run(PGconn* conn, const char* sql, const Params& params = {}) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 1));
}

// Several statements, no parameters, no rows.
bool script(PGconn* conn, const char* sql, Result& result) {
    // PQexec, unlike PQexecParams, accepts several statements in one string, as kCreateSchema
    // needs; only the last statement's result is kept.
    result = Result(PQexec(conn, sql));
    return result.ok();
}

std::string number(std::int64_t v) { return std::to_string(v); }

// A text array literal of integers.
template <class Range>
std::string intArray(const Range& values) {
    // Gives {3,-1,7} for 3, -1 and 7, and {} for nothing. It is sent as text and cast to int[] or
    // bigint[] by the query.
    std::string s = "{";
    for (const auto v : values) {
        if (s.size() > 1) s += ',';
        s += std::to_string(v);
    }
    s += '}';
    return s;
}

// A bytea array literal, each value in hex.
std::string byteaArray(const std::vector<std::string>& values) {
    // The bytes "A\n" become {"\\x410a"}. The array parser then unescapes this to \x410a for bytea
    // input, so any byte, quote or comma in a name is carried through. An empty list gives {}.
    std::string s = "{";
    for (const std::string& v : values) {
        if (s.size() > 1) s += ',';
        s += "\"\\\\x";
        appendLowerHex(s, v.data(), v.size());
        s += '"';
    }
    s += '}';
    return s;
}

// Bytes in COPY's text format.
void appendCopyBytes(std::string& out, const std::uint8_t* p, std::size_t n) {
    // COPY's text format treats a backslash as an escape, so the doubled one reaches bytea input
    // as \x followed by the hex digits.
    out += "\\\\x";
    appendLowerHex(out, p, n);
}

std::string newerText(std::int64_t version) {
    return "was written by a newer version of this program (archive version " + std::to_string(version) +
           ", this program knows up to " + std::to_string(kDatabaseSchemaVersion) + ")";
}

// SQLSTATEs that failureOf reports as Connection: class 08 connection errors, admin or crash
// shutdown, cannot connect now, too many connections, serialization failure and deadlock detected.
bool isConnectionState(std::string_view state) {
    return state.starts_with("08") || state == "57P01" || state == "57P02" || state == "57P03" || state == "53300" ||
           state == "40001" || state == "40P01";
}

// One line of what libpq or the server said, without the password.
std::string cleanMessage(std::string text, const std::string& password) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Trailing newlines and spaces are trimmed first, so libpq's final newline does not become a
    // trailing space once inner newlines are turned into spaces.
    for (char& c : text)
        if (c == '\n') c = ' ';
    // Masks every occurrence, searching again after each replacement. The empty check matters:
    // find of an empty string matches at once and would loop forever.
    if (!password.empty())
        for (std::size_t at; (at = text.find(password)) != std::string::npos;) text.replace(at, password.size(), "***");
    return text;
}

class PgArchive;

// Made by PgArchive::makeWriter and sharing its connection. The id maps are refilled every piece,
// while timelessSeen_ advances only when a piece commits.
class PgArchiveWriter final : public ArchiveWriter {
public:
    explicit PgArchiveWriter(PgArchive& archive);

private:
    // On success, added holds the number of new frames and there has grown by the frames already
    // archived. On failure, why and failure tell what happened, and the transaction has been
    // rolled back when the connection still stands.
    bool writePiece(std::int64_t& added, std::int64_t& there, std::string& why, Failure& failure) override;

    PgArchive& pg_;
    // Frames without a time matched so far by their digest: the n-th such
    // frame of a digest is the same as the n-th archived one.
    std::unordered_map<std::int64_t, std::int64_t> timelessSeen_;
    // Name to id for the current piece only: ids() clears and refills them each time.
    std::map<std::string, std::int64_t> stationIds_;
    std::map<std::string, std::int64_t> sourceIds_;
};

// Owns the libpq connection, closed in the destructor, and the password used to scrub messages.
// All readers and every writer made from it use this one connection.
class PgArchive final : public Archive {
public:
    PgArchive(std::string location, bool readOnly, PGconn* conn, std::string password)
        : Archive(std::move(location), readOnly), conn_(conn), password_(std::move(password)) {}
    ~PgArchive() override { PQfinish(conn_); }

    PGconn* conn() const { return conn_; }
    // Prefers the result's primary message, and falls back to the connection's last error when
    // there is no result or no such field.
    std::string message(const Result& r) const {
        const char* primary = r.r ? PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        return cleanMessage(primary ? primary : PQerrorMessage(conn_), password_);
    }
    // A broken connection is always Connection. Without a SQLSTATE, a missing result counts as
    // Connection, while a result that has none is Final.
    ArchiveFailure failureOf(const Result& r) const {
        if (PQstatus(conn_) != CONNECTION_OK) return ArchiveFailure::Connection;
        const char* state = r.r ? PQresultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
        if (!state) return r.r ? ArchiveFailure::Final : ArchiveFailure::Connection;
        return isConnectionState(state) ? ArchiveFailure::Connection : ArchiveFailure::Final;
    }
    std::string readError(const Result& r) const { return location() + " could not be read: " + message(r); }

    // Streams the rows of a query one at a time; f answers false to skip the rest.
    bool stream(const std::string& sql, const Params& params, const std::function<bool(const Result&)>& f,
                std::string& error) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
        // Single-row mode must be chosen right after sending and before the first PQgetResult. On
        // failure, the pending results are drained so that the connection is free for the next
        // query.
        if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 1) ||
            !PQsetSingleRowMode(conn_)) {
            error = readError(Result());
            while (PGresult* r = PQgetResult(conn_)) PQclear(r);
            return false;
        }
        bool going = true, ok = true;
        // Every result is read to the end, even after f answers false or an error has been seen,
        // because libpq needs the query finished before the connection takes another. Rows after a
        // false answer are only dropped. Only the first error is kept.
        while (PGresult* raw = PQgetResult(conn_)) {
            Result r(raw);
            const ExecStatusType s = PQresultStatus(raw);
            // Each single-tuple result holds one row, which is why every callback reads row 0.
            if (s == PGRES_SINGLE_TUPLE) {
                if (going) going = f(r);
            } else if (s != PGRES_TUPLES_OK && ok) {
                ok = false;
                error = readError(r);
            }
        }
        return ok;
    }

    // Frames come ordered by time with the timeless ones first, and by id within a time, so frames
    // of the same time keep the order of their ids.
    bool forEachFrame(const TimeRange& range, std::optional<FrameType> type,
                      const std::function<bool(const ArchivedFrame&)>& f, std::string& error) override {
        std::string sql = "SELECT id, time_ms, time_text, type::bigint, bytes, tail FROM frame WHERE ";
        Params params;
        if (type) {
            params.push_back(number(typeNumber(*type)));
            sql += "type = $1 AND ";
        }
        // When the range includes frames without a time, no time condition is added at all, so
        // every frame (of the type, if given) is streamed; a BETWEEN would leave the NULL times
        // out.
        if (range.includesTimeless()) {
            sql += "true";
        } else {
            // A missing end becomes the extreme of int64, so an open range is an ordinary BETWEEN.
            // The placeholders are numbered after the optional type: $2 and $3 when a type is
            // given, $1 and $2 otherwise.
            params.push_back(number(range.fromMs.value_or(INT64_MIN)));
            params.push_back(number(range.toMs.value_or(INT64_MAX)));
            sql += "time_ms BETWEEN $" + std::to_string(params.size() - 1) + " AND $" + std::to_string(params.size());
        }
        sql += " ORDER BY time_ms NULLS FIRST, id";
        // frame and text are reused for every row. frame.bytes and frame.tail point into the row's
        // result, which is freed once f returns, so f must copy what it keeps.
        ArchivedFrame frame;
        std::string text;
        return stream(sql, params, [&](const Result& r) {
            frame.id = r.int64(0, 0);
            frame.timeMs = r.maybe(0, 1);
            assignTimeText(text, r.null(0, 2) ? std::nullopt : std::optional<std::string_view>(r.text(0, 2)), frame.timeMs);
            frame.timeText = text;
            frame.type = static_cast<int>(r.int64(0, 3));
            frame.bytes = r.bytes(0, 4);
            frame.tail = r.bytes(0, 5);
            return f(frame);
        }, error);
    }

    // Frames without a time never reach f, since BETWEEN drops NULL time_ms.
    bool forEachValue(const TimeRange& range, SlotIndex slot, const std::function<void(std::int64_t timeMs, double value)>& f,
                      std::string& error) override {
        SlotValueReader reader(slot);
        // An unusable slot fails here, with error set by the reader, before any query is sent.
        if (!reader.valid(error)) return false;
        return stream("SELECT time_ms, bytes, tail FROM frame WHERE type = $1 AND time_ms BETWEEN $2 AND $3 "
                      "ORDER BY time_ms, id",
                      {number(typeNumber(reader.type())), number(range.fromMs.value_or(INT64_MIN)),
                       number(range.toMs.value_or(INT64_MAX))},
                      [&](const Result& r) {
                          f(r.int64(0, 0), reader.value(r.bytes(0, 1), r.bytes(0, 2)));
                          return true;
                      },
                      error);
    }

    bool countFrames(const TimeRange& range, std::array<std::int64_t, kTypeCount + 1>& counts, std::string& error) override {
        counts.fill(0);
        const auto add = [&](const Result& r) {
            if (!r.ok()) {
                error = readError(r);
                return false;
            }
            for (int i = 0; i < r.rows(); ++i) {
                const std::int64_t t = r.int64(i, 0);
                // Types outside 0..kTypeCount are skipped rather than written past the array.
                if (t >= 0 && t <= kTypeCount) counts[static_cast<std::size_t>(t)] += r.int64(i, 1);
            }
            return true;
        };
        const auto part = [&](std::int64_t from, std::int64_t to) {
            return add(run(conn_, "SELECT type::bigint, count(*) FROM frame WHERE time_ms BETWEEN $1 AND $2 GROUP BY type",
                           {number(from), number(to)}));
        };
        // Timeless frames are counted directly, since frame_day only ever holds frames with a
        // time.
        if (range.includesTimeless() &&
            !add(run(conn_, "SELECT type::bigint, count(*) FROM frame WHERE time_ms IS NULL GROUP BY type")))
            return false;
        // The whole UTC days of the range from the day counts, the parts of a
        // day at its ends from the time index.
        const std::int64_t lo = range.fromMs.value_or(INT64_MIN);
        const std::int64_t hi = range.toMs.value_or(INT64_MAX);
        // Day d spans d*kDayMs to (d+1)*kDayMs - 1, as the parts below use it. firstDay is the
        // first day that starts at or after fromMs, and lastDay is the last day that ends at or
        // before toMs. For example, fromMs = 5*kDayMs gives firstDay 5, while fromMs = 5*kDayMs +
        // 1 gives 6.
        const std::int64_t firstDay = range.fromMs ? dayOf(*range.fromMs - 1) + 1 : INT64_MIN;
        const std::int64_t lastDay = range.toMs ? dayOf(*range.toMs + 1) - 1 : INT64_MAX;
        // No whole day fits, because the range lies within one day or spans only part of two, so
        // the time index counts all of it.
        if (firstDay > lastDay) return part(lo, hi);
        if (!add(run(conn_, "SELECT type::bigint, sum(frames)::bigint FROM frame_day WHERE day BETWEEN $1 AND $2 GROUP BY type",
                     {number(firstDay), number(lastDay)})))
            return false;
        // The head from lo up to the start of firstDay, needed only when the range does not begin
        // exactly where a day begins.
        if (range.fromMs && firstDay * kDayMs > lo && !part(lo, firstDay * kDayMs - 1)) return false;
        // The tail from the end of lastDay up to hi, needed only when the range does not end
        // exactly where a day ends.
        if (range.toMs && (lastDay + 1) * kDayMs <= hi && !part((lastDay + 1) * kDayMs, hi)) return false;
        return true;
    }

    // With times 100, 160, 230 and 300 and a gap of 100, the steps visit 300, 230, 160 and 100,
    // then find nothing in [0, 100) and add a NULL row, giving 100..300. With times 100 and 400,
    // only 400 is visited, giving 400..400.
    std::optional<TimeRange> lastPass(std::int64_t gapMs, std::string& error) override {
        // Back from the newest frame a gap's length at a time along the time
        // index, in one statement: one round trip, a probe per step.
        const Result r = run(conn_,
                             "WITH RECURSIVE pass(t) AS (SELECT max(time_ms) FROM frame UNION ALL "
                             "SELECT (SELECT min(time_ms) FROM frame WHERE time_ms >= pass.t - $1::bigint AND time_ms < pass.t) "
                             "FROM pass WHERE pass.t IS NOT NULL) SELECT min(t), max(t) FROM pass",
                             {number(gapMs)});
        if (!r.ok() || r.rows() != 1) {
            error = readError(r);
            return std::nullopt;
        }
        // No frame has a time, so max(time_ms) was NULL and the recursion never ran. The answer is
        // nullopt with error left untouched, which the caller tells apart from a failure only by
        // error.
        if (r.null(0, 1)) return std::nullopt;
        return TimeRange{r.int64(0, 0), r.int64(0, 1)};
    }

    bool timeBounds(FrameType type, const TimeRange& range, std::optional<std::int64_t>& firstMs,
                    std::optional<std::int64_t>& lastMs, std::string& error) override {
        // Frames without a time are never taken into the bounds, since BETWEEN drops NULL.
        const Result r = run(conn_, "SELECT min(time_ms), max(time_ms) FROM frame WHERE type = $1 AND time_ms BETWEEN $2 AND $3",
                             {number(typeNumber(type)), number(range.fromMs.value_or(INT64_MIN)),
                              number(range.toMs.value_or(INT64_MAX))});
        if (!r.ok() || r.rows() != 1) {
            error = readError(r);
            return false;
        }
        // Both become nullopt when no frame of the type falls in the range.
        firstMs = r.maybe(0, 0);
        lastMs = r.maybe(0, 1);
        return true;
    }

    bool forEachMinuteRow(FrameType type, std::int64_t fromMinute, std::int64_t toMinute,
                          const std::function<void(const MinuteRow&)>& f, std::string& error) override {
        // The query has no ORDER BY, so rows come in no set order. The byte views are valid only
        // while f runs.
        return stream("SELECT minute, records, least, greatest FROM value_minute WHERE type = $1 AND minute BETWEEN $2 AND $3",
                      {number(typeNumber(type)), number(fromMinute), number(toMinute)},
                      [&](const Result& r) {
                          f(MinuteRow{r.int64(0, 0), r.int64(0, 1), r.bytes(0, 2), r.bytes(0, 3)});
                          return true;
                      },
                      error);
    }

    bool forEachFrameSources(const TimeRange& range,
                             const std::function<void(std::int64_t id, const std::vector<std::string>& sources)>& f,
                             std::string& error) override {
        // The subquery joins, in name order and separated by a newline byte, the names of the
        // other sources that delivered the frame, leaving out the frame's own source. It is NULL
        // when there are none.
        std::string sql =
            "SELECT f.id, s.name, (SELECT string_agg(t.name, '\\x0a'::bytea ORDER BY t.name) FROM source t "
            "WHERE t.id <> f.source AND t.id IN (SELECT d.source FROM delivery d WHERE d.frame = f.id)) "
            "FROM frame f JOIN source s ON s.id = f.source WHERE ";
        Params params;
        if (range.includesTimeless()) {
            sql += "true";
        } else {
            params = {number(range.fromMs.value_or(INT64_MIN)), number(range.toMs.value_or(INT64_MAX))};
            sql += "f.time_ms BETWEEN $1 AND $2";
        }
        sql += " ORDER BY f.time_ms NULLS FIRST, f.id";
        std::vector<std::string> names;
        return stream(sql, params, [&](const Result& r) {
            names.clear();
            // The frame's own source comes first, followed by the rest split at the newlines that
            // string_agg put between them.
            names.emplace_back(r.text(0, 1));
            if (!r.null(0, 2)) {
                std::string_view rest = r.text(0, 2);
                for (std::size_t at; (at = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(at + 1))
                    names.emplace_back(rest.substr(0, at));
                names.emplace_back(rest);
            }
            f(r.int64(0, 0), names);
            return true;
        }, error);
    }

    std::unique_ptr<ArchiveWriter> makeWriter() override { return std::make_unique<PgArchiveWriter>(*this); }

    // Connects again after the connection was lost; false when it cannot.
    bool reconnect() {
        // PQreset closes the connection and opens it again with the same parameters. Any open
        // transaction and any session locks are gone afterwards.
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        return PQstatus(conn_) == CONNECTION_OK;
    }

private:
    PGconn* conn_;
    std::string password_;
};

PgArchiveWriter::PgArchiveWriter(PgArchive& archive) : ArchiveWriter(archive), pg_(archive) {}

bool PgArchiveWriter::writePiece(std::int64_t& added, std::int64_t& there, std::string& why, Failure& failure) {
    PGconn* conn = pg_.conn();
    // Rolls back only while connected; on a lost connection, the server has already ended the
    // transaction.
    const auto fail = [&](const char* what, const Result& r) {
        why = archive_.location() + " could not be written (" + what + "): " + pg_.message(r);
        failure = pg_.failureOf(r);
        if (PQstatus(conn) == CONNECTION_OK) Result(PQexec(conn, "ROLLBACK"));
        return false;
    };
    // The previous piece may have lost the connection, so each piece first makes sure it is back.
    if (!pg_.reconnect()) return fail("connect", Result());
    Result r;
    if (!script(conn, "BEGIN", r)) return fail("begin", r);

    // The minutes of time of the piece's frames and the next ones, locked
    // in increasing order: a writer with frames within the window of these
    // holds one of the same locks, so one of the two waits for the other.
    std::vector<std::int64_t> minutes;
    bool anyTimeless = false;
    std::optional<std::int64_t> first, last;
    for (const Pending& p : piece()) {
        if (!p.timeMs) {
            anyTimeless = true;
            continue;
        }
        // Floor division, so negative times fall in the right bucket as well. With
        // kSameTransmissionMs = K, time K + 5 gives 1, -1 gives -1, -K gives -1, and -K - 1 gives
        // -2. Frames at most K apart fall in the same or adjacent buckets, so locking m and m + 1
        // makes any two such writers share a key.
        const std::int64_t m = *p.timeMs >= 0 ? *p.timeMs / kSameTransmissionMs : -((-*p.timeMs - 1) / kSameTransmissionMs) - 1;
        minutes.push_back(m);
        minutes.push_back(m + 1);
        first = std::min(first.value_or(*p.timeMs), *p.timeMs);
        last = std::max(last.value_or(*p.timeMs), *p.timeMs);
    }
    std::sort(minutes.begin(), minutes.end());
    // Duplicates are dropped, since two frames of one minute need the lock only once.
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    // The lock keys are 32 bits: minutes since 1970 fit until the year 6000.
    for (std::int64_t& m : minutes) m = static_cast<std::int32_t>(m);
    if (!minutes.empty()) {
        // These are transaction-level locks, released by COMMIT or ROLLBACK, so no path needs an
        // unlock step.
        r = run(conn, "SELECT pg_advisory_xact_lock($2::int, k) FROM unnest($1::int[]) AS k",
                {intArray(minutes), number(kMinuteLockClass)});
        if (!r.ok()) return fail("lock", r);
    }
    if (anyTimeless) {
        // All frames without a time share this one lock, because the time window cannot separate
        // them.
        r = run(conn, "SELECT pg_advisory_xact_lock($1::int, $2::int)", {number(kOtherLockClass), number(kTimelessLock)});
        if (!r.ok()) return fail("lock", r);
    }

    // Source and station ids (added by another writer, or by this one in a
    // piece that did not commit: looked up again each piece).
    const auto ids = [&](const char* table, const std::vector<std::string>& names,
                         std::map<std::string, std::int64_t>& into) -> bool {
        // ON CONFLICT DO NOTHING lets two writers add the same name at once, and the SELECT then
        // finds the name whichever of them added it. An empty list inserts and finds nothing and
        // still succeeds. A short answer means some name was not found, and the caller fails the
        // piece.
        std::vector<std::string> wanted(names);
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        const std::string list = byteaArray(wanted);
        r = run(conn, (std::string("INSERT INTO ") + table + "(name) SELECT unnest($1::bytea[]) ON CONFLICT DO NOTHING").c_str(),
                {list});
        if (!r.ok()) return false;
        r = run(conn, (std::string("SELECT id, name FROM ") + table + " WHERE name = ANY($1::bytea[])").c_str(), {list});
        if (!r.ok()) return false;
        into.clear();
        // Binary results give the bytea's raw bytes, so the keys compare equal to the names as the
        // piece holds them.
        for (int i = 0; i < r.rows(); ++i) into[std::string(r.text(i, 1))] = r.int64(i, 0);
        return into.size() == wanted.size();
    };
    if (!ids("source", sources(), sourceIds_)) return fail("source", r);
    if (!ids("station", stations(), stationIds_)) return fail("station", r);
    std::vector<std::int64_t> sourceId, stationId;
    // The ids line up with the indexes into sources() and stations() that each Pending carries as
    // sourceIndex and stationIndex.
    for (const std::string& s : sources()) sourceId.push_back(sourceIds_[s]);
    for (const std::string& s : stations()) stationId.push_back(stationIds_[s]);

    // The archived frames of the piece's digests within the window of its
    // times, and those without a time, with their bytes (digests may
    // collide). Frames the piece adds are remembered the same way under
    // ids below zero until their ids are drawn.
    struct Known {
        std::int64_t id, source, station;
        std::optional<std::int64_t> timeMs;
        std::span<const std::uint8_t> bytes;
    };
    KnownFrames<Known> known(piece().size() * 2);
    std::vector<std::int64_t> digests;
    digests.reserve(piece().size());
    for (const Pending& p : piece()) digests.push_back(frameDigest({bytesOf(p), p.bytesSize}));
    std::vector<std::int64_t> wanted(digests);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    const std::string digestList = intArray(wanted);
    // Declared here because the Known entries taken from them point into their bytes; both stay
    // alive until the piece is done.
    Result nearby, timelessRows;
    if (first) {
        // The window reaches kSameTransmissionMs beyond the piece's earliest and latest times, so
        // archived frames just outside the piece are still candidates.
        nearby = run(conn, "SELECT digest, id, source, station, time_ms, bytes FROM frame WHERE time_ms BETWEEN $1 AND $2 AND "
                           "digest = ANY($3::bigint[]) ORDER BY id",
                     {number(*first - kSameTransmissionMs), number(*last + kSameTransmissionMs), digestList});
        if (!nearby.ok()) return fail("find", nearby);
        // Remembered in increasing id order, in which timelessMatch counts the n-th timeless frame
        // of a digest.
        for (int i = 0; i < nearby.rows(); ++i)
            known.remember(nearby.int64(i, 0), {nearby.int64(i, 1), nearby.int64(i, 2), nearby.int64(i, 3),
                                                nearby.int64(i, 4), nearby.bytes(i, 5)});
    }
    if (anyTimeless) {
        timelessRows = run(conn, "SELECT digest, id, source, station, bytes FROM frame WHERE time_ms IS NULL AND "
                                 "digest = ANY($1::bigint[]) ORDER BY id",
                           {digestList});
        if (!timelessRows.ok()) return fail("find", timelessRows);
        for (int i = 0; i < timelessRows.rows(); ++i)
            known.remember(timelessRows.int64(i, 0),
                           {timelessRows.int64(i, 1), timelessRows.int64(i, 2), timelessRows.int64(i, 3), std::nullopt,
                            timelessRows.bytes(i, 4)});
    }
    // Equal digests alone do not prove a frame is the same, so the bytes themselves are compared.
    // memcmp is skipped for size 0, where the data pointer may be null.
    const auto same = [](const Known& k, const std::uint8_t* bytes, std::size_t size) {
        return k.bytes.size() == size && (size == 0 || std::memcmp(k.bytes.data(), bytes, size) == 0);
    };

    // Which frames are new and which are already there.
    struct Delivery {
        std::int64_t frame, source, station, arrivedMs;
    };
    std::vector<Delivery> deliveries;
    std::vector<std::size_t> fresh;  // pending index of each new frame
    auto timeless = timelessSeen_;   // taken over only when the piece is written
    const auto& frames = piece();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Pending& p = frames[i];
        const std::uint8_t* bytes = bytesOf(p);
        const std::int64_t digest = digests[i];
        const Known* match = nullptr;
        if (p.timeMs) {
            known.forEachNear(digest, *p.timeMs, [&](const Known& c) {
                // Ids below zero are the piece's own, later than any archived one.
                const bool earlier = !match || (c.id >= 0 && (match->id < 0 || c.id < match->id)) ||
                                     (c.id < 0 && match->id < 0 && c.id > match->id);
                if (earlier && same(c, bytes, p.bytesSize)) match = &c;
            });
        } else {
            // The n-th timeless frame of a digest in this writer is tried against the n-th
            // archived one. seen advances whether or not it matched.
            std::int64_t& seen = timeless[digest];
            match = known.timelessMatch(digest, seen, [&](const Known& c) { return same(c, bytes, p.bytesSize); });
            ++seen;
        }
        const std::int64_t source = sourceId[p.sourceIndex];
        const std::int64_t station = stationId[p.stationIndex];
        if (match) {
            // A frame marked sourceOnly is never added and not counted in there; it only adds a
            // delivery to a match.
            if (!p.sourceOnly) ++there;
            // The frame's own first delivery is kept with it.
            if (match->source != source || match->station != station)
                deliveries.push_back({match->id, source, station, p.arrivedMs});
            continue;
        }
        if (p.sourceOnly) continue;
        // Provisional ids run -1, -2, …, one per fresh frame in order, so that later copies in the
        // same piece match the frame before its real id is known.
        const std::int64_t provisional = -static_cast<std::int64_t>(fresh.size()) - 1;
        fresh.push_back(i);
        known.remember(digest, {provisional, source, station, p.timeMs, {bytes, p.bytesSize}});
    }

    std::vector<std::int64_t> newIds;
    if (!fresh.empty()) {
        // All ids are drawn in one query. They are sorted so that real ids rise in the piece's
        // order: with three fresh frames, fresh[0] gets the smallest.
        r = run(conn, "SELECT nextval('frame_id') FROM generate_series(1, $1::int)", {number(static_cast<std::int64_t>(fresh.size()))});
        if (!r.ok() || r.rows() != static_cast<int>(fresh.size())) return fail("insert", r);
        for (int i = 0; i < r.rows(); ++i) newIds.push_back(r.int64(i, 0));
        std::sort(newIds.begin(), newIds.end());
    }
    // Provisional -2 maps to newIds[1]; ids of zero and above are already real.
    const auto realId = [&](std::int64_t id) { return id >= 0 ? id : newIds[static_cast<std::size_t>(-id - 1)]; };

    // The new frames, their day counts and minute rows.
    const auto copy = [&](const char* sql, const std::string& data) {
        r = Result(PQexec(conn, sql));
        if (PQresultStatus(r.r) != PGRES_COPY_IN) return false;
        if (PQputCopyData(conn, data.data(), static_cast<int>(data.size())) != 1 || PQputCopyEnd(conn, nullptr) != 1) {
            r = Result(PQgetResult(conn));
            while (PGresult* more = PQgetResult(conn)) PQclear(more);
            return false;
        }
        r = Result(PQgetResult(conn));
        bool ok = r.ok();
        while (PGresult* more = PQgetResult(conn)) PQclear(more);
        return ok;
    };
    std::map<std::pair<int, std::int64_t>, std::int64_t> dayCounts;
    ValueMinutes minuteValues;
    if (!fresh.empty()) {
        std::string data;
        data.reserve(fresh.size() * 360);
        for (std::size_t n = 0; n < fresh.size(); ++n) {
            const Pending& p = frames[fresh[n]];
            const std::uint8_t* bytes = bytesOf(p);
            // One line per frame, with tab-separated columns in the order of the COPY column list
            // and \N for NULL.
            data += std::to_string(newIds[n]);
            data += '\t';
            data += p.timeMs ? std::to_string(*p.timeMs) : "\\N";
            data += '\t';
            if (p.hasTimeText) {
                const std::string_view t = timeTextOf(p);
                appendCopyBytes(data, reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
            } else {
                data += "\\N";
            }
            data += '\t';
            data += std::to_string(p.type);
            data += '\t';
            data += std::to_string(digests[fresh[n]]);
            data += '\t';
            data += std::to_string(sourceId[p.sourceIndex]);
            data += '\t';
            data += std::to_string(stationId[p.stationIndex]);
            data += '\t';
            data += std::to_string(p.arrivedMs);
            data += '\t';
            appendCopyBytes(data, bytes, p.bytesSize);
            data += '\t';
            // An empty tail is stored as NULL, which bytes() reads back as an empty span just like
            // empty bytes.
            if (p.tailSize > 0) appendCopyBytes(data, bytes + p.bytesSize, p.tailSize);
            else data += "\\N";
            data += '\n';
            if (p.timeMs) {
                // Only frames with a time are counted by day or by minute, in step with
                // countFrames, which counts the timeless ones directly.
                ++dayCounts[{p.type, dayOf(*p.timeMs)}];
                minuteValues.add(p.type, *p.timeMs, {bytes, p.bytesSize}, {bytes + p.bytesSize, p.tailSize});
            }
        }
        if (!copy("COPY frame(id, time_ms, time_text, type, digest, source, station, arrived_ms, bytes, tail) FROM STDIN", data))
            return fail("insert", r);
    }
    if (!dayCounts.empty()) {
        std::vector<std::int64_t> types, days, counts;
        for (const auto& [typeAndDay, n] : dayCounts) {
            types.push_back(typeAndDay.first);
            days.push_back(typeAndDay.second);
            counts.push_back(n);
        }
        // Rows are only ever added, never merged: each piece adds its own row per type and day,
        // and countFrames sums them.
        r = run(conn, "INSERT INTO frame_day(type, day, frames) SELECT * FROM unnest($1::smallint[], $2::bigint[], $3::bigint[])",
                {intArray(types), intArray(days), intArray(counts)});
        if (!r.ok()) return fail("insert", r);
    }
    // Appended like frame_day, without merging with the rows already there for the same type and
    // minute; forEachMinuteRow hands every row to its caller.
    if (minuteValues.size() > 0) {
        std::string data;
        for (const auto& [key, m] : minuteValues.gathered()) {
            data += std::to_string(key.first) + '\t' + std::to_string(key.second) + '\t' + std::to_string(m.records) + '\t';
            const std::string least = packValues(m.least), greatest = packValues(m.greatest);
            appendCopyBytes(data, reinterpret_cast<const std::uint8_t*>(least.data()), least.size());
            data += '\t';
            appendCopyBytes(data, reinterpret_cast<const std::uint8_t*>(greatest.data()), greatest.size());
            data += '\n';
        }
        if (!copy("COPY value_minute(type, minute, records, least, greatest) FROM STDIN", data)) return fail("insert", r);
    }
    if (!deliveries.empty()) {
        // Each source and station once a frame: those already recorded (a
        // station importing a file again) are left out. No other writer adds
        // any meanwhile for these frames: it would hold one of the locks.
        std::vector<std::int64_t> archived;
        // Only archived frames can already have deliveries recorded; frames new in this piece have
        // none yet.
        for (const Delivery& d : deliveries)
            if (d.frame >= 0) archived.push_back(d.frame);
        std::sort(archived.begin(), archived.end());
        archived.erase(std::unique(archived.begin(), archived.end()), archived.end());
        std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t>> recorded;
        if (!archived.empty()) {
            r = run(conn, "SELECT frame, source, station FROM delivery WHERE frame = ANY($1::bigint[])", {intArray(archived)});
            if (!r.ok()) return fail("delivery", r);
            for (int i = 0; i < r.rows(); ++i) recorded.emplace(r.int64(i, 0), r.int64(i, 1), r.int64(i, 2));
        }
        std::string data;
        data.reserve(deliveries.size() * 40);
        for (const Delivery& d : deliveries) {
            const std::int64_t frame = realId(d.frame);
            // Inserting into recorded also drops a second delivery with the same frame, source and
            // station within this piece.
            if (!recorded.emplace(frame, d.source, d.station).second) continue;
            data += std::to_string(frame) + '\t' + std::to_string(d.source) + '\t' + std::to_string(d.station) + '\t' +
                    std::to_string(d.arrivedMs) + '\n';
        }
        if (!data.empty() && !copy("COPY delivery(frame, source, station, arrived_ms) FROM STDIN", data))
            return fail("delivery", r);
    }
    // A failed COMMIT goes through fail as well, so added and timelessSeen_ stay as they were.
    if (!script(conn, "COMMIT", r)) return fail("commit", r);
    added = static_cast<std::int64_t>(fresh.size());
    // Advanced only after the commit, so that a failed piece that is written again matches its
    // timeless frames the same way.
    timelessSeen_ = std::move(timeless);
    return true;
}

// The password the URI carries itself, to be kept out of every message.
std::string passwordOf(const std::string& uri) {
    char* why = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &why);
    PQfreemem(why);
    std::string password;
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val) password = o->val;
    PQconninfoFree(options);
    return password;
}

}  // namespace

std::string uriWithoutPassword(const std::string& uri) {
    std::string out = uri;
    const std::size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        const std::size_t end = std::min(out.find_first_of("/?", start), out.size());
        const std::size_t at = out.rfind('@', end == std::string::npos ? out.size() : end);
        // The @ must lie after the scheme, so an @ only in the path or query removes nothing.
        if (at != std::string::npos && at >= start) {
            const std::size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at) out.erase(colon, at - colon);
        }
    }
    const std::size_t query = out.find('?');
    if (query != std::string::npos) {
        std::string kept;
        std::size_t from = query + 1;
        // Using <= lets the last, possibly empty, parameter be seen. Empty parameters, as from a
        // doubled &, are dropped, along with every password= parameter.
        while (from <= out.size()) {
            std::size_t to = out.find('&', from);
            if (to == std::string::npos) to = out.size();
            const std::string_view param(out.data() + from, to - from);
            if (!param.starts_with("password=") && !param.empty()) {
                if (!kept.empty()) kept += '&';
                kept += param;
            }
            from = to + 1;
        }
        out.erase(query);
        if (!kept.empty()) out += '?' + kept;
    }
    return out;
}

std::unique_ptr<Archive> PostgresArchive::open(const std::string& uri, Archive::Mode mode, std::string& error,
                                               ArchiveFailure& failure) {
    const std::string location = uriWithoutPassword(uri);
    const std::string password = passwordOf(uri);
    const auto refuse = [&](const std::string& why, ArchiveFailure kind = ArchiveFailure::Final) {
        error = location + " " + why;
        failure = kind;
        return nullptr;
    };
    {
        // Parsing first rejects a malformed URI with a scrubbed message before any connection is
        // tried. Only whether options came back is used after it is freed.
        char* why = nullptr;
        PQconninfoOption* options = PQconninfoParse(uri.c_str(), &why);
        PQconninfoFree(options);
        if (!options) {
            const std::string text = why ? cleanMessage(why, password) : "out of memory";
            PQfreemem(why);
            return refuse("is not a valid connection URI: " + text);
        }
    }
    // A server that does not answer is given up after this many seconds,
    // unless the URI says otherwise (its parameters come after these).
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {"10", "orvek", uri.c_str(), nullptr};
    // expand_dbname = 1 makes libpq read the URI given as dbname and lay its parameters over the
    // earlier ones.
    PGconn* conn = PQconnectdbParams(keywords, values, 1);
    if (!conn) return refuse("could not be opened: out of memory");
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string text = cleanMessage(PQerrorMessage(conn), password);
        PQfinish(conn);
        // Refusals by the server (password, pg_hba, no such database or
        // role, TLS asked for) are for good; a server starting or stopping,
        // and anything else, is the connection.
        const bool passing = text.find("starting up") != std::string::npos || text.find("shutting down") != std::string::npos ||
                             text.find("too many") != std::string::npos;
        const bool refused = !passing && (text.find("FATAL") != std::string::npos || text.find("SSL") != std::string::npos ||
                                          text.find("password") != std::string::npos);
        return refuse("could not be opened: " + text, refused ? ArchiveFailure::Final : ArchiveFailure::Connection);
    }
    // Notices (an index that exists, ...) are not the user's business.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    // From here, a owns conn: every refuse below returns nullptr, and a's destructor closes the
    // connection.
    std::unique_ptr<PgArchive> a(new PgArchive(location, mode == Archive::Mode::ReadOnly, conn, password));
    const auto failed = [&](const char* what, const Result& r) {
        return refuse(std::string(what) + ": " + a->message(r), a->failureOf(r));
    };

    // v stays nullopt when the version table does not exist. A table with no rows gives 0, which
    // the callers report as damaged.
    const auto version = [&](std::optional<std::int64_t>& v, Result& r) {
        r = run(conn, "SELECT to_regclass('orvek_archive') IS NOT NULL");
        if (!r.ok() || r.rows() != 1) return false;
        v.reset();
        // The boolean comes back in binary as one byte, zero for false.
        if (PQgetvalue(r.r, 0, 0)[0] == 0) return true;
        r = run(conn, "SELECT max(version)::bigint FROM orvek_archive");
        if (!r.ok() || r.rows() != 1) return false;
        v = r.maybe(0, 0).value_or(0);
        return true;
    };
    std::optional<std::int64_t> v;
    Result r;
    if (!version(v, r)) return failed("could not be read", r);
    if (v && *v > kDatabaseSchemaVersion) return refuse(newerText(*v));
    if (v && *v < 1) return refuse("is damaged (its schema version is missing)");
    if (!v && a->readOnly()) return refuse("has no archive yet (no archive tables in the database)");
    if (v && *v < kDatabaseSchemaVersion && a->readOnly())
        return refuse("is an archive of an older version (" + std::to_string(*v) +
                      "): open it once for writing to bring it up to date");
    if (!v || *v < kDatabaseSchemaVersion) {
        // Made or brought up to date by one writer at a time. The lock is
        // taken before the transaction, so that the transaction's look at the
        // catalogue comes after the other writer's commit.
        r = run(conn, "SELECT pg_advisory_lock($1::int, $2::int)", {number(kOtherLockClass), number(kSchemaLock)});
        if (!r.ok()) return failed("could not be prepared", r);
        struct Unlock {
            PGconn* conn;
            ~Unlock() {
                if (PQstatus(conn) == CONNECTION_OK)
                    Result(run(conn, "SELECT pg_advisory_unlock($1::int, $2::int)", {number(kOtherLockClass), number(kSchemaLock)}));
            }
        } unlock{conn};
        if (!script(conn, "BEGIN", r)) return failed("could not be prepared", r);
        // Read again inside the transaction: while this writer waited for the lock, another may
        // have made the tables or brought them up to date.
        bool ok = version(v, r);
        if (ok && v && (*v > kDatabaseSchemaVersion || *v < 1)) {
            Result(PQexec(conn, "ROLLBACK"));
            return refuse(*v < 1 ? "is damaged (its schema version is missing)" : newerText(*v));
        }
        if (ok && !v) {
            ok = script(conn, kCreateSchema, r);
            if (ok) r = run(conn, "INSERT INTO orvek_archive(version) VALUES ($1::int)", {number(kDatabaseSchemaVersion)});
            ok = ok && r.ok();
        } else if (ok) {
            // Each step runs in this same transaction, so a step that fails leaves the version
            // where it was once rolled back.
            for (std::int64_t from = *v; ok && from < kDatabaseSchemaVersion; ++from) {
                ok = kMigrations && script(conn, kMigrations[from - 1], r);
                if (ok) r = run(conn, "UPDATE orvek_archive SET version = $1::int", {number(from + 1)});
                ok = ok && r.ok();
            }
        }
        if (ok) {
            r = run(conn, "SELECT 1 FROM pg_roles WHERE rolname = $1", {std::string(kStationRole)});
            // With no such role, nothing is granted and preparing still succeeds.
            ok = r.ok() && (r.rows() == 0 || script(conn, kGrantStation, r));
        }
        if (!ok) {
            const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
            // SQLSTATE 42501 is insufficient privilege, reported with advice for the database's
            // owner instead of a bare failure.
            const bool denied = state && std::string_view(state) == "42501";
            std::string text = a->message(r);
            const ArchiveFailure kind = a->failureOf(r);
            if (PQstatus(conn) == CONNECTION_OK) Result(PQexec(conn, "ROLLBACK"));
            if (denied && !v)
                return refuse("has no archive tables yet, and this role may not make them (" + text +
                              "): the database's owner makes them by opening it once");
            if (denied)
                return refuse("is an archive of an older version (" + std::to_string(*v) +
                              "), and this role may not bring it up to date (" + text +
                              "): the database's owner does by opening it once");
            return refuse("could not be prepared: " + text, kind);
        }
        // Only after this commit do other writers waiting on kSchemaLock see the tables.
        if (!script(conn, "COMMIT", r)) return failed("could not be prepared", r);
    }
    if (!a->readOnly()) {
        // Checked up front, so that a role that may only read fails now instead of at its first
        // piece.
        r = run(conn, "SELECT has_table_privilege('frame', 'INSERT') AND has_table_privilege('delivery', 'INSERT')");
        if (!r.ok() || r.rows() != 1) return failed("could not be read", r);
        if (PQgetvalue(r.r, 0, 0)[0] == 0) return refuse("may only be read by this role: nothing was archived");
    }
    // Reached only with a current schema, and for writing with the right to insert frames and
    // deliveries.
    failure = ArchiveFailure::None;
    return a;
}

}  // namespace orvek::archive
