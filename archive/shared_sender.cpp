/*
 * Copies the frames of a local SQLite archive file into a shared archive on a background thread, a
 * piece at a time in increasing frame id. Each pass reads the frames after the last id noted in
 * shared_progress for this location, stores them through an ArchiveWriter, commits, and only then
 * saves the piece's last id. A failure reports Paused and waits with a doubling delay. Callers
 * reach the thread through mutex_, wake_ (to wake the thread) and looked_ (to wake waiters);
 * askedLooks_ and emptyThrough_ let waitUntilSent tell that a pass begun after its request found
 * nothing left to send.
 */
#include "archive/shared_sender.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "archive/archive.h"
#include "archive/postgres_archive.h"
#include "archive/sqlite_archive.h"

namespace orvek::archive {

namespace {

// How far the sending to each shared location got: the last frame id of the
// file it has had. Kept in the file itself, beside the frames, so that it
// goes wherever the file goes.
constexpr const char* kProgressTable =
    "CREATE TABLE IF NOT EXISTS shared_progress(location TEXT PRIMARY KEY, last_frame INTEGER NOT NULL)";

// Finalizes the statement when it goes out of scope on any return path; sqlite3_finalize on a null
// statement does nothing.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

std::string sqliteWhy(sqlite3* db) { return sqlite3_errmsg(db); }

// Prepares sql with ?1 and ?2 bound to first and second; false with why when
// the file refuses it.
bool prepare(sqlite3* db, const char* sql, std::int64_t first, std::int64_t second, Statement& s, std::string& why) {
    if (sqlite3_prepare_v2(db, sql, -1, &s.st, nullptr) != SQLITE_OK) {
        why = sqliteWhy(db);
        return false;
    }
    sqlite3_bind_int64(s.st, 1, first);
    sqlite3_bind_int64(s.st, 2, second);
    return true;
}

// The password a location carries, to keep it out of any message a server
// or a library may have repeated it in.
std::string passwordIn(const std::string& location) {
    const std::size_t schemeEnd = location.find("://");
    if (schemeEnd == std::string::npos) return {};
    const std::size_t at = schemeEnd + 3;
    const std::size_t end = std::min(location.find_first_of("/?#", at), location.size());
    const std::string authority = location.substr(at, end - at);
    // The last '@' is used, as withoutPassword does, so a password holding a raw '@' is still
    // found whole.
    const std::size_t userEnd = authority.rfind('@');
    if (userEnd != std::string::npos) {
        const std::string user = authority.substr(0, userEnd);
        if (const std::size_t colon = user.find(':'); colon != std::string::npos) return user.substr(colon + 1);
    }
    const std::size_t key = location.find("password=", end);
    if (key == std::string::npos) return {};
    const std::size_t from = key + 9;
    return location.substr(from, std::min(location.find_first_of("&#", from), location.size()) - from);
}

std::string withoutSecret(std::string text, const std::string& secret) {
    // An empty secret would match at every position, so the text is returned as it is.
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) text.replace(at, secret.size(), "***");
    return text;
}

// The frames of the file after lastFrame, at most limit of them, each
// followed by the further sources the file has for it; lastId is the last
// frame's id. False with why when the file could not be read.
bool readPiece(sqlite3* db, std::int64_t lastFrame, std::size_t limit, std::vector<FrameToStore>& frames,
               std::int64_t& lastId, std::size_t& frameCount, std::string& why) {
    // Outputs are reset first; lastId is left untouched when there are no frames.
    frames.clear();
    frameCount = 0;
    Statement s;
    if (!prepare(db,
                 "SELECT f.id, f.time_ms, f.time_text, f.type, f.bytes, f.tail, s.name FROM frame f "
                 "JOIN source s ON s.id = f.source WHERE f.id > ?1 ORDER BY f.id LIMIT ?2",
                 lastFrame, static_cast<std::int64_t>(limit), s, why))
        return false;
    // ids stays in step with frames, index for index, so further sources can be matched to their
    // frames below.
    std::vector<std::int64_t> ids;
    const auto blob = [&](int column) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s.st, column));
        return std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(s.st, column));
    };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        FrameToStore f;
        ids.push_back(sqlite3_column_int64(s.st, 0));
        // A NULL time column leaves FrameToStore's default value in place.
        if (sqlite3_column_type(s.st, 1) != SQLITE_NULL) f.timeMs = sqlite3_column_int64(s.st, 1);
        if (sqlite3_column_type(s.st, 2) != SQLITE_NULL)
            f.timeText = reinterpret_cast<const char*>(sqlite3_column_text(s.st, 2));
        f.type = sqlite3_column_int(s.st, 3);
        f.bytes = blob(4);
        f.tail = blob(5);
        f.source = reinterpret_cast<const char*>(sqlite3_column_text(s.st, 6));
        frames.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE) {
        why = sqliteWhy(db);
        return false;
    }
    frameCount = frames.size();
    if (frames.empty()) return true;
    lastId = ids.back();

    // Further sources, each right after its frame.
    Statement more;
    // The further sources for the piece's id range are ordered by frame and then by name, so a
    // single forward pass can merge them in.
    if (!prepare(db,
                 "SELECT fs.frame, s.name FROM further_source fs JOIN source s ON s.id = fs.source "
                 "WHERE fs.frame BETWEEN ?1 AND ?2 ORDER BY fs.frame, s.name",
                 ids.front(), ids.back(), more, why))
        return false;
    std::vector<std::pair<std::int64_t, std::string>> further;
    while ((rc = sqlite3_step(more.st)) == SQLITE_ROW)
        further.emplace_back(sqlite3_column_int64(more.st, 0), reinterpret_cast<const char*>(sqlite3_column_text(more.st, 1)));
    if (rc != SQLITE_DONE) {
        why = sqliteWhy(db);
        return false;
    }
    if (further.empty()) return true;
    std::vector<FrameToStore> withFurther;
    withFurther.reserve(frames.size() + further.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        withFurther.push_back(std::move(frames[i]));
        // Both lists ascend by frame id, so next only ever moves forward: frames 7 and 8 with
        // further sources (7,b) and (7,c) become 7, 7b, 7c, 8. Each repeat carries the frame's
        // time and bytes but no text or tail.
        for (; next < further.size() && further[next].first == ids[i]; ++next) {
            const FrameToStore& first = withFurther.back();
            FrameToStore again;
            again.repeat = true;
            again.timeMs = first.timeMs;
            again.bytes = first.bytes;
            again.source = further[next].second;
            withFurther.push_back(std::move(again));
        }
    }
    frames = std::move(withFurther);
    return true;
}

}  // namespace

