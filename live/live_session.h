// A live session: frames received from KISS TCP servers (the ground-station
// decoder's KISS server, a software TNC) decoded into the store as they
// arrive, and every frame appended to a capture file. Each connection is made
// again by itself after a failure or a close, waiting 1, 2, 4, ... up to 30
// seconds between attempts; a silent link is never given up.
// With several servers (receivers of one station, a friend's station) their
// frames are decoded in the order they arrive into one store and one capture
// file; the same bytes from any of them within 60 s are the same
// transmission heard again: decoded and captured once, and the frame sinks
// told of each further server that delivered it.
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/decoder.h"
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

// "HOST:PORT", "[::1]:PORT" for an IPv6 address.
QString hostPortText(const HostPort& server);

struct LiveOptions {
    // The one server, when servers is empty.
    HostPort server;
    // Several servers at once, each connected on its own.
    std::vector<HostPort> servers;
    // The capture file; when empty, a new file named by the session's start
    // time (UTC) in captureFolder, or in defaultCaptureFolder() when that is
    // empty too.
    QString capturePath;
    QString captureFolder;
    // A full history (1000 records) drops its oldest record to take a new one.
    bool dropOldestWhenFull = true;
    // Data frames to decode before the session takes no more; 0 for no limit.
    long frameLimit = 0;
    // With several servers, two frames with the same bytes this close are
    // one transmission. A session with one server takes its stream as it
    // comes, repeats included.
    qint64 sameFrameWindowMs = kDuplicateWindowSeconds * 1000;
};

class LiveSession : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Connecting, Connected, Waiting };

    // One server of the session as the status shows it.
    struct SourceStatus {
        HostPort server;
        // "live:HOST:PORT": the input a frame sink is told a frame came from.
        std::string name;
        State state = State::Stopped;
        QString stateText;
        int waitSeconds = 0;
        int connections = 0;
        int frames = 0;        // data frames it delivered, duplicates included
        int duplicates = 0;    // of those, dropped as received within 60 s already
        int notUiFrames = 0;   // of those, not AX.25 UI frames
        QString streamProblem;  // see streamProblem()
        // "127.0.0.1:8100 connected, 812 frames", "10.0.0.7:8001 trying again in 8 s"
        QString summary() const;
        // "3 dropped as received within 60 s already": the part of each
        // server's closing line that the window and orvek-decode share.
        QString duplicatesText() const;
    };

    // The decoder (and its store) and the log must outlive the session.
    LiveSession(FrameDecoder& decoder, FrameLog& log, QObject* parent = nullptr);
    ~LiveSession() override;

    // Opens the capture file, then connects. A capture file that cannot be
    // made is said by captureProblem() and the session runs without one.
    // The store's counts are not touched: an open command resets them first.
    void start(const LiveOptions& options);
    // Closes the connection and the capture file (synced). Safe to call twice.
    void stop();

    // With several servers: Connected while one is, else Connecting while
    // one tries, else Waiting.
    State state() const { return state_; }
    // The server's state in words; with several, each one's summary() joined by "; ".
    QString stateText() const;
    // Seconds before the next attempt, while waiting (the soonest of several).
    int waitSeconds() const;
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
    // Connections made, to all servers together.
    int connections() const;
    // While most of a server's data frames are not AX.25 UI frames (see
    // isAx25UiFrame): the text that says so, naming the server (each such
    // server, joined by "; "); else empty.
    QString streamProblem() const { return streamProblem_; }
    // The servers of the last start, in the order given.
    std::vector<SourceStatus> sources() const;
    // Frames dropped as the same bytes as a frame received within 60 s.
    int duplicatesDropped() const { return outcome_.duplicatesDropped; }

    static int backOffSeconds(int failedAttempts);
    // "captures" in programDataFolder(): $XDG_DATA_HOME/orvek-telemetry-decoder/captures
    static QString defaultCaptureFolder();
    // The capture file's name for a session started at utc: "2026-12-13_01-20-19Z.kss".
    static QString captureFileName(const QDateTime& utc);

    // Hands bytes in as if the server (the first one, or server number
    // source) had sent them (used by the sockets).
    void receive(QByteArrayView bytes) { receive(0, bytes); }
    void receive(std::size_t source, QByteArrayView bytes);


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
    struct Source;
    void connectNow(Source& source);
    void readSlice(Source& source);
    void socketFailed(Source& source, const QString& why);
    void setState(Source& source, State state, const QString& text);
    void updateState();
    void updateStreamProblem(Source& source);
    void openCapture();
    void onFrame(Source& source, std::string_view escaped, const FrameBuffer& frame);
    // True for the bytes of a frame decoded in the last sameFrameWindowMs.
    bool sameFrameAgain(const FrameBuffer& frame);
    void flushCapture();
    void syncCapture();
    void replaceLostCapture();
    void reportCaptureProblem(const QString& text);

    FrameDecoder& decoder_;
    FrameLog& log_;
    LiveOptions options_;
    FileOutcome outcome_;
    std::vector<std::unique_ptr<Source>> sources_;
    QTimer syncTimer_;
    QElapsedTimer sinceSync_;  // since the capture file's last sync
    State state_ = State::Stopped;
    QString stateText_ = QStringLiteral("stopped");  // the last one said, with one server
    bool limitReached_ = false;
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
    std::array<bool, kTypeCount> fullSaid_{};
    // The frames decoded in the last sameFrameWindowMs, by their bytes:
    // when (on clock_); oldest first in recentOrder_.
    std::unordered_map<std::string, qint64> recent_;
    std::deque<std::pair<qint64, std::string>> recentOrder_;
    QElapsedTimer clock_;
};

}  // namespace orvek
