#include "live/live_session.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpSocket>
#include <algorithm>

#include "input/kiss_reader.h"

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

LiveSession::LiveSession(TelemetryStore& store, FrameLog& log, QObject* parent)
    : QObject(parent), store_(store), log_(log) {
    retryTimer_.setSingleShot(true);
    connect(&retryTimer_, &QTimer::timeout, this, &LiveSession::connectNow);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        socketFailed(QStringLiteral("no answer from %1 within %2 s").arg(serverText()).arg(kConnectTimeoutMs / 1000));
    });
    sliceTimer_.setSingleShot(true);
    connect(&sliceTimer_, &QTimer::timeout, this, &LiveSession::readSlice);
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvek-telemetry-decoder/captures");
}

QString LiveSession::captureFileName(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral("Z.kss");
}

QString LiveSession::serverText() const {
    const QString host = options_.server.host.contains(u':') ? u'[' + options_.server.host + u']' : options_.server.host;
    return host + u':' + QString::number(options_.server.port);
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
    bytesReceived_ = 0;
    connections_ = 0;
    limitReached_ = false;
    failedAttempts_ = 0;
    fullSaid_ = {};
    lastTimeFrame_.clear();
    capturePath_.clear();
    decoder_ = std::make_unique<KissStreamDecoder>(store_, log_, outcome_);
    decoder_->markNotUiFrames = true;
    decoder_->onFrame = [this](std::string_view escaped, const FrameBuffer& frame) { onFrame(escaped, frame); };
    decoder_->onDecoded = [this](std::optional<FrameType> type, bool stored) {
        emit frameDecoded(type, type && stored ? store_.count(*type) : 0);
        if (options_.frameLimit > 0 && outcome_.dataFrames >= options_.frameLimit) {
            decoder_->stopFeeding();
            limitReached_ = true;
        }
    };
    openCapture();
    outcome_.path = capture_.isOpen() ? capture_.path() : std::string();
    if (!socket_) {
        socket_ = new QTcpSocket(this);
        socket_->setReadBufferSize(kReadAheadBytes);
        connect(socket_, &QTcpSocket::connected, this, [this] {
            connectTimer_.stop();
            socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            connectionFrames_ = 0;
            ++connections_;
            lastTimeFrame_.clear();
            setState(State::Connected, QStringLiteral("connected to %1").arg(serverText()));
        });
        connect(socket_, &QTcpSocket::readyRead, this, &LiveSession::readSlice);
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            switch (error) {
                case QAbstractSocket::ConnectionRefusedError:
                    socketFailed(QStringLiteral("%1 refused the connection").arg(serverText()));
                    break;
                case QAbstractSocket::HostNotFoundError:
                    socketFailed(QStringLiteral("unknown host %1").arg(options_.server.host));
                    break;
                case QAbstractSocket::RemoteHostClosedError:
                    socketFailed(QStringLiteral("%1 closed the connection").arg(serverText()));
                    break;
                default:
                    socketFailed(QStringLiteral("%1: %2").arg(serverText(), socket_->errorString()));
            }
        });
    }
    connectNow();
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
    retryTimer_.stop();
    connectTimer_.stop();
    sliceTimer_.stop();
    bool cut = false;
    if (socket_) {
        // What was read ahead is decoded (at most kReadAheadBytes): what TCP
        // still holds is not waited for.
        if (state_ == State::Connected && socket_->bytesAvailable() > 0) receive(socket_->read(socket_->bytesAvailable()));
        cut = state_ == State::Connected && decoder_ && !limitReached_ && decoder_->midFrame();
        state_ = State::Stopped;
        socket_->abort();
    }
    if (decoder_) decoder_->finish();
    syncTimer_.stop();
    if (capture_.isOpen()) {
        if (!capture_.sync())
            reportCaptureProblem(QStringLiteral("the capture file could not be synced to disk: %1")
                                     .arg(QString::fromStdString(capture_.error())));
        capture_.close();
    }
    if (wasRunning)
        setState(State::Stopped, cut ? QStringLiteral("stopped in the middle of a frame: its bytes are dropped")
                                     : QStringLiteral("stopped"));
}

