/*
 * Runs a live KISS session inside a Qt event loop and reports its results. listen first checks the
 * HOST:PORT list. It installs SIGINT and SIGTERM handlers that write to a pipe, connects the
 * session's signals to message and to quit, and starts the session on the loop's first pass. When
 * the loop ends, it stops the session, restores the signals, records the capture file in the open
 * state, and turns lost captures, servers never connected and capture failures into status 1.
 */
#include "cli/listen.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "live/live_session.h"

namespace orvek::cli {

namespace {

// SIGINT and SIGTERM write a byte here; the event loop reads it and ends
// the session in the ordinary way.
int signalPipe[2] = {-1, -1};

// Only write is called in the handler, and errno is saved and restored so the interrupted code
// sees its own value. On a full pipe the non-blocking write fails instead of blocking, while a
// byte already waiting still wakes the loop.
void onSignal(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &b, 1);
    errno = saved;
}

}  // namespace

int listen(int argc, char** argv, const ListenRequest& request, OpenState& state, FrameLog& log,
           FileOutcome& outcome, const std::function<void(const std::string&)>& message) {
    std::vector<HostPort> servers;
    for (const std::string& text : request.servers) {
        const auto server = parseHostPort(QString::fromLocal8Bit(text.c_str()));
        if (!server) {
            message("orvek-decode: --listen takes HOST:PORT, not \"" + text + "\"");
            return 2;
        }
        // Duplicates are compared on the parsed host and port, so the same server given twice is
        // refused with status 2 before any connection is made.
        for (const HostPort& earlier : servers)
            if (earlier.host == server->host && earlier.port == server->port) {
                message("orvek-decode: --listen " + text + " is given twice");
                return 2;
            }
        servers.push_back(*server);
    }
    // Forwarding may have made the application already.
    std::unique_ptr<QCoreApplication> ownApp;
    // ownApp is declared before the session, notifier and timers, so it is destroyed after them.
    if (!QCoreApplication::instance()) ownApp = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *QCoreApplication::instance();

    // Both ends are non-blocking, so the handler never blocks and the reading loop stops once the
    // pipe is empty. O_CLOEXEC keeps both ends out of any program executed later.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        message("orvek-decode: no pipe for the signals");
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A write beyond the file size limit fails with EFBIG and is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    LiveSession session(state.decoder, log);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char b[16];
        // Drains every pending byte, so several signals in a row end in one quit.
        while (::read(signalPipe[0], b, sizeof b) > 0) {
        }
        app.quit();
    });
    QObject::connect(&session, &LiveSession::stateChanged, &app,
                     [&](LiveSession::State, const QString& text) { message(text.toStdString()); });
    QObject::connect(&session, &LiveSession::captureProblem, &app,
                     [&](const QString& text) { message(text.toStdString()); });
    QObject::connect(&session, &LiveSession::streamProblemChanged, &app, [&](const QString& text) {
        if (!text.isEmpty()) message(text.toStdString());
    });
    // Reaching the frame limit ends the loop just as a signal does.
    QObject::connect(&session, &LiveSession::frameLimitDone, &app, &QCoreApplication::quit);
    QTimer twoSeconds;
    if (request.everyTwoSeconds) {
        QObject::connect(&twoSeconds, &QTimer::timeout, &app, [&] { request.everyTwoSeconds(); });
        twoSeconds.start(kArchiveCommitSeconds * 1000);
    }
    // seconds may be fractional: 2.5 gives a 2500 ms timer.
    if (request.seconds > 0) QTimer::singleShot(static_cast<int>(request.seconds * 1000), &app, &QCoreApplication::quit);

    LiveOptions options;
    options.servers = servers;
    options.capturePath = QString::fromLocal8Bit(request.capture.c_str());
    options.frameLimit = request.frames;
    // The session is started from the loop's first pass, so it starts with the event loop already
    // running.
    QTimer::singleShot(0, &app, [&] {
        session.start(options);
        if (session.capturing()) message("capturing to " + QFile::encodeName(session.capturePath()).toStdString());
    });
    app.exec();
    // The session is stopped before its outcome and counts are read below.
    session.stop();

    // The default handlers are restored before the pipe is closed, so no later signal writes to a
    // closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);

    outcome = session.outcome();
    const std::string capture = QFile::encodeName(session.capturePath()).toStdString();
    state.inputPath = capture;
    if (!capture.empty()) state.noteFileRead(capture);
    int status = 0;
    for (const QString& lost : session.capturesLost()) {
        message(lost.toStdString());
        status = 1;
    }
    const std::vector<LiveSession::SourceStatus> sources = session.sources();
    // Sources are matched to request.servers by index, which supplies the name each server was
    // given on the command line.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const LiveSession::SourceStatus& s = sources[i];
        // Each server's part, beside the summary lines: the frames it
        // delivered and how many of them another had delivered first.
        if (sources.size() > 1)
            message(hostPortText(s.server).toStdString() + ": " + std::to_string(s.frames) +
                    (s.frames == 1 ? " frame" : " frames") + " received, " + s.duplicatesText().toStdString() + ", " +
                    std::to_string(s.connections) +
                    (s.connections == 1 ? " connection" : " connections"));
        if (s.connections == 0) {
            message("no connection was made to " + request.servers.at(i));
            status = 1;
        }
    }
    // Only the first capture failure in this chain is reported: first no file, then frames not
    // written, then the last capture problem.
    if (capture.empty()) {
        message("no capture file was written");
        status = 1;
    } else if (session.framesNotCaptured() > 0) {
        message(std::to_string(session.framesNotCaptured()) + " frames could not be written to the capture file " + capture);
        status = 1;
    } else if (!session.lastCaptureProblem().isEmpty()) {
        message(session.lastCaptureProblem().toStdString());
        status = 1;
    }
    return status;
}

}  // namespace orvek::cli