std::string sharedSendingText(const SharedSendingStatus& status, const std::string& location) {
    const auto frames = [](std::int64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); };
    switch (status.state) {
    case SharedSendingStatus::State::Starting:
        return "sent on to " + location;
    case SharedSendingStatus::State::Sending:
        return "sent on to " + location + (status.waiting > 0 ? " (" + frames(status.waiting) + " to send)" : "");
    case SharedSendingStatus::State::UpToDate:
        return "sent on to " + location;
    case SharedSendingStatus::State::Paused: {
        std::string text = "sending to " + location + " is paused (" + status.why + ")";
        if (status.waiting >= 0) text += ": " + frames(status.waiting) + " wait";
        // Rounds up to whole seconds: 1500 ms shows as 2 s.
        const std::int64_t seconds = (status.retryInMs + 999) / 1000;
        text += ", trying again in " + std::to_string(seconds) + " s";
        return text;
    }
    }
    return {};
}

// The thread starts at once. When run returns, finished_ is set and looked_ is notified so
// stopWithin wakes. A thread whose object was abandoned deletes the object itself, which requires
// it to have been made with new.
SharedArchiveSender::SharedArchiveSender(SharedSendingOptions options, StatusCallback onStatus)
    : options_(std::move(options)), shownLocation_(uriWithoutPassword(options_.sharedLocation)), onStatus_(std::move(onStatus)) {
    thread_ = std::thread([this] {
        run();
        bool abandoned = false;
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
            abandoned = abandoned_;
        }
        looked_.notify_all();
        // abandoned was read under the lock, and the delete comes after the lock is released,
        // because the guard holds mutex_, a member.
        if (abandoned) delete this;  // nobody owns it any more
    });
}

// After abandon the thread is detached, so it is no longer joinable and is not joined here.
SharedArchiveSender::~SharedArchiveSender() {
    stop();
    if (thread_.joinable()) thread_.join();
}

// Asks the thread to stop and waits up to timeoutMs for run to end; true once it has. The thread
// is not joined here.
bool SharedArchiveSender::stopWithin(std::int64_t timeoutMs) {
    stop();
    std::unique_lock lock(mutex_);
    return looked_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return finished_; });
}

