// Forwarding received frames to SatNOGS DB's telemetry endpoint: each data
// frame goes into the on-disk queue (live/forward_queue.h) before it is
// tried, then is posted, oldest first, one request at a time, until the
// server takes it (201 or 200) or refuses it for good (4xx). Anything else
// (5xx, a timeout, no connection) is tried again after 5 s, 10 s, 20 s, ...
// up to 10 min. Decoding never waits for any of it: a frame costs one append
// to the queue file.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>

#include "core/decoder.h"
#include "live/forward_queue.h"

class QNetworkAccessManager;
#include <QNetworkReply>
class QFile;

namespace orvek {

inline constexpr char kDefaultForwardUrl[] = "https://db.satnogs.org/api/telemetry/";

// The station and the satellite, as the server is told with every frame.
struct ForwardSettings {
    QString callsign;
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    qint64 noradId = 0;
    QString url = QString::fromLatin1(kDefaultForwardUrl);
};

// Why forwarding with these settings must not start (a frame sent under no
// callsign, at 0,0 or for no satellite is worse than none); empty when it may.
QString forwardSettingsProblem(const ForwardSettings& settings);

// "2026-12-13T18:40:01.250Z"
QString forwardTimestamp(qint64 receiveMs);
// The absolute value with four decimals and its hemisphere: "52.0000N", "4.3667E".
QString forwardLatitude(double degrees);
QString forwardLongitude(double degrees);
// The form body of one frame (AX.25 bytes), as it is posted.
QByteArray forwardFormBody(const ForwardSettings& settings, std::span<const std::uint8_t> frame, qint64 receiveMs);

// The time the back-off waits by: the real one (QTimer) unless a test gives
// its own, which moves only when the test says so.
class ForwardClock {
public:
    virtual ~ForwardClock() = default;
    virtual qint64 nowMs() const = 0;
    // Calls wake once nowMs() reaches atMs; a later call replaces the wake.
    virtual void wakeAt(qint64 atMs, std::function<void()> wake) = 0;
    virtual void cancelWake() = 0;
};

struct ForwardOptions {
    ForwardSettings station;
    // The queue file; empty for defaultQueuePath().
    QString queuePath;
    // When set, nothing is sent and nothing queued: each frame's request is
    // written to this file as a line "POST <url> <form body>".
    QString dryRunPath;
    // A request without a whole answer within this time is tried again.
    int requestTimeoutMs = 30000;
    ForwardClock* clock = nullptr;  // nullptr: the real clock
};

class Forwarder : public QObject, public FrameSink {
    Q_OBJECT
public:
    explicit Forwarder(QObject* parent = nullptr);
    ~Forwarder() override;

    // Checks the settings, opens the queue (or the dry-run file) and starts
    // sending what an earlier run left in the queue. False with the reason.
    bool start(const ForwardOptions& options, QString& why);
    // Waits up to waitMs for the request in flight (an answer lost now would
    // send its frame twice), then stops; the queue keeps what is unsent.
    void stop(int waitMs = 0);
    bool running() const { return running_; }
    bool dryRun() const { return !options_.dryRunPath.isEmpty(); }

    void frameDecoded(const DecodedFrame& frame) override;
    // Queues one frame received at receiveMs (UTC ms), unless it is empty,
    // not an AX.25 UI frame or the same bytes as one queued within 60 s.
    void forwardFrame(std::span<const std::uint8_t> frame, qint64 receiveMs);

    // Frames waiting in the queue (once stopped: as it was left).
    qsizetype queued() const { return running_ ? queue_.size() : lastQueued_; }
    qint64 sent() const { return sent_; }            // taken by the server (dry run: written)
    qint64 refused() const { return refused_; }      // 4xx: dropped
    qint64 duplicates() const { return duplicates_; }
    qint64 notForwarded() const { return notForwarded_; }  // empty, not AX.25 UI or without a receive time
    int failures() const { return failures_; }       // tries in a row that failed
    bool inFlight() const { return reply_ != nullptr; }
    // Waiting out a back-off before the next try.
    bool waiting() const { return waiting_; }
    // One line for a status box or a summary.
    QString statusText() const;

    // 5 s, 10 s, 20 s, ... 600 s after 1, 2, 3, ... failures in a row.
    static qint64 backOffMs(int failures);
    // "forward-queue" in programDataFolder(): $XDG_DATA_HOME/orvek-telemetry-decoder/forward-queue
    static QString defaultQueuePath();

signals:
    void statusChanged();
    // A frame refused by the server, a queue that cannot be written: one line.
    void problem(const QString& text);
    // Something repaired that is no failure (a queue's unfinished last line cut off).
    void notice(const QString& text);

private:
    void scheduleSend();
    void sendNext();
    void answered();
    void retryLater(const QString& answer);
    bool isDuplicate(std::span<const std::uint8_t> frame, qint64 receiveMs);

    ForwardOptions options_;
    std::unique_ptr<ForwardClock> ownClock_;
    ForwardClock* clock_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    ForwardQueue queue_;
    std::unique_ptr<QFile> dryRunFile_;
    QTimer kick_;
    bool running_ = false;
    bool waiting_ = false;
    bool halted_ = false;  // the queue could not be written: nothing more is taken
    qint64 sent_ = 0, refused_ = 0, duplicates_ = 0, notForwarded_ = 0;
    int failures_ = 0;
    QString lastAnswer_;  // "201 Created", "HTTP 500: ...", "connection refused", ...; empty before the first
    std::unordered_map<std::string, qint64> recent_;  // frame bytes -> receive time
    qint64 newestReceive_ = 0;
    qsizetype lastQueued_ = 0;
    qint64 nextTryMs_ = 0;
};

}  // namespace orvek
