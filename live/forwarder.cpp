/*
 * Turns decoded frames into form-encoded posts to the configured server and drives them through
 * the on-disk queue, one request at a time. frameDecoded() and forwardFrame() drop frames without
 * a time, frames that are not UI frames, empty frames and recent duplicates, then append the body
 * to the queue or, in a dry run, write it to a file. scheduleSend() defers sending to the next
 * event-loop turn, and sendNext() syncs the queue and posts its head. answered() removes the head
 * on success or a 4xx, or hands over to retryLater(), which waits out a growing back-off on the
 * clock. start() must come first; stop() undoes it and leaves the unsent frames on disk.
 */
#include "live/forwarder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/data_folder.h"
#include "input/hex_digits.h"
#include "input/received_frames.h"
#include "orvek_version.h"

namespace orvek {

namespace {

constexpr qint64 kFirstWaitMs = 5000;
constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;
constexpr qint64 kDuplicateWindowMs = kDuplicateWindowSeconds * 1000;
// Of the server's text, what a log line keeps.
constexpr qsizetype kAnswerTextChars = 200;

// Implements the clock with one single-shot QTimer, so at most one wake is pending.
class RealClock : public ForwardClock {
public:
    RealClock() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback is taken out before it runs, so a wake that calls wakeAt() again keeps
            // its new callback.
            if (auto wake = std::exchange(wake_, nullptr)) wake();
        });
    }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void wakeAt(qint64 atMs, std::function<void()> wake) override {
        wake_ = std::move(wake);
        // Clamped to 0..kLongestWaitMs: a time already past fires on the next loop turn, and the
        // int cast cannot overflow.
        timer_.start(static_cast<int>(std::clamp<qint64>(atMs - nowMs(), 0, kLongestWaitMs)));
    }
    void cancelWake() override {
        timer_.stop();
        wake_ = nullptr;
    }

private:
    QTimer timer_;
    std::function<void()> wake_;
};

// Example: -4.36667 with 'E' and 'W' gives "4.3667W".
QString degreesText(double degrees, char positive, char negative) {
    return QString::number(std::fabs(degrees), 'f', 4) + QLatin1Char(degrees < 0 ? negative : positive);
}

// What a decoded frame's receive time is in milliseconds: the binary time
// when the text is its second, else the text's second; nothing without a time.
std::optional<qint64> receiveMsOf(const DecodedFrame& frame) {
    const auto seconds = parseUtcTime(frame.receiveTime);
    if (!seconds) return std::nullopt;
    return receiveMs(*seconds, frame.receiveTimeMs);
}

// The server's text made one short line.
QString answerText(QByteArray body) {
    // simplified() turns line breaks and runs of whitespace into single spaces; past
    // kAnswerTextChars the text is cut and "..." added.
    QString text = QString::fromUtf8(body).simplified();
    if (text.size() > kAnswerTextChars) text = text.left(kAnswerTextChars) + QStringLiteral("...");
    return text;
}

}  // namespace

QString forwardSettingsProblem(const ForwardSettings& s) {
    // Every problem is collected, so one message names them all.
    QStringList missing;
    if (s.callsign.trimmed().isEmpty()) missing << QStringLiteral("no station callsign");
    // The range check comes first; 0,0 is checked only for a position in range.
    if (!std::isfinite(s.latitude) || !std::isfinite(s.longitude) || std::fabs(s.latitude) > 90 ||
        std::fabs(s.longitude) > 180)
        missing << QStringLiteral("a station position outside -90..90, -180..180");
    else if (s.latitude == 0 && s.longitude == 0)
        missing << QStringLiteral("no station position (0,0)");
    if (s.noradId <= 0) missing << QStringLiteral("no NORAD catalogue number");
    const QUrl url(s.url);
    // A URL of another scheme, or one without a host, is refused.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty())
        missing << QStringLiteral("a server URL that is not an http or https URL");
    if (missing.isEmpty()) return {};
    return QStringLiteral("forwarding cannot start: ") + missing.join(QStringLiteral(", "));
}

