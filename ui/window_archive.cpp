/*
 * WindowArchive is a frame sink that copies each decoded or skipped frame into a shared Handed
 * batch under the Writer's lock; the Writer's own thread swaps the batch out, opens the archive
 * when first needed, writes the frames and commits when asked. beginFrames creates the writer
 * lazily and registers the sink, and endFrames, close and giveUp unregister it. Writers replaced
 * by close or giveUp move to retired_ and finish by themselves, and generation_ makes failures
 * reported by old writers count for nothing. Every setter stores its setting and rereads all of
 * them, and a change retires the writer and restarts the shared-archive sender, whose status
 * reaches the window's thread through queued calls.
 */
#include "ui/window_archive.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "archive/archive.h"
#include "archive/postgres_archive.h"
#include "core/data_folder.h"
#include "ui/open_commands.h"
#include "ui/window_services.h"
#include "ui/window_settings.h"

namespace orvek::ui {

namespace {
const QString kEnabledKey = QStringLiteral("archive/enabled");
const QString kPathKey = QStringLiteral("archive/path");
const QString kSharedKey = QStringLiteral("archive/shared");
const QString kStationKey = QStringLiteral("archive/station");

// How long closing the window waits for a sender in the middle of a piece.
constexpr std::int64_t kSenderStopMs = 3000;

// A large file's frames are written while it is still read, not all at the end.
constexpr std::size_t kWakeAfterFrames = 4096;

// Frames handed over and not yet taken by the writing thread: one block of
// bytes and one of texts for all, so that a frame costs no allocation of its own.
struct Handed {
    // One frame of the batch: its bytes and its receive time are ranges of the shared bytes and
    // texts, found through the offsets below.
    struct Frame {
        bool repeat = false;  // a skipped frame: bytes, receivedAt and source only
        DecodeResult result{};
        std::int16_t count = 0;
        std::size_t bytesAt = 0, bytesSize = 0;  // the buffer from index 0 as far as decoding read it
        std::size_t timeAt = 0, timeSize = 0;
        std::uint64_t receiveTimeMs = 0;
        std::int64_t receivedAt = 0;
        std::size_t sourceIndex = 0;
    };
    std::vector<Frame> frames;
    std::vector<std::uint8_t> bytes;
    std::string texts;
    std::vector<std::string> sources;

    // Consecutive frames of one source share an entry; a source that comes back after another gets
    // a new entry, so entries may repeat. The index returned is always that of the last entry.
    std::size_t sourceIndex(std::string_view source) {
        if (sources.empty() || sources.back() != source) sources.emplace_back(source);
        return sources.size() - 1;
    }
    // The vectors keep their capacity, so the batch reused in run allocates again only when a
    // round is larger than any before.
    void clear() {
        frames.clear();
        bytes.clear();
        texts.clear();
        sources.clear();
    }
};
}  // namespace

// Owns the archive and its writer; everything it touches of them happens in
// its thread. The window's side only appends to `handed` under the lock.
class WindowArchive::Writer {
public:
    using Failed = std::function<void(const QString&)>;
    using Written = std::function<void()>;
    // The thread starts in the body, once every member exists, since run takes the lock and waits
    // at once.
    Writer(QString path, Failed failed, Written written)
        : path_(std::move(path)), failed_(std::move(failed)), written_(std::move(written)) {
        thread_ = std::thread([this] { run(); });
    }
    // run commits what is left once it sees stopping_, and returns only when nothing is handed, so
    // the join waits for the last write and commit.
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Called with the lock held.
    Handed& handed() { return handed_; }
    std::mutex& mutex() { return mutex_; }
    // Wakes the thread once per batch, when the batch reaches exactly kWakeAfterFrames; frames
    // added after that still pass the wait's >= test.
    void handedOne() {
        if (handed_.frames.size() == kWakeAfterFrames) wake_.notify_all();
    }
    void askCommit() {
        {
            std::lock_guard lock(mutex_);
            commitAsked_ = true;
        }
        wake_.notify_all();
    }
    bool written() {
        std::lock_guard lock(mutex_);
        return isWritten();
    }
    // Returns false when the timeout passes first, and true once nothing is handed, no commit is
    // pending and no write is running.
    bool waitUntilWritten(int timeoutMs) {
        askCommit();
        std::unique_lock lock(mutex_);
        return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return isWritten(); });
    }

