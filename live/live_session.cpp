#include "live/live_session.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpSocket>
#include <algorithm>

#include "core/data_folder.h"
#include "core/decoder.h"
#include "input/kiss_escape.h"
#include "input/kiss_reader.h"
#include "input/received_frames.h"

namespace orvek {

namespace {

constexpr int kLongestWaitSeconds = 30;
constexpr int kConnectTimeoutMs = 10000;
constexpr int kSyncIntervalMs = 1000;
// Bytes decoded in one turn of the event loop (about a millisecond's work).
constexpr qint64 kSliceBytes = 64 * 1024;
// What the socket reads ahead of the decoding. Beyond it the kernel's
// buffers fill and TCP slows the server down: a server faster than the
// decoding costs no memory, and a stop never waits for a backlog.
constexpr qint64 kReadAheadBytes = 4 * kSliceBytes;
// Frames kept to find the same bytes again: a minute of 300 frames a second,
// a hundred times a satellite's rate, in about 10 MB.
constexpr std::size_t kMostRecentFrames = 18000;

}  // namespace

std::optional<HostPort> parseHostPort(const QString& text) {
    const QString t = text.trimmed();
    QString host;
    QString port;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close < 0 || close + 1 >= t.size() || t[close + 1] != u':') return std::nullopt;
        host = t.mid(1, close - 1);
        port = t.mid(close + 2);
    } else {
        const qsizetype colon = t.lastIndexOf(u':');
        if (colon <= 0 || t.indexOf(u':') != colon) return std::nullopt;
        host = t.left(colon);
        port = t.mid(colon + 1);
    }
    bool ok = false;
    const uint n = port.toUInt(&ok, 10);
    if (host.isEmpty() || !ok || n < 1 || n > 65535 || port.startsWith(u'+')) return std::nullopt;
    return HostPort{host, static_cast<quint16>(n)};
}

// One server of the session: its connection, its back-off and the framing
// of its stream (a frame cut between two reads is kept with its server).
struct LiveSession::Source {
    std::size_t index = 0;
    SourceStatus status;
    QString text;  // "HOST:PORT"
    std::unique_ptr<KissStreamDecoder> decoder;
    QTcpSocket* socket = nullptr;
    QTimer retryTimer;
    QTimer connectTimer;
    QTimer sliceTimer;
    int failedAttempts = 0;
    int connectionFrames = 0;    // frames received on the current connection
    std::string lastTimeFrame;   // the stream's last receive-time frame on this connection
    // The receive time its stream last gave (or the clock gave its last
    // frame): with several servers each frame is stored with its own
    // server's, whatever another server's frames said in between.
    std::string timestamp;
    std::uint64_t timeMs = 0;