QString forwardTimestamp(qint64 receiveMs) {
    // Always UTC with milliseconds and a trailing "Z".
    return QDateTime::fromMSecsSinceEpoch(receiveMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString forwardLatitude(double degrees) { return degreesText(degrees, 'N', 'S'); }
QString forwardLongitude(double degrees) { return degreesText(degrees, 'E', 'W'); }

QByteArray forwardFormBody(const ForwardSettings& s, std::span<const std::uint8_t> frame, qint64 receiveMs) {
    // Sized for two hex characters per frame byte.
    QByteArray hex(static_cast<qsizetype>(2 * frame.size()), Qt::Uninitialized);
    writeUpperHex(frame.data(), frame.size(), hex.data());
    const std::pair<const char*, QString> fields[] = {
        {"noradID", QString::number(s.noradId)},
        {"source", s.callsign.trimmed()},
        {"timestamp", forwardTimestamp(receiveMs)},
        {"frame", QString::fromLatin1(hex)},
        {"locator", QStringLiteral("longLat")},
        {"longitude", forwardLongitude(s.longitude)},
        {"latitude", forwardLatitude(s.latitude)},
        {"version", QString::fromLatin1(kVersion)},
    };
    // Form encoding: every byte but letters, digits and -._~ is %-escaped
    // ("+" and "&" in a callsign included).
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty()) body += '&';
        // Keys are added as they are; only values are escaped, joined by "&" in the order of the
        // table.
        body += QByteArray(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

Forwarder::Forwarder(QObject* parent) : QObject(parent) {
    // Single-shot with a 0 ms start, the kick runs sendNext once in the next event-loop turn.
    kick_.setSingleShot(true);
    connect(&kick_, &QTimer::timeout, this, &Forwarder::sendNext);
}

Forwarder::~Forwarder() { stop(); }

// Doubles from 5 s per failure. Example: 3 failures give 5000 << 2 = 20000 ms; 8 would give
// 640000, clamped to 600000; past 10 the shift is not done at all.
qint64 Forwarder::backOffMs(int failures) {
    if (failures <= 1) return kFirstWaitMs;
    if (failures > 10) return kLongestWaitMs;
    return std::min(kLongestWaitMs, kFirstWaitMs << (failures - 1));
}

QString Forwarder::defaultQueuePath() {
    return QFile::decodeName(QByteArray::fromStdString(programDataPath("forward-queue")));
}

bool Forwarder::start(const ForwardOptions& options, QString& why) {
    // Stopping first makes each start begin from a closed queue.
    stop();
    why = forwardSettingsProblem(options.station);
    if (!why.isEmpty()) return false;
    options_ = options;
    // Counters and duplicate memory belong to one run and start at zero each time.
    sent_ = refused_ = duplicates_ = notForwarded_ = 0;
    failures_ = 0;
    halted_ = false;
    lastAnswer_.clear();
    recent_.clear();
    newestReceive_ = 0;
    // A dry run opens no queue, clock or network; frames only go to the file.
    if (dryRun()) {
        dryRunFile_ = std::make_unique<QFile>(options_.dryRunPath);
        if (!dryRunFile_->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            why = QStringLiteral("the dry-run file %1 cannot be opened: %2").arg(options_.dryRunPath, dryRunFile_->errorString());
            dryRunFile_.reset();
            return false;
        }
        running_ = true;
        emit statusChanged();
        return true;
    }
    if (options_.queuePath.isEmpty()) options_.queuePath = defaultQueuePath();
    // The queue's folder is made when missing.
    QDir().mkpath(QFileInfo(options_.queuePath).absolutePath());
    QString notes;
    if (!queue_.open(options_.queuePath, why, &notes)) return false;
    // Repairs are reported as a notice, not a problem.
    if (!notes.isEmpty()) emit notice(notes);
    if (options_.clock) {
        clock_ = options_.clock;
    } else {
        ownClock_ = std::make_unique<RealClock>();
        clock_ = ownClock_.get();
    }
    // Made once and kept across restarts, owned by this object as its parent.
    if (!network_) network_ = new QNetworkAccessManager(this);
    running_ = true;
    // Frames left by an earlier run go out at once.
    scheduleSend();
    emit statusChanged();
    return true;
}

void Forwarder::stop(int waitMs) {
    if (!running_) return;
    // A nested event loop runs until the reply finishes or waitMs passes, whichever is first.
    if (reply_ && waitMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        // answered() was connected first: it has handled the answer when the loop ends.
        connect(reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Kept so queued() still reports the count after the queue is closed.
    lastQueued_ = queue_.size();
    running_ = false;
    kick_.stop();
    if (clock_) clock_->cancelWake();
    waiting_ = false;
    if (reply_) {
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        // Disconnected before the abort, so the abort's finished signal does not reach answered().
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
    queue_.close();
    if (dryRunFile_) dryRunFile_->close();
    dryRunFile_.reset();
    emit statusChanged();
}

QString Forwarder::statusText() const {
    if (dryRun())
        return QStringLiteral("forwarding (dry run): %1 written to %2").arg(sent_).arg(options_.dryRunPath);
    QString text = QStringLiteral("forwarding: %1 sent, %2 refused, %3 in the queue").arg(sent_).arg(refused_).arg(queued());
    if (!lastAnswer_.isEmpty()) text += QStringLiteral("; last answer: ") + lastAnswer_;
    // Seconds left are rounded up and never below zero: 1500 ms left shows as 2 s.
    if (waiting_)
        text += QStringLiteral("; trying again in %1 s").arg((std::max<qint64>(0, nextTryMs_ - clock_->nowMs()) + 999) / 1000);
    return text;
}

bool Forwarder::isDuplicate(std::span<const std::uint8_t> frame, qint64 receiveMs) {
    // The key is the frame's raw bytes.
    std::string key(reinterpret_cast<const char*>(frame.data()), frame.size());
    newestReceive_ = std::max(newestReceive_, receiveMs);
    // Pruning runs only above 4096 entries and drops those older than the window before the newest
    // receive time, so the map stays larger while all entries are recent.
    if (recent_.size() > 4096)
        std::erase_if(recent_, [&](const auto& e) { return e.second < newestReceive_ - kDuplicateWindowMs; });
    const auto it = recent_.find(key);
    // A match within the window either way counts, so a copy with an earlier time is a duplicate
    // too.
    if (it != recent_.end() && std::llabs(it->second - receiveMs) <= kDuplicateWindowMs) return true;
    // A copy outside the window replaces the stored time and is forwarded.
    recent_[std::move(key)] = receiveMs;
    return false;
}

void Forwarder::frameDecoded(const DecodedFrame& frame) {
    const auto ms = receiveMsOf(frame);
    if (!ms) {
        ++notForwarded_;  // SatNOGS DB takes no frame without its time
        return;
    }
    if (!isAx25UiFrame(frame.buffer)) {
        ++notForwarded_;  // not the satellite's: not to be filed under its number
        return;
    }
    forwardFrame(frame.bytes(), *ms);
}

void Forwarder::forwardFrame(std::span<const std::uint8_t> frame, qint64 receiveMs) {
    // Once halted or stopped, frames are dropped without counting.
    if (!running_ || halted_) return;
    if (frame.empty()) {
        ++notForwarded_;
        return;
    }
    // Checked before the dry-run branch, so both paths count duplicates alike.
    if (isDuplicate(frame, receiveMs)) {
        ++duplicates_;
        return;
    }
    const QByteArray body = forwardFormBody(options_.station, frame, receiveMs);
    if (dryRun()) {
        const QByteArray line = "POST " + options_.station.url.toUtf8() + ' ' + body + '\n';
        // A short write or a failed flush halts the run: no more frames are written.
        if (dryRunFile_->write(line) != line.size() || !dryRunFile_->flush()) {
            halted_ = true;
            emit problem(QStringLiteral("the dry-run file %1 cannot be written: %2").arg(options_.dryRunPath, dryRunFile_->errorString()));
            return;
        }
        ++sent_;
        emit statusChanged();
        return;
    }
    QString why;
    if (!queue_.append(body, why)) {
        // Better no more frames than frames that a restart would not know of.
        halted_ = true;
        emit problem(why + QStringLiteral(": forwarding stopped"));
        emit statusChanged();
        return;
    }
    // The send waits for the next loop turn, so more frames can be appended before the sync.
    scheduleSend();
    emit statusChanged();
}

void Forwarder::scheduleSend() {
    // In the next turn of the event loop: the frames of one slice of the
    // stream go into the queue first and are synced together.
    if (running_ && !reply_ && !waiting_ && !queue_.empty() && !kick_.isActive()) kick_.start(0);
}

void Forwarder::sendNext() {
    if (!running_ || reply_ || waiting_ || queue_.empty()) return;
    QString why;
    QByteArray body;
    // Syncing before the post makes every frame the server may see durable, with everything
    // appended since the last sync.
    if (!queue_.sync(why) || !queue_.head(body, why)) {
        halted_ = true;
        emit problem(why + QStringLiteral(": forwarding stopped"));
        emit statusChanged();
        return;
    }
    QNetworkRequest request{QUrl(options_.station.url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("orvek-telemetry-decoder/") + kVersion);
    request.setTransferTimeout(options_.requestTimeoutMs);
    // Redirects are followed only when they do not lower the security, as from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    reply_ = network_->post(request, body);
    // Connected here, before stop() connects its own wait, so answered() runs first.
    connect(reply_, &QNetworkReply::finished, this, &Forwarder::answered);
}

void Forwarder::answered() {
    QNetworkReply* r = reply_;
    if (!r) return;
    // Cleared first, so scheduleSend() and sendNext() see nothing in flight.
    reply_ = nullptr;
    r->disconnect(this);
    // deleteLater keeps r readable for the rest of this method.
    r->deleteLater();
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QByteArray text = r->isOpen() ? r->readAll() : QByteArray();
    // Status 0 means no HTTP answer came: no connection, or the transfer timeout.
    if (status == 0) {
        // The transfer timeout aborts the reply, which reports OperationCanceledError.
        retryLater(r->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("no answer in time")
                                                                        : r->errorString());
        return;
    }
    const QString answer = QStringLiteral("HTTP %1%2").arg(status).arg(reason.isEmpty() ? QString() : u' ' + reason);
    // The frame's timestamp for the message is read back from its own queued form body.
    if (status >= 400 && status < 500) {
        // Refused for good: sending it again would be refused again.
        QByteArray body;
        QString why;
        queue_.head(body, why);
        const QUrlQuery fields{QString::fromLatin1(body)};
        const QString said = answerText(text);
        emit problem(QStringLiteral("frame of %1 dropped: the server answered %2%3")
                         .arg(fields.queryItemValue(QStringLiteral("timestamp")), answer,
                              said.isEmpty() ? QString() : QStringLiteral(": ") + said));
        ++refused_;
    } else if (status != 200 && status != 201) {
        const QString said = answerText(text);
        retryLater(said.isEmpty() ? answer : answer + QStringLiteral(": ") + said);
        return;
    } else {
        ++sent_;
    }
    lastAnswer_ = answer;
    // Any final answer ends the run of failures, so the next back-off starts at 5 s.
    failures_ = 0;
    QString why;
    if (!queue_.removeHead(why)) {
        // The marker did not move: the frame would be sent again after a
        // restart. Nothing more is sent until that is mended.
        halted_ = true;
        // Clearing running_ also stops scheduleSend() and forwardFrame() from doing anything.
        running_ = false;
        emit problem(why + QStringLiteral(": forwarding stopped"));
    }
    emit statusChanged();
    scheduleSend();
}

void Forwarder::retryLater(const QString& answer) {
    lastAnswer_ = answer;
    ++failures_;
    waiting_ = true;
    // Example: the third failure in a row waits 20 s from now.
    nextTryMs_ = clock_->nowMs() + backOffMs(failures_);
    // waiting_ is cleared before sendNext(), which sends nothing while it is set.
    clock_->wakeAt(nextTryMs_, [this] {
        waiting_ = false;
        sendNext();
    });
    emit statusChanged();
}

}  // namespace orvek
