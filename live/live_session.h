// A live session: frames received from a KISS TCP server (the ground-station
// decoder's KISS server, a software TNC) decoded into the store as they
// arrive, and every frame appended to a capture file. The connection is made
// again by itself after a failure or a close, waiting 1, 2, 4, ... up to 30
// seconds between attempts; a silent link is never given up.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "input/file_outcome.h"
#include "input/frame_log.h"
#include "live/capture_file.h"

class QTcpSocket;

namespace orvek {

class KissStreamDecoder;

struct HostPort {
    QString host;
    quint16 port = 0;
};

// "HOST:PORT" ("[::1]:8100" for an IPv6 address); nullopt when it is not one.
std::optional<HostPort> parseHostPort(const QString& text);

struct LiveOptions {
    HostPort server;
    // The capture file; when empty, a new file named by the session's start
    // time (UTC) in captureFolder, or in defaultCaptureFolder() when that is
    // empty too.
    QString capturePath;
    QString captureFolder;
    // A full history (1000 records) drops its oldest record to take a new one.
    bool dropOldestWhenFull = true;
    // Data frames to decode before the session takes no more; 0 for no limit.
    long frameLimit = 0;
};

class LiveSession : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Connecting, Connected, Waiting };

    // The store and the log must outlive the session.
    LiveSession(TelemetryStore& store, FrameLog& log, QObject* parent = nullptr);
    ~LiveSession() override;

    // Opens the capture file, then connects. A capture file that cannot be
    // made is said by captureProblem() and the session runs without one.
    // The store's counts are not touched: an open command resets them first.
    void start(const LiveOptions& options);
    // Closes the connection and the capture file (synced). Safe to call twice.
    void stop();

    State state() const { return state_; }
    QString stateText() const { return stateText_; }
    // Seconds before the next attempt, while waiting.
    int waitSeconds() const { return waitSeconds_; }
    // Delays between connection attempts, in seconds: 1, 2, 4, 8, 16, 30, 30, ...
    // counted from the last connection that delivered a frame: a server that
    // accepts and closes at once is not tried every second.
    // The capture file of the last start, also once stopped; empty when the
    // session has none.
    QString capturePath() const { return capturePath_; }
    bool capturing() const { return capture_.isOpen(); }
    // Data frames decoded, pieces too long and frames not stored, as for a file.
    const FileOutcome& outcome() const { return outcome_; }
    int framesNotCaptured() const { return framesNotCaptured_; }
    QString lastCaptureProblem() const { return captureProblem_; }
    // Capture files that disappeared or were replaced during the session,
    // each said as it was noticed: the frames written to them are not in
    // the capture file the session ends with.
    const QStringList& capturesLost() const { return capturesLost_; }
    qint64 bytesReceived() const { return bytesReceived_; }
    int connections() const { return connections_; }
    // While most of the session's data frames are not AX.25 UI frames (see
    // isAx25UiFrame): the text that says so, naming the server; else empty.
    QString streamProblem() const { return streamProblem_; }
    // True once frameLimit data frames were decoded: nothing more is read.
    bool frameLimitReached() const { return limitReached_; }

    static int backOffSeconds(int failedAttempts);
    // $XDG_DATA_HOME/orvek-telemetry-decoder/captures
    static QString defaultCaptureFolder();
    // The capture file's name for a session started at utc: "2026-12-13_01-20-19Z.kss".
    static QString captureFileName(const QDateTime& utc);

    // Hands bytes in as if the server had sent them (used by the socket).
    void receive(QByteArrayView bytes);

signals:
    void stateChanged(orvek::LiveSession::State state, const QString& text);
    // After each data frame: the type its type byte names (nothing for none)
    // and the record number it was stored as (0 when not stored).
    void frameDecoded(std::optional<orvek::FrameType> type, int record);
    // A capture file that could not be made or written; said once for each
    // run of failures.
    void captureProblem(const QString& text);
    // streamProblem() began or stopped to hold (then text is empty).
    void streamProblemChanged(const QString& text);
    // The session decoded the data frames of its frame limit.
    void frameLimitDone();

private:
    void connectNow();
    void readSlice();
    void socketFailed(const QString& why);
    void setState(State state, const QString& text);
    void openCapture();
    void onFrame(std::string_view escaped, const FrameBuffer& frame);
    void flushCapture();
    void syncCapture();
    void replaceLostCapture();
    void reportCaptureProblem(const QString& text);
    QString serverText() const;

    TelemetryStore& store_;
    FrameLog& log_;
    LiveOptions options_;
    FileOutcome outcome_;
    std::unique_ptr<KissStreamDecoder> decoder_;
    QTcpSocket* socket_ = nullptr;
    QTimer retryTimer_;
    QTimer connectTimer_;
    QTimer syncTimer_;
    QTimer sliceTimer_;
    QElapsedTimer sinceSync_;  // since the capture file's last sync
    State state_ = State::Stopped;
    QString stateText_ = QStringLiteral("stopped");
    int failedAttempts_ = 0;
    int waitSeconds_ = 0;
    int connections_ = 0;
    bool limitReached_ = false;
    qint64 bytesReceived_ = 0;
    CaptureFile capture_;
    QString capturePath_;
    std::vector<char> sliceBuffer_;  // the bytes of the slice being decoded
    std::string pendingCapture_;  // the frames of the bytes being decoded
    int pendingFrames_ = 0;       // data frames in pendingCapture_
    std::vector<std::size_t> pendingEnds_;  // where each of them ends there, with its receive time
    int framesNotCaptured_ = 0;
    bool captureFailing_ = false;
    QString captureProblem_;
    QStringList capturesLost_;
    QString streamProblem_;
    int connectionFrames_ = 0;  // frames received on the current connection
    std::string lastTimeFrame_;   // the stream's last receive-time frame on this connection
    std::array<bool, kTypeCount> fullSaid_{};
};

}  // namespace orvek