private:
    bool isWritten() const { return handed_.frames.empty() && !commitAsked_ && !working_; }

    void run() {
        Handed taken;
        for (;;) {
            bool commit = false;
            bool stop = false;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || commitAsked_ || handed_.frames.size() >= kWakeAfterFrames; });
                // The swap gives the window's side the batch cleared in the last round and lets
                // the write run without the lock, so frames keep arriving meanwhile.
                std::swap(taken, handed_);
                // Stopping always commits, so nothing handed before the destructor is left
                // uncommitted.
                commit = commitAsked_ || stopping_;
                commitAsked_ = false;
                stop = stopping_;
                working_ = true;
            }
            write(taken, commit);
            taken.clear();
            {
                std::lock_guard lock(mutex_);
                working_ = false;
                // Wakes waitUntilWritten only when this round left nothing behind.
                if (isWritten()) done_.notify_all();
                // Frames handed during the last write keep the thread going one more round; the
                // wait then passes at once because stopping_ stays set.
                if (stop && handed_.frames.empty()) return;
            }
        }
    }

    void write(const Handed& taken, bool commit) {
        // After a failure every batch is dropped, and an empty batch with no commit asked needs no
        // archive at all.
        if (gaveUp_ || (taken.frames.empty() && !commit)) return;
        if (!open()) return;
        FrameBuffer buffer;
        for (const Handed::Frame& f : taken.frames) {
            const std::string& source = taken.sources[f.sourceIndex];
            const auto bytes = std::span(taken.bytes).subspan(f.bytesAt, f.bytesSize);
            if (f.repeat) {
                writer_->frameSkipped({bytes, f.receivedAt, source});
                continue;
            }
            // The buffer is reused for every frame, and the zero fill keeps bytes of the previous
            // frame out of this one.
            std::fill(std::copy(bytes.begin(), bytes.end(), buffer.bytes.begin()), buffer.bytes.end(), std::uint8_t{0});
            buffer.count = f.count;
            // The views in decoded point into taken, which stays whole until write returns.
            const DecodedFrame decoded{f.result, buffer, std::string_view(taken.texts).substr(f.timeAt, f.timeSize),
                                       f.receiveTimeMs, source, nullptr};
            writer_->frameDecoded(decoded);
        }
        // A failed commit, or any error the writer reports after the frames, ends this writer for
        // good through fail.
        if ((commit && !writer_->commit()) || !writer_->error().empty()) {
            fail(fromLocalPath(writer_->error()));
            return;
        }
        // Runs only after a commit that worked; the callback makes the shared sender look at the
        // file.
        if (commit && written_) written_();
    }

    // Opened lazily in this thread, at the first batch that has frames or a commit; the folder is
    // made first.
    bool open() {
        if (writer_) return true;
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(folder)) return fail(QStringLiteral("The folder %1 could not be made.").arg(folder));
        std::string error;
        archive_ = archive::Archive::open(localPath(path_), archive::Archive::Mode::ReadWrite, error);
        if (!archive_) return fail(fromLocalPath(error));
        writer_ = archive_->makeWriter();
        return true;
    }

    // Returns false so that open can return its result directly; the callback runs in the writing
    // thread.
    bool fail(const QString& why) {
        gaveUp_ = true;
        writer_.reset();
        archive_.reset();
        failed_(why);
        return false;
    }

    const QString path_;
    const Failed failed_;
    const Written written_;
    bool gaveUp_ = false;  // the thread's own: frames after a failure are dropped
    std::unique_ptr<archive::Archive> archive_;
    std::unique_ptr<archive::ArchiveWriter> writer_;

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Handed handed_;
    bool commitAsked_ = false;
    bool stopping_ = false;
    bool working_ = false;
    std::thread thread_;
};