    ~Source() {
        if (socket) {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
    }
};

QString hostPortText(const HostPort& server) {
    const QString host = server.host.contains(u':') ? u'[' + server.host + u']' : server.host;
    return host + u':' + QString::number(server.port);
}

QString LiveSession::SourceStatus::summary() const {
    const QString where = hostPortText(server);
    QString text;
    switch (state) {
        case State::Stopped: text = where + QStringLiteral(" stopped"); break;
        case State::Connecting: text = where + QStringLiteral(" connecting"); break;
        case State::Connected: text = where + QStringLiteral(" connected"); break;
        case State::Waiting: text = where + QStringLiteral(" trying again in %1 s").arg(waitSeconds); break;
    }
    if (state == State::Connected || frames > 0) text += QStringLiteral(", %1 frames").arg(frames);
    return text;
}

QString LiveSession::SourceStatus::duplicatesText() const {
    return QStringLiteral("%1 dropped as received within %2 s already").arg(duplicates).arg(kDuplicateWindowSeconds);
}

LiveSession::LiveSession(FrameDecoder& decoder, FrameLog& log, QObject* parent)
    : QObject(parent), decoder_(decoder), log_(log) {
    syncTimer_.setInterval(kSyncIntervalMs);
    connect(&syncTimer_, &QTimer::timeout, this, &LiveSession::syncCapture);
}

LiveSession::~LiveSession() { stop(); }

int LiveSession::backOffSeconds(int failedAttempts) {
    if (failedAttempts <= 0) return 1;
    if (failedAttempts >= 5) return kLongestWaitSeconds;
    return std::min(kLongestWaitSeconds, 1 << failedAttempts);
}

QString LiveSession::defaultCaptureFolder() {
    return QFile::decodeName(QByteArray::fromStdString(programDataPath("captures")));
}

QString LiveSession::captureFileName(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral("Z.kss");
}

QString LiveSession::stateText() const {
    if (sources_.size() <= 1) return stateText_;
    QStringList parts;
    for (const auto& s : sources_) parts << s->status.summary();
    return parts.join(QStringLiteral("; "));
}

int LiveSession::waitSeconds() const {
    int soonest = 0;
    for (const auto& s : sources_)
        if (s->status.state == State::Waiting && (soonest == 0 || s->status.waitSeconds < soonest)) soonest = s->status.waitSeconds;
    return soonest;
}

int LiveSession::connections() const {
    int n = 0;
    for (const auto& s : sources_) n += s->status.connections;
    return n;
}

std::vector<LiveSession::SourceStatus> LiveSession::sources() const {
    std::vector<SourceStatus> all;
    for (const auto& s : sources_) all.push_back(s->status);
    return all;
}

void LiveSession::start(const LiveOptions& options) {
    stop();
    options_ = options;
    outcome_ = FileOutcome{};
    framesNotCaptured_ = 0;
    captureFailing_ = false;
    captureProblem_.clear();
    capturesLost_.clear();
    streamProblem_.clear();
    limitReached_ = false;
    fullSaid_ = {};
    capturePath_.clear();
    recent_.clear();
    recentOrder_.clear();
    clock_.start();
    sources_.clear();
    const std::vector<HostPort> servers = options_.servers.empty() ? std::vector<HostPort>{options_.server} : options_.servers;
    for (const HostPort& server : servers) {
        auto source = std::make_unique<Source>();
        Source& s = *source;
        s.index = sources_.size();
        s.status.server = server;
        s.text = hostPortText(server);
        s.status.name = "live:" + server.host.toStdString() + ":" + std::to_string(server.port);
        s.timestamp = decoder_.receiveTime();
        s.timeMs = decoder_.receiveTimeMs();
        s.decoder = std::make_unique<KissStreamDecoder>(decoder_, log_, outcome_);
        s.decoder->markNotUiFrames = true;
        s.decoder->source = s.status.name;
        s.decoder->onFrame = [this, &s](std::string_view escaped, const FrameBuffer& frame) { onFrame(s, escaped, frame); };
        s.decoder->onDecoded = [this, &s](std::optional<FrameType> type, bool stored) {
            emit frameDecoded(type, type && stored ? decoder_.store().count(*type) : 0);
            if (options_.frameLimit > 0 && outcome_.dataFrames >= options_.frameLimit) {
                s.decoder->stopFeeding();
                limitReached_ = true;
            }
        };
        s.retryTimer.setSingleShot(true);
        connect(&s.retryTimer, &QTimer::timeout, this, [this, &s] { connectNow(s); });
        s.connectTimer.setSingleShot(true);
        connect(&s.connectTimer, &QTimer::timeout, this, [this, &s] {
            socketFailed(s, QStringLiteral("no answer from %1 within %2 s").arg(s.text).arg(kConnectTimeoutMs / 1000));
        });
        s.sliceTimer.setSingleShot(true);
        connect(&s.sliceTimer, &QTimer::timeout, this, [this, &s] { readSlice(s); });
        s.socket = new QTcpSocket(this);
        s.socket->setReadBufferSize(kReadAheadBytes);
        connect(s.socket, &QTcpSocket::connected, this, [this, &s] {
            s.connectTimer.stop();
            s.socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            s.connectionFrames = 0;
            ++s.status.connections;
            s.lastTimeFrame.clear();
            setState(s, State::Connected, QStringLiteral("connected to %1").arg(s.text));
        });
        connect(s.socket, &QTcpSocket::readyRead, this, [this, &s] { readSlice(s); });
        connect(s.socket, &QTcpSocket::errorOccurred, this, [this, &s](QAbstractSocket::SocketError error) {
            switch (error) {
                case QAbstractSocket::ConnectionRefusedError:
                    socketFailed(s, QStringLiteral("%1 refused the connection").arg(s.text));
                    break;
                case QAbstractSocket::HostNotFoundError:
                    socketFailed(s, QStringLiteral("unknown host %1").arg(s.status.server.host));
                    break;
                case QAbstractSocket::RemoteHostClosedError:
                    socketFailed(s, QStringLiteral("%1 closed the connection").arg(s.text));
                    break;
                default:
                    socketFailed(s, QStringLiteral("%1: %2").arg(s.text, s.socket->errorString()));
            }
        });
        sources_.push_back(std::move(source));
    }
    openCapture();
    outcome_.path = capture_.isOpen() ? capture_.path() : std::string();
    for (const auto& s : sources_) connectNow(*s);
}

void LiveSession::openCapture() {
    QString path = options_.capturePath;
    if (path.isEmpty()) {
        const QString folder = options_.captureFolder.isEmpty() ? defaultCaptureFolder() : options_.captureFolder;
        if (!QDir().mkpath(folder)) {
            reportCaptureProblem(QStringLiteral("not capturing: the folder %1 cannot be made").arg(folder));
            return;
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QString name = captureFileName(now);
        // A second session in the same second gets "..._2.kss".
        for (int n = 1; n < 100; ++n) {
            path = QDir(folder).filePath(n == 1 ? name : name.chopped(4) + QStringLiteral("_%1.kss").arg(n));
            if (capture_.open(QFile::encodeName(path).toStdString(), true) || !QFileInfo::exists(path)) break;
        }
    } else {
        capture_.open(QFile::encodeName(path).toStdString(), false);
    }
    if (!capture_.isOpen()) {
        reportCaptureProblem(QStringLiteral("not capturing: %1 cannot be written: %2")
                                 .arg(path, QString::fromStdString(capture_.error())));
        return;
    }
    captureFailing_ = false;
    capturePath_ = path;
    syncTimer_.start();
    sinceSync_.start();
}

void LiveSession::stop() {
    const bool wasRunning = state_ != State::Stopped;
    QString cutFrom;
    for (const auto& source : sources_) {
        Source& s = *source;
        s.retryTimer.stop();
        s.connectTimer.stop();
        s.sliceTimer.stop();
        const bool connected = s.status.state == State::Connected;
        // What was read ahead is decoded (at most kReadAheadBytes): what TCP
        // still holds is not waited for.
        if (connected && s.socket->bytesAvailable() > 0) receive(s.index, s.socket->read(s.socket->bytesAvailable()));
        if (connected && !limitReached_ && s.decoder->midFrame()) cutFrom += (cutFrom.isEmpty() ? "" : ", ") + s.text;
        s.status.state = State::Stopped;
        s.status.stateText = QStringLiteral("stopped");
        s.status.waitSeconds = 0;
        s.socket->abort();
        s.decoder->finish();
    }
    state_ = State::Stopped;
    syncTimer_.stop();
    if (capture_.isOpen()) {
        if (!capture_.sync())
            reportCaptureProblem(QStringLiteral("the capture file could not be synced to disk: %1")
                                     .arg(QString::fromStdString(capture_.error())));
        capture_.close();
    }
    if (!wasRunning) return;
    QString text = QStringLiteral("stopped");
    if (!cutFrom.isEmpty())
        text = sources_.size() == 1 ? QStringLiteral("stopped in the middle of a frame: its bytes are dropped")
                                    : QStringLiteral("stopped in the middle of a frame from %1: its bytes are dropped").arg(cutFrom);
    stateText_ = text;
    emit stateChanged(State::Stopped, text);
}

void LiveSession::readSlice(Source& s) {
    if (s.status.state != State::Connected || limitReached_) return;
    // Into the same buffer every time: a burst is hundreds of slices a second.
    sliceBuffer_.resize(static_cast<std::size_t>(kSliceBytes));
    const qint64 n = s.socket->read(sliceBuffer_.data(), kSliceBytes);
    if (n > 0) receive(s.index, QByteArrayView(sliceBuffer_.data(), n));
    // The rest of a burst in the next turns of the event loop: the program
    // stays responsive while a whole recorded pass arrives at once, and the
    // other servers' frames are taken in between.
    if (s.socket->bytesAvailable() > 0 && !s.sliceTimer.isActive()) s.sliceTimer.start(0);
}

void LiveSession::connectNow(Source& s) {
    setState(s, State::Connecting, QStringLiteral("connecting to %1").arg(s.text));
    s.socket->abort();
    s.connectTimer.start(kConnectTimeoutMs);
    s.socket->connectToHost(s.status.server.host, s.status.server.port);
}

void LiveSession::socketFailed(Source& s, const QString& why) {
    const State was = s.status.state;
    if (was != State::Connecting && was != State::Connected) return;
    s.connectTimer.stop();
    s.sliceTimer.stop();
    QString text = why;
    if (was == State::Connected) {
        if (s.socket->bytesAvailable() > 0) receive(s.index, s.socket->read(s.socket->bytesAvailable()));
        if (s.decoder->midFrame() && !limitReached_) text += QStringLiteral(" in the middle of a frame: its bytes are dropped");
        s.decoder->finish();
    }
    // Back to the shortest wait only after a connection that delivered
    // frames: one closed at once counts as a failed attempt.
    if (was == State::Connected && s.connectionFrames > 0) s.failedAttempts = 0;
    // abort() may report again; the state below keeps that from counting twice.
    s.status.state = State::Waiting;
    s.socket->abort();
    const int wait = backOffSeconds(s.failedAttempts);
    ++s.failedAttempts;
    s.status.waitSeconds = wait;
    s.retryTimer.start(wait * 1000);
    setState(s, State::Waiting, QStringLiteral("%1; trying again in %2 s").arg(text).arg(wait));
}

void LiveSession::setState(Source& s, State state, const QString& text) {
    s.status.state = state;
    s.status.stateText = text;
    if (state != State::Waiting) s.status.waitSeconds = 0;
    updateState();
    stateText_ = text;
    emit stateChanged(state_, text);
}

void LiveSession::updateState() {
    const auto any = [this](State st) {
        return std::any_of(sources_.begin(), sources_.end(), [st](const auto& s) { return s->status.state == st; });
    };
    state_ = any(State::Connected)    ? State::Connected
             : any(State::Connecting) ? State::Connecting
             : any(State::Waiting)    ? State::Waiting
                                      : State::Stopped;
}

void LiveSession::receive(std::size_t source, QByteArrayView bytes) {
    if (source >= sources_.size() || bytes.isEmpty() || limitReached_) return;
    Source& s = *sources_[source];
    const bool several = sources_.size() > 1;
    if (several) {
        // The decoder holds one receive time: each server's is put back before its bytes.
        decoder_.setReceiveTime(s.timestamp, s.timeMs);
    }
    s.decoder->feed(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    if (several) {
        s.timestamp = decoder_.receiveTime();
        s.timeMs = decoder_.receiveTimeMs();
    }
    flushCapture();
    updateStreamProblem(s);
    if (limitReached_) emit frameLimitDone();
}

void LiveSession::updateStreamProblem(Source& s) {
    // Frames of another kind than the satellite's, counted for each server:
    // most of them means the wrong port or program.
    const bool most = s.status.notUiFrames * 2 > s.status.frames;
    if (most == !s.status.streamProblem.isEmpty()) return;
    s.status.streamProblem =
        most ? QStringLiteral("most frames from %1 are not AX.25 UI frames: is this the satellite's KISS server?").arg(s.text)
             : QString();
    QStringList all;
    for (const auto& other : sources_)
        if (!other->status.streamProblem.isEmpty()) all << other->status.streamProblem;
    streamProblem_ = all.join(QStringLiteral("; "));
    emit streamProblemChanged(s.status.streamProblem);
}

bool LiveSession::sameFrameAgain(const FrameBuffer& frame) {
    const qint64 now = clock_.elapsed();
    while (!recentOrder_.empty() && recentOrder_.front().first < now - options_.sameFrameWindowMs) {
        const auto it = recent_.find(recentOrder_.front().second);
        if (it != recent_.end() && it->second == recentOrder_.front().first) recent_.erase(it);
        recentOrder_.pop_front();
    }
    const int count = std::clamp<int>(frame.count, 0, kFrameBufferSize - 1);
    std::string bytes(reinterpret_cast<const char*>(frame.bytes.data() + 1), static_cast<std::size_t>(count));
    // Whichever server delivered it first, also this one (a server that
    // sends its last frames again after a reconnection).
    if (recent_.contains(bytes)) return true;
    recent_.emplace(bytes, now);
    recentOrder_.emplace_back(now, std::move(bytes));
    // Servers flooding the session must not fill memory with a minute of
    // frames: beyond kMostRecentFrames the oldest are forgotten sooner.
    while (recentOrder_.size() > kMostRecentFrames) {
        const auto it = recent_.find(recentOrder_.front().second);
        if (it != recent_.end() && it->second == recentOrder_.front().first) recent_.erase(it);
        recentOrder_.pop_front();
    }
    return false;
}

void LiveSession::onFrame(Source& s, std::string_view escaped, const FrameBuffer& frame) {
    ++s.connectionFrames;
    if (frame.bytes[0] == kKissTimeCommand) {
        // Kept for the data frames that follow it: in the capture file each
        // data frame goes with its receive time, so that a frame written
        // after one that could not be written still reads back with its own.
        s.lastTimeFrame.clear();
        appendKissFramed(s.lastTimeFrame, escaped);
        return;
    }
    ++s.status.frames;
    if (!isAx25UiFrame(frame)) ++s.status.notUiFrames;
    if (s.lastTimeFrame.empty()) {
        // No receive time from the stream on this connection (a software TNC
        // sends none): the frame gets the local clock at its arrival, here
        // and in the capture file.
        const auto ms = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
        decoder_.setReceiveTime(formatReceiveTime(ms), ms);
    }
    if (sources_.size() > 1 && sameFrameAgain(frame)) {
        // Heard by another receiver first: decoded and captured once, and
        // the sinks (the archive) learn that this server delivered it too.
        ++s.status.duplicates;
        ++outcome_.duplicatesDropped;
        const int count = std::clamp<int>(frame.count, 0, kFrameBufferSize - 1);
        // Its receive time as the sinks read it for a decoded frame: the
        // text, which a binary receive time has been written into.
        const auto time = parseUtcTime(decoder_.receiveTime());
        const std::int64_t receivedAt = time ? time->seconds : static_cast<std::int64_t>(decoder_.receiveTimeMs() / 1000);
        decoder_.skip({{frame.bytes.data() + 1, static_cast<std::size_t>(count)}, receivedAt, s.status.name});
        s.decoder->dropFrame();
        return;
    }
    if (capture_.isOpen()) {
        if (s.lastTimeFrame.empty()) appendKissTimeFrame(pendingCapture_, decoder_.receiveTimeMs());
        else pendingCapture_ += s.lastTimeFrame;
        appendKissFramed(pendingCapture_, escaped);
        pendingEnds_.push_back(pendingCapture_.size());
        ++pendingFrames_;
    }
    const std::optional<FrameType> type = typeOfTypeByte(frame.bytes[kTypeByteIndex]);
    if (options_.dropOldestWhenFull && type && decoder_.store().dropOldest(*type)) {
        auto& said = fullSaid_[typeIndex(*type)];
        if (!said) {
            said = true;
            log_.appendLine("type " + std::to_string(typeNumber(*type)) + ": " + std::to_string(kHistoryCapacity) +
                            " records held, each new record now takes the place of the oldest"
                            " (the capture file keeps every frame)");
        }
    }
}

void LiveSession::flushCapture() {
    if (pendingCapture_.empty()) return;
    const std::size_t written = capture_.append(pendingCapture_, pendingEnds_);
    if (written == pendingEnds_.size()) {
        if (captureFailing_) {
            captureFailing_ = false;
            captureProblem_.clear();
            emit captureProblem(QStringLiteral("the capture file is written again"));
        }
    } else {
        framesNotCaptured_ += pendingFrames_ - static_cast<int>(written);
        reportCaptureProblem(QStringLiteral("frames could not be written to the capture file %1: %2")
                                 .arg(QString::fromStdString(capture_.path()), QString::fromStdString(capture_.error())));
    }
    pendingCapture_.clear();
    pendingEnds_.clear();
    pendingFrames_ = 0;
    // The timer's turn may come late while a burst is decoded: a kill must
    // never lose more than the last second.
    if (capture_.isOpen() && sinceSync_.hasExpired(kSyncIntervalMs)) syncCapture();
}

void LiveSession::syncCapture() {
    sinceSync_.start();
    if (!capture_.sync()) reportCaptureProblem(QStringLiteral("the capture file could not be synced to disk: %1")
                                                   .arg(QString::fromStdString(capture_.error())));
    if (capture_.isOpen() && !capture_.stillAtPath()) replaceLostCapture();
}

void LiveSession::replaceLostCapture() {
    // Frames written to a file nobody can find again are as good as lost:
    // a new file is started in the same folder (made again if it went too).
    const QString lost = capturePath_;
    capture_.close();
    options_.capturePath.clear();
    options_.captureFolder = QFileInfo(lost).absolutePath();
    openCapture();
    const QString text = capture_.isOpen()
                             ? QStringLiteral("the capture file %1 was removed or replaced during the session; capturing now to %2")
                                   .arg(lost, capturePath_)
                             : QStringLiteral("the capture file %1 was removed or replaced during the session").arg(lost);
    capturesLost_ << text;
    emit captureProblem(text);
}

void LiveSession::reportCaptureProblem(const QString& text) {
    if (captureFailing_ && text == captureProblem_) return;
    captureFailing_ = true;
    captureProblem_ = text;
    emit captureProblem(text);
}

}  // namespace orvek