// False once the thread has finished, so the caller still owns the object. True means the object
// deletes itself when run ends, and the caller must not touch it again.
bool SharedArchiveSender::abandon() {
    std::lock_guard lock(mutex_);
    if (finished_) return false;
    abandoned_ = true;
    thread_.detach();
    return true;
}

// stopping_ is set under the lock before the notify, so the thread's wait predicate cannot miss
// it.
void SharedArchiveSender::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void SharedArchiveSender::lookNow() {
    {
        std::lock_guard lock(mutex_);
        // Ignored while paused, so lookNow cannot cut short a retry delay; stop still can.
        if (paused_) return;
        lookAsked_ = true;
    }
    wake_.notify_all();
}

SharedSendingStatus SharedArchiveSender::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool SharedArchiveSender::waitUntilSent(std::int64_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // Each call takes a new number. It returns true once a pass that began with askedLooks_ at
    // least that number has found no frames left. With askedLooks_ at 4, asked is 5.
    const std::uint64_t asked = ++askedLooks_;
    lookAsked_ = true;
    wake_.notify_all();
    return looked_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return emptyThrough_ >= asked; });
}

void SharedArchiveSender::setStatus(const SharedSendingStatus& s) {
    {
        std::lock_guard lock(mutex_);
        status_ = s;
    }
    // The callback runs outside the lock, so it may call status() without deadlocking.
    if (onStatus_) onStatus_(s);
}

bool SharedArchiveSender::pause(std::int64_t ms) {
    std::unique_lock lock(mutex_);
    // Waits up to ms and ends early on a stop or a look request; the request is used up here. It
    // returns false when stopping.
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_ || lookAsked_; });
    lookAsked_ = false;
    return !stopping_;
}