QString defaultArchivePath() { return fromLocalPath(defaultArchiveFile()); }

WindowArchive::WindowArchive(FrameSinks& sinks, WindowServices& services, QObject* parent)
    : QObject(parent), sinks_(sinks), services_(services) {
    commitTimer_.setInterval(kCommitIntervalMs);
    connect(&commitTimer_, &QTimer::timeout, this, &WindowArchive::commit);
    readSetting();
}

// Cleared first, so that a status callback still running in a sender's thread posts nothing to a
// window being destroyed.
WindowArchive::~WindowArchive() {
    *alive_ = false;
    if (sender_) retiredSenders_.push_back(std::move(sender_));
    // Every sender is asked to stop before any is waited on, so they all wind down at the same
    // time.
    for (const auto& s : retiredSenders_) s->stop();
    // A server that stopped answering in the middle of a piece does not
    // keep the window from closing: its sender is let go of with the
    // process, and the piece is sent again next time.
    for (auto& s : retiredSenders_)
        if (!s->stopWithin(kSenderStopMs) && s->abandon()) (void)s.release();
    retiredSenders_.clear();
    close();
    // Destroying the retired writers joins their threads, so closing waits for their last writes.
    retired_.clear();
}

void WindowArchive::setSettingsFile(const QString& file) {
    settingsFile_ = file;
    readSetting();
}

// Nothing happens when no setting changed; otherwise the current writer is retired and the sender
// is started again with the new settings.
void WindowArchive::readSetting() {
    const auto settings = rememberedSettings(settingsFile_);
    const bool on = settings->value(kEnabledKey, true).toBool();
    const QString chosen = settings->value(kPathKey, QString()).toString();
    // A setting written by hand may still hold a password: it is not used.
    const QString shared = QString::fromStdString(
        archive::uriWithoutPassword(settings->value(kSharedKey, QString()).toString().toStdString()));
    const QString station = settings->value(kStationKey, QString()).toString();
    if (on == enabled_ && chosen == chosenPath_ && shared == sharedLocation_ && station == chosenStation_) return;
    close();
    enabled_ = on;
    chosenPath_ = chosen;
    sharedLocation_ = shared;
    chosenStation_ = station;
    // A failure is forgotten, so the next beginFrames tries the new settings.
    problem_.clear();
    startSender();
    emit whereChanged(whereText());
}

// Only the next startSender uses these; a running sender keeps its delays.
void WindowArchive::setSharedRetry(std::int64_t firstMs, std::int64_t longestMs) {
    firstRetryMs_ = firstMs;
    longestRetryMs_ = longestMs;
}

// The old sender is asked to stop and kept until the destructor waits for it.
void WindowArchive::startSender() {
    if (sender_) {
        sender_->stop();
        retiredSenders_.push_back(std::move(sender_));
    }
    sharedStatus_ = {};
    if (!enabled_ || sharedLocation_.isEmpty()) return;
    archive::SharedSendingOptions options;
    options.filePath = localPath(path());
    options.sharedLocation = sharedLocation_.toStdString();
    options.station = stationName().toStdString();
    options.firstRetryMs = firstRetryMs_;
    options.longestRetryMs = longestRetryMs_;
    const QPointer<WindowArchive> self(this);
    // The shared flag outlives the window, so the callback can still test it after the window is
    // gone.
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    sender_ = std::make_unique<archive::SharedArchiveSender>(std::move(options), [self, alive](const archive::SharedSendingStatus& s) {
        // From the sender's thread: told in the window's, while there is one.
        if (!*alive) return;
        // self is checked again in the window's thread, in case the window went away between
        // posting and running.
        QMetaObject::invokeMethod(self, [self, s] {
            if (self) self->sharedStatusChanged(s);
        }, Qt::QueuedConnection);
    });
}