void LiveSession::readSlice() {
    if (state_ != State::Connected || limitReached_) return;
    // Into the same buffer every time: a burst is hundreds of slices a second.
    sliceBuffer_.resize(static_cast<std::size_t>(kSliceBytes));
    const qint64 n = socket_->read(sliceBuffer_.data(), kSliceBytes);
    if (n > 0) receive(QByteArrayView(sliceBuffer_.data(), n));
    // The rest of a burst in the next turns of the event loop: the program
    // stays responsive while a whole recorded pass arrives at once.
    if (socket_->bytesAvailable() > 0 && !sliceTimer_.isActive()) sliceTimer_.start(0);
}

void LiveSession::connectNow() {
    if (!socket_) return;
    setState(State::Connecting, QStringLiteral("connecting to %1").arg(serverText()));
    socket_->abort();
    connectTimer_.start(kConnectTimeoutMs);
    socket_->connectToHost(options_.server.host, options_.server.port);
}

void LiveSession::socketFailed(const QString& why) {
    if (state_ != State::Connecting && state_ != State::Connected) return;
    connectTimer_.stop();
    sliceTimer_.stop();
    QString text = why;
    if (state_ == State::Connected) {
        if (socket_->bytesAvailable() > 0) receive(socket_->read(socket_->bytesAvailable()));
        if (decoder_->midFrame() && !limitReached_) text += QStringLiteral(" in the middle of a frame: its bytes are dropped");
        decoder_->finish();
    }
    // Back to the shortest wait only after a connection that delivered
    // frames: one closed at once counts as a failed attempt.
    if (state_ == State::Connected && connectionFrames_ > 0) failedAttempts_ = 0;
    // abort() may report again; the state below keeps that from counting twice.
    state_ = State::Waiting;
    socket_->abort();
    waitSeconds_ = backOffSeconds(failedAttempts_);
    ++failedAttempts_;
    retryTimer_.start(waitSeconds_ * 1000);
    setState(State::Waiting, QStringLiteral("%1; trying again in %2 s").arg(text).arg(waitSeconds_));
}

void LiveSession::setState(State state, const QString& text) {
    state_ = state;
    stateText_ = text;
    if (state != State::Waiting) waitSeconds_ = 0;
    emit stateChanged(state, text);
}

void LiveSession::receive(QByteArrayView bytes) {
    if (!decoder_ || bytes.isEmpty() || limitReached_) return;
    decoder_->feed(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    bytesReceived_ += static_cast<qint64>(decoder_->bytesUsed());
    flushCapture();
    // Frames of another kind than the satellite's, counted for this
    // session's server: most of them means the wrong port or program.
    const bool most = outcome_.notUiFrames * 2 > outcome_.dataFrames;
    if (most != !streamProblem_.isEmpty()) {
        streamProblem_ = most ? QStringLiteral("most frames from %1 are not AX.25 UI frames: is this the satellite's KISS server?")
                                    .arg(serverText())
                              : QString();
        emit streamProblemChanged(streamProblem_);
    }
    if (limitReached_) emit frameLimitDone();
}

void LiveSession::onFrame(std::string_view escaped, const FrameBuffer& frame) {
    ++connectionFrames_;
    if (frame.bytes[0] == 9) {
        // Kept for the data frames that follow it: in the capture file each
        // data frame goes with its receive time, so that a frame written
        // after one that could not be written still reads back with its own.
        lastTimeFrame_.assign(1, '\xC0');
        lastTimeFrame_.append(escaped);
        lastTimeFrame_ += '\xC0';
        return;
    }
    if (lastTimeFrame_.empty()) {
        // No receive time from the stream on this connection (a software TNC
        // sends none): the frame gets the local clock at its arrival, here
        // and in the capture file.
        const auto ms = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch());
        store_.receiveTimestamp = formatReceiveTime(ms);
        store_.receiveTimeMs = ms;
        if (capture_.isOpen()) pendingCapture_ += kissTimeFrame(ms);
    } else if (capture_.isOpen()) {
        pendingCapture_ += lastTimeFrame_;
    }
    if (capture_.isOpen()) {
        pendingCapture_ += '\xC0';
        pendingCapture_.append(escaped);
        pendingCapture_ += '\xC0';
        pendingEnds_.push_back(pendingCapture_.size());
        ++pendingFrames_;
    }
    const std::optional<FrameType> type = typeOfTypeByte(frame.bytes[18]);
    if (options_.dropOldestWhenFull && type && store_.dropOldest(*type)) {
        auto& said = fullSaid_[typeIndex(*type)];
        if (!said) {
            said = true;
            log_.appendLine("type " + std::to_string(typeNumber(*type)) +
                            ": 1000 records held, each new record now takes the place of the oldest"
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