void SharedArchiveSender::run() {
    // The secret comes from the full location; shownLocation_, which has no password, keys the
    // progress row.
    const std::string secret = passwordIn(options_.sharedLocation);
    std::unique_ptr<Archive> file;
    sqlite3* db = nullptr;
    std::unique_ptr<Archive> shared;
    std::unique_ptr<ArchiveWriter> writer;
    std::optional<std::int64_t> progress;  // last frame id the shared archive has had
    std::int64_t retryMs = options_.firstRetryMs;
    std::int64_t sent = 0;
    // The piece being sent: kept by the writer after a failure, for a retry.
    std::int64_t pieceLastId = 0;
    std::size_t pieceFrames = 0;
    std::vector<FrameToStore> piece;

    // -1 means unknown (no file yet, or the count failed); the paused text then leaves out the
    // count.
    const auto waiting = [&]() -> std::int64_t {
        if (!db || !progress) return -1;
        Statement s;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM frame WHERE id > ?1", -1, &s.st, nullptr) != SQLITE_OK) return -1;
        sqlite3_bind_int64(s.st, 1, *progress);
        return sqlite3_step(s.st) == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : -1;
    };
    // Paused: told why, then a wait that grows with each failure in a row.
    const auto pausedFor = [&](const std::string& why) {
        SharedSendingStatus s;
        s.state = SharedSendingStatus::State::Paused;
        s.waiting = waiting();
        s.sent = sent;
        s.why = withoutSecret(why, secret);
        s.retryInMs = retryMs;
        setStatus(s);
        const std::int64_t wait = retryMs;
        // The delay doubles up to longestRetryMs: with 1000 and 8000 the waits are 1000, 2000,
        // 4000, 8000, 8000. paused_ keeps lookNow from shortening it.
        retryMs = std::min(retryMs * 2, options_.longestRetryMs);
        {
            std::lock_guard lock(mutex_);
            paused_ = true;
        }
        const bool go = pause(wait);
        std::lock_guard lock(mutex_);
        paused_ = false;
        return go;
    };
    const auto openFile = [&](std::string& why) {
        file = Archive::open(options_.filePath, Archive::Mode::ReadWrite, why);
        if (!file) return false;
        // A null handle means the opened archive is not backed by SQLite, so there is no file to
        // read frames or progress from.
        db = sqliteHandle(*file);
        if (!db) {
            why = options_.filePath + " is not an archive file";
            file.reset();
            return false;
        }
        Statement s;
        if (sqlite3_exec(db, kProgressTable, nullptr, nullptr, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, "SELECT last_frame FROM shared_progress WHERE location = ?1", -1, &s.st, nullptr) !=
                SQLITE_OK) {
            why = options_.filePath + " could not be read: " + sqliteWhy(db);
            file.reset();
            db = nullptr;
            return false;
        }
        sqlite3_bind_text(s.st, 1, shownLocation_.c_str(), -1, SQLITE_TRANSIENT);
        // With no row for this location progress is 0, so every frame with an id above 0 is sent.
        progress = sqlite3_step(s.st) == SQLITE_ROW ? sqlite3_column_int64(s.st, 0) : 0;
        return true;
    };
    const auto saveProgress = [&](std::int64_t lastId, std::string& why) {
        Statement s;
        // INSERT OR REPLACE keeps one row per location; the progress held in memory moves only
        // after the write succeeds.
        if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO shared_progress(location, last_frame) VALUES (?1, ?2)", -1, &s.st,
                               nullptr) != SQLITE_OK) {
            why = sqliteWhy(db);
            return false;
        }
        sqlite3_bind_text(s.st, 1, shownLocation_.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s.st, 2, lastId);
        if (sqlite3_step(s.st) != SQLITE_DONE) {
            why = sqliteWhy(db);
            return false;
        }
        progress = lastId;
        return true;
    };

    setStatus({});
    for (;;) {
        // looking is taken before the file is read, so emptyThrough_ only covers requests made
        // before this pass looked.
        std::uint64_t looking = 0;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            looking = askedLooks_;
        }
        std::string why;
        if (!file && !openFile(why)) {
            if (!pausedFor(why)) return;
            continue;
        }
        if (!writer) {
            shared = Archive::open(options_.sharedLocation, Archive::Mode::ReadWrite, why);
            if (!shared) {
                if (!pausedFor(why)) return;
                continue;
            }
            writer = shared->makeWriter();
            writer->setStation(options_.station);
        }
        bool stored = false;
        // A writer still holding frames after a failure retries them before any new piece is read,
        // so progress never moves past frames that were not sent.
        if (writer->pending() > 0 && writer->failure() != ArchiveWriter::Failure::None) {
            stored = writer->retry();
        } else {
            std::int64_t lastId = 0;
            if (!readPiece(db, *progress, options_.pieceFrames, piece, lastId, pieceFrames, why)) {
                if (!pausedFor(options_.filePath + " could not be read: " + why)) return;
                continue;
            }
            // Nothing new: the backoff is reset, UpToDate is reported, waiters are released, and
            // the thread waits lookEveryMs or until it is asked to look.
            if (pieceFrames == 0) {
                retryMs = options_.firstRetryMs;
                SharedSendingStatus s;
                s.state = SharedSendingStatus::State::UpToDate;
                s.waiting = 0;
                s.sent = sent;
                setStatus(s);
                {
                    std::lock_guard lock(mutex_);
                    emptyThrough_ = std::max(emptyThrough_, looking);
                }
                looked_.notify_all();
                if (!pause(options_.lookEveryMs)) return;
                continue;
            }
            pieceLastId = lastId;
            for (const FrameToStore& f : piece) writer->storeFrame(f);
            piece.clear();
            stored = writer->commit();
        }
        if (!stored) {
            // A piece refused for good is read from the file again with a
            // new connection; one cut short stays with the writer.
            const std::string error = writer->error();
            // After a Connection failure the writer and its pending frames are kept for the retry.
            // Any other failure drops the writer and the connection; because progress was not
            // saved, the same frames are read again.
            if (writer->failure() != ArchiveWriter::Failure::Connection) {
                writer.reset();
                shared.reset();
            }
            if (!pausedFor(error)) return;
            continue;
        }
        if (!saveProgress(pieceLastId, why)) {
            // Sent, but not noted: sent again later, and the shared archive
            // keeps each transmission once.
            file.reset();
            db = nullptr;
            if (!pausedFor(options_.filePath + " could not be written: " + why)) return;
            continue;
        }
        // pieceFrames counts the frames read, not the repeat entries added for further sources.
        sent += static_cast<std::int64_t>(pieceFrames);
        retryMs = options_.firstRetryMs;
        SharedSendingStatus s;
        s.state = SharedSendingStatus::State::Sending;
        s.waiting = waiting();
        s.sent = sent;
        setStatus(s);
    }
}

}  // namespace orvek::archive