void WindowArchive::sharedStatusChanged(const archive::SharedSendingStatus& status) {
    if (!sender_) return;  // of a sender gone meanwhile
    using State = archive::SharedSendingStatus::State;
    // The status box is told when the sending changes its state or reason,
    // and each time a paused one tries again: not at every piece sent.
    const bool tell = status.state != sharedStatus_.state || status.why != sharedStatus_.why ||
                      (status.state == State::Paused && status.waiting != sharedStatus_.waiting);
    sharedStatus_ = status;
    if (tell) emit whereChanged(whereText());
}

QString WindowArchive::path() const { return chosenPath_.isEmpty() ? defaultArchivePath() : chosenPath_; }

void WindowArchive::setEnabled(bool on) {
    rememberedSettings(settingsFile_)->setValue(kEnabledKey, on);
    readSetting();
}

void WindowArchive::setPath(const QString& path) {
    // A database location given as the path is stored as the shared location instead.
    if (archive::Archive::isDatabaseLocation(path.toStdString())) {
        setSharedLocation(path);
        return;
    }
    rememberedSettings(settingsFile_)->setValue(kPathKey, path);
    readSetting();
}

void WindowArchive::setSharedLocation(const QString& location) {
    // Stored trimmed and without a password.
    const QString kept = QString::fromStdString(archive::uriWithoutPassword(location.trimmed().toStdString()));
    rememberedSettings(settingsFile_)->setValue(kSharedKey, kept);
    readSetting();
}

QString WindowArchive::stationName() const {
    return chosenStation_.isEmpty() ? QSysInfo::machineHostName() : chosenStation_;
}

void WindowArchive::setStationName(const QString& name) {
    const QString trimmed = name.trimmed();
    // The host name is stored as empty, so stationName follows the host name if it changes.
    rememberedSettings(settingsFile_)->setValue(kStationKey, trimmed == QSysInfo::machineHostName() ? QString() : trimmed);
    readSetting();
}

QString WindowArchive::whereText() const {
    if (!enabled_) return QStringLiteral("Frames are not archived");
    if (!problem_.isEmpty()) return QStringLiteral("Frames are not archived: %1 could not be used").arg(path());
    if (sender_)
        return QStringLiteral("Frames are archived in %1 and %2")
            .arg(path(), QString::fromStdString(archive::sharedSendingText(sharedStatus_, sender_->location())));
    return QStringLiteral("Frames are archived in %1").arg(path());
}

void WindowArchive::beginFrames(const std::string& source, bool asTheyCome) {
    // Nothing is archived while archiving is off, or after a failure until a setting changes.
    if (!enabled_ || !problem_.isEmpty()) return;
    if (!writer_) {
        // Each new writer gets a new generation, so writerFailed ignores failures reported by
        // retired ones.
        const unsigned generation = ++generation_;
        const QPointer<WindowArchive> self(this);
        writer_ = std::make_unique<Writer>(path(), [self, generation](const QString& why) {
            // From the writing thread: told in the window's.
            QMetaObject::invokeMethod(self, [self, generation, why] {
                if (self) self->writerFailed(generation, why);
            }, Qt::QueuedConnection);
        }, [self] {
            // New frames in the file: the shared archive's sender looks now.
            QMetaObject::invokeMethod(self, [self] {
                if (self && self->sender_) self->sender_->lookNow();
            }, Qt::QueuedConnection);
        });
    }
    // A non-empty source_ replaces each frame's own source in the archive.
    source_ = source;
    sinks_.add(this);
    sinkAdded_ = true;
    // Frames read all at once are committed at endFrames instead of by the timer.
    if (asTheyCome) commitTimer_.start();
}

void WindowArchive::frameDecoded(const DecodedFrame& decoded) {
    if (!writer_) return;
    const FrameBuffer& buffer = decoded.buffer;
    const int count = static_cast<int>(decoded.bytes().size());
    // The bytes kept reach at least one past the frame's bytes, or as far as decoding read if that
    // is further, within 1..kFrameBufferSize: with 100 bytes, 120 read keeps 120 and 50 read keeps
    // 101.
    const int read = std::clamp(std::max(count + 1, decodedLength(buffer)), 1, kFrameBufferSize);
    // The writing thread swaps the batch under the same lock, so each frame lands wholly in one
    // batch.
    std::lock_guard lock(writer_->mutex());
    Handed& h = writer_->handed();
    Handed::Frame f;
    f.result = decoded.result;
    f.count = buffer.count;
    f.bytesAt = h.bytes.size();
    f.bytesSize = static_cast<std::size_t>(read);
    h.bytes.insert(h.bytes.end(), buffer.bytes.begin(), buffer.bytes.begin() + read);
    f.timeAt = h.texts.size();
    f.timeSize = decoded.receiveTime.size();
    h.texts += decoded.receiveTime;
    f.receiveTimeMs = decoded.receiveTimeMs;
    f.sourceIndex = h.sourceIndex(source_.empty() ? decoded.source : std::string_view(source_));
    h.frames.push_back(f);
    writer_->handedOne();
}

void WindowArchive::frameSkipped(const SkippedFrame& skipped) {
    if (!writer_) return;
    std::lock_guard lock(writer_->mutex());
    Handed& h = writer_->handed();
    Handed::Frame f;
    f.repeat = true;
    f.bytesAt = h.bytes.size();
    f.bytesSize = skipped.bytes.size();
    h.bytes.insert(h.bytes.end(), skipped.bytes.begin(), skipped.bytes.end());
    f.receivedAt = skipped.receivedAt;
    f.sourceIndex = h.sourceIndex(source_.empty() ? skipped.source : std::string_view(source_));
    h.frames.push_back(f);
    writer_->handedOne();
}

void WindowArchive::commit() {
    if (writer_) writer_->askCommit();
}

// The writer is kept for the next beginFrames; only its pending frames are asked to be committed.
void WindowArchive::endFrames() {
    commitTimer_.stop();
    commit();
    if (sinkAdded_) sinks_.remove(this);
    sinkAdded_ = false;
}

// Only the current writer is waited on; with none there is nothing to wait for.
bool WindowArchive::waitUntilWritten(int timeoutMs) { return !writer_ || writer_->waitUntilWritten(timeoutMs); }

// Retired writers count too, as they may still be finishing their frames.
bool WindowArchive::written() const {
    if (writer_ && !writer_->written()) return false;
    return std::all_of(retired_.begin(), retired_.end(), [](const auto& w) { return w->written(); });
}

void WindowArchive::close() {
    commitTimer_.stop();
    if (sinkAdded_) sinks_.remove(this);
    sinkAdded_ = false;
    if (writer_) {
        // It finishes its frames by itself; the window does not wait for it.
        writer_->askCommit();
        // It stays alive in retired_ until the destructor.
        retired_.push_back(std::move(writer_));
    }
}

void WindowArchive::writerFailed(unsigned generation, const QString& why) {
    // Reports from retired writers, or ones that arrive after close, change nothing.
    if (generation != generation_ || !writer_) return;
    giveUp(why);
}

void WindowArchive::giveUp(const QString& why) {
    // Dropped at once: a failed writer stops the reading of nothing, but its
    // frames would only pile up.
    commitTimer_.stop();
    if (sinkAdded_) sinks_.remove(this);
    sinkAdded_ = false;
    if (writer_) retired_.push_back(std::move(writer_));
    // Blocks beginFrames until readSetting sees a change.
    problem_ = why;
    services_.showMessage(MessageKind::Warning, QString::fromLatin1(kApplicationTitle),
                          QStringLiteral("Frames are read but not archived:\n%1").arg(why));
    emit whereChanged(whereText());
}

}  // namespace orvek::ui
