// Side-by-side measurements of live reception, with a KISS server in the
// same process on 127.0.0.1 that sends a whole pass as fast as TCP allows:
//   session  the pass through LiveSession (TCP, decoding, frame log, capture
//            file) against readKissFile on the same file, alternating rounds;
//   window   the same burst into the window against "Open KISS File" on the
//            same file, the worst delay of a 10 ms timer during the burst,
//            and at a steady 20 frames/s the time from a frame's sending to
//            the end of the screen refresh that shows it;
//   flood    the pass sent over and over, 1,000,000 data frames, through
//            LiveSession (histories full, the oldest record dropped for
//            every new one; capture file; no frame log) against readKissFile
//            on the same bytes written to a file, per frame; and against
//            the same file read with the histories rolling as in the
//            session (every frame decoded, the oldest record dropped), the
//            comparison that does the same decoding work.
// Usage: orvek-live-bench PASS.kss [session|window|flood|flood-session|all] [rounds]
// (flood-session: the session's side of the flood alone, for a profile)
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/kiss_reader.h"
#include "live/live_session.h"
#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui/record_browser.h"

namespace {

// Reads the file in 64 KiB pieces; an open failure returns the same empty string as an empty file,
// so main's one emptiness check covers both.
std::string readAll(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return {};
    std::string s;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// A KISS server in a thread of its own, as a decoder in another process is:
// it sends `bytes` to the first client as fast as TCP allows and keeps the
// connection open until it is destroyed.
class BurstServer {
public:
    // Binds to the loopback address with port 0, so the system picks a free port; getsockname then
    // reads that port back into `port` for the client to connect to.
    explicit BurstServer(std::string bytes) : bytes_(std::move(bytes)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Serves one client only: after the first accept it writes until every byte is out or a
        // write fails, then the thread ends while the connection stays open.
        thread_ = std::thread([this] {
            client_ = ::accept(listener_, nullptr, nullptr);
            if (client_ < 0) return;
            // The clock starts at the accept, so times read from `sent` leave out the session's
            // start-up before it connects.
            sent.start();
            std::size_t done = 0;
            while (done < bytes_.size()) {
                const ssize_t n = ::write(client_, bytes_.data() + done, bytes_.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        });
    }
    // Shutting the listener down lets a thread still waiting in accept return so join can finish;
    // the client socket is closed only after join, once nothing writes to it.
    ~BurstServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        if (client_ >= 0) ::close(client_);
        ::close(listener_);
    }
    // Set by the constructor from the port the system chose.
    quint16 port = 0;
    QElapsedTimer sent;  // started when the client is accepted

private:
    std::string bytes_;
    int listener_ = -1;
    int client_ = -1;
    std::thread thread_;
};

// CPU time of the whole process (all threads), in ms.
double cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Seconds and nanoseconds to milliseconds, e.g. 2 s and 250000 ns give 2000.25 ms.
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// CPU time of the calling thread, in ms: the session's own work, without
// the server thread's sending (another process in real use).
double threadCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// readKissFile with the histories rolling as in a live session: each data
// frame of a full history takes the place of the oldest record, so every
// frame is decoded.
orvek::FileOutcome readKissFileRolling(orvek::FrameDecoder& frames, const std::string& path, orvek::FrameLog& log) {
    orvek::FileOutcome outcome;
    orvek::TelemetryStore& store = frames.store();
    orvek::KissStreamDecoder decoder(frames, log, outcome);
    // Frames with 9 in their first byte are left alone; for the others whose type byte names a
    // frame type, the oldest record of that type is dropped.
    decoder.onFrame = [&store](std::string_view, const orvek::FrameBuffer& frame) {
        if (frame.bytes[0] == 9) return;
        if (const auto type = orvek::typeOfTypeByte(frame.bytes[orvek::kTypeByteIndex])) store.dropOldest(*type);
    };
    // Byte pieces and runs of zeros from the file both go into the one decoder, in the order the
    // file gives them.
    const orvek::ByteSink sink{[&](std::string_view bytes) { decoder.feed(bytes); },
                               [&](std::uint64_t n) { decoder.feedZeros(n); }};
    // A failed read marks the outcome unreadable with the error text; finish still runs, so
    // whatever the decoder holds is closed either way.
    if (!orvek::readFileInPieces(path, sink, outcome.error)) outcome.readable = false;
    decoder.finish();
    return outcome;
}

// Works on a copy; for an even count it takes the upper of the two middle values, e.g. {1, 2, 3,
// 4} gives 3, and empty input gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // Index is floor(p × count), held to the last element: 400 values at p 0.99 give index 396, at
    // p 0.5 index 200.
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

bool waitFor(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The predicate is checked once more, so a success that comes just as the time runs out still
    // counts.
    return pred();
}

// The data-frame count of a plain in-memory read, the target every live run must reach before it
// is timed as done.
int dataFrames(const std::string& bytes) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    orvek::FrameDecoder decoder(*store);
    orvek::NullFrameLog log;
    orvek::FileOutcome outcome;
    orvek::readKissBytes(decoder, bytes, log, outcome);
    return outcome.dataFrames;
}

// Each round times the file read and then the live session, so both sides see the machine in the
// same state round after round.
void sessionBench(const char* path, const std::string& bytes, int rounds) {
    const int frames = dataFrames(bytes);
    std::vector<double> fileMs, liveMs, decodedMs, fileCpu, liveCpu;
    for (int round = 0; round < rounds; ++round) {
        {
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::FrameDecoder decoder(*store);
            orvek::TextFrameLog log;
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            orvek::readKissFile(decoder, path, log);
            fileCpu.push_back(cpuMs() - c0);
            fileMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        {
            QTemporaryDir dir;
            // A new server per round: it serves a single client, and the next round needs a fresh
            // connection.
            BurstServer server(bytes);
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::FrameDecoder decoder(*store);
            orvek::TextFrameLog log;
            orvek::LiveSession session(decoder, log);
            orvek::LiveOptions options;
            options.server = {QStringLiteral("127.0.0.1"), server.port};
            options.captureFolder = dir.path();
            // cpuMs covers the whole process, so the live figure includes the server thread's
            // sending as well as the session.
            const double c0 = cpuMs();
            session.start(options);
            // A session that does not reach the target within 60 s ends the whole comparison with
            // no results printed.
            if (!waitFor([&] { return session.outcome().dataFrames >= frames; }, 60000)) {
                std::fprintf(stderr, "live session: only %d of %d frames\n", session.outcome().dataFrames, frames);
                return;
            }
            // Wall time from the accept to the last frame decoded, before stop adds its own work.
            decodedMs.push_back(static_cast<double>(server.sent.nsecsElapsed()) / 1e6);
            session.stop();  // includes the last fdatasync of the capture file
            liveMs.push_back(static_cast<double>(server.sent.nsecsElapsed()) / 1e6);
            liveCpu.push_back(cpuMs() - c0);
        }
    }
    const double f = median(fileMs), l = median(liveMs);
    std::printf("session: %d frames, %d rounds\n", frames, rounds);
    std::printf("  readKissFile (with frame log)                     median %8.2f ms\n", f);
    std::printf("  LiveSession over TCP, to the last frame decoded   median %8.2f ms\n", median(decodedMs));
    std::printf("  LiveSession over TCP (frame log, capture, sync)   median %8.2f ms\n", l);
    // Above 1 means the live path took longer than the file read.
    std::printf("  ratio live / file (wall clock)                           %8.2f\n", l / f);
    std::printf("  CPU time (all threads): file median %.2f ms, live median %.2f ms, ratio %.2f\n", median(fileCpu),
                median(liveCpu), median(liveCpu) / median(fileCpu));
}

void floodBench(const std::string& pass, int rounds, bool sessionOnly) {
    constexpr int kFloodFrames = 1'000'000;
    const int passFrames = dataFrames(pass);
    std::string bytes;
    // Whole passes are appended until the count reaches a million, e.g. a 5000-frame pass gives
    // 200 copies and a 3000-frame pass 334 (1,002,000 frames).
    for (int frames = 0; frames < kFloodFrames; frames += passFrames) bytes += pass;
    // The joined bytes are counted again, giving the exact target.
    const int frames = dataFrames(bytes);
    QTemporaryDir fileDir;
    const std::string path = fileDir.filePath(QStringLiteral("flood.kss")).toStdString();
    // With sessionOnly the file is never written, as both file reads are skipped too.
    if (std::FILE* f = sessionOnly ? nullptr : std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<double> fileMs, liveMs, fileCpu, liveCpu, rollMs, rollCpu, liveThreadCpu;
    for (int round = 0; round < rounds; ++round) {
        if (!sessionOnly) {
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::FrameDecoder decoder(*store);
            orvek::NullFrameLog log;
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            orvek::readKissFile(decoder, path, log);
            fileCpu.push_back(cpuMs() - c0);
            fileMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        if (!sessionOnly) {
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::FrameDecoder decoder(*store);
            orvek::NullFrameLog log;
            QElapsedTimer t;
            t.start();
            const double c0 = cpuMs();
            const orvek::FileOutcome outcome = readKissFileRolling(decoder, path, log);
            rollCpu.push_back(cpuMs() - c0);
            rollMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            // A count that differs is only reported; the time is still kept.
            if (outcome.dataFrames != frames) std::fprintf(stderr, "rolling read: %d of %d frames\n", outcome.dataFrames, frames);
        }
        {
            QTemporaryDir dir;
            BurstServer server(bytes);
            auto store = std::make_unique<orvek::TelemetryStore>();
            orvek::FrameDecoder decoder(*store);
            orvek::NullFrameLog log;
            orvek::LiveSession session(decoder, log);
            orvek::LiveOptions options;
            options.server = {QStringLiteral("127.0.0.1"), server.port};
            options.captureFolder = dir.path();
            const double c0 = cpuMs();
            // Both clocks start together: the process clock includes the server thread, the thread
            // clock only this one, where the session runs.
            const double t0 = threadCpuMs();
            session.start(options);
            // Ten minutes for the million frames before giving up with no results printed.
            if (!waitFor([&] { return session.outcome().dataFrames >= frames; }, 600000)) {
                std::fprintf(stderr, "flood: only %d of %d frames\n", session.outcome().dataFrames, frames);
                return;
            }
            // Stopped before the time is taken, so liveMs includes the stop.
            session.stop();
            liveMs.push_back(static_cast<double>(server.sent.nsecsElapsed()) / 1e6);
            liveCpu.push_back(cpuMs() - c0);
            liveThreadCpu.push_back(threadCpuMs() - t0);
        }
    }
    // A median in ms times 1e6 / frames gives ns per frame: 500 ms over 1,000,000 frames is 500
    // ns.
    const double perFrame = 1e6 / frames;  // ms to ns per frame
    std::printf("flood: %d frames (%zu bytes), %d rounds, no frame log\n", frames, bytes.size(), rounds);
    std::printf("  readKissFile                                      median %8.1f ms, %6.0f ns/frame\n", median(fileMs),
                median(fileMs) * perFrame);
    std::printf("  LiveSession over TCP (capture, sync)              median %8.1f ms, %6.0f ns/frame\n", median(liveMs),
                median(liveMs) * perFrame);
    std::printf("  ratio live / file (wall clock)                           %8.2f\n", median(liveMs) / median(fileMs));
    std::printf("  CPU time (all threads): file median %.1f ms, live median %.1f ms, ratio %.2f\n", median(fileCpu),
                median(liveCpu), median(liveCpu) / median(fileCpu));
    std::printf("  readKissFile, histories rolling (every frame decoded) median %8.1f ms, %6.0f ns/frame, CPU %.1f ms\n",
                median(rollMs), median(rollMs) * perFrame, median(rollCpu));
    std::printf("  LiveSession, CPU time of its own thread                  %8.1f ms, %6.0f ns/frame\n",
                median(liveThreadCpu), median(liveThreadCpu) * perFrame);
    std::printf("  ratio live / rolling file: wall clock %.2f, CPU (session thread / file) %.2f\n",
                median(liveMs) / median(rollMs), median(liveThreadCpu) / median(rollCpu));
}

// Messages go to standard error instead of a box that waits for a click.
class PrintingServices : public orvek::ui::WindowServices {
public:
    // Kind and title are ignored; only the text is printed.
    void showMessage(orvek::ui::MessageKind, const QString&, const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

// Each round opens the file in one window, then sends the same bytes as a burst into a second
// window; the steady-rate part after the rounds runs once.
void windowBench(const char* path, const std::string& bytes, int rounds) {
    const int frames = dataFrames(bytes);
    std::vector<double> openMs, burstMs, worstTimerMs;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir dir;
        {
            orvek::ui::MainWindow window(".");
            window.show();
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            window.openFiles({QString::fromLocal8Bit(path)});
            // One turn of the event loop is inside the time, so work the open leaves for the next
            // turn is counted.
            QCoreApplication::processEvents();
            openMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        {
            orvek::ui::MainWindow window(".", std::make_unique<PrintingServices>());
            window.show();
            QCoreApplication::processEvents();
            orvek::ui::LiveCommands& live = window.liveCommands();
            BurstServer server(bytes);
            // A 10 ms timer: the longest gap between two of its ticks, less 10 ms.
            QElapsedTimer tick;
            double worst = 0;
            QTimer timer;
            timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                // The gap less the 10 ms period: a gap of 37 ms records 27 ms of delay.
                worst = std::max(worst, static_cast<double>(tick.nsecsElapsed()) / 1e6 - 10.0);
                tick.restart();
            });
            live.start({{QStringLiteral("127.0.0.1"), server.port}, dir.path()});
            tick.start();
            timer.start(10);
            int refreshedAtEnd = 0;
            QObject::connect(&live, &orvek::ui::LiveCommands::refreshed, [&] {
                // Only a refresh after every frame is decoded ends the wait, so burstMs runs to
                // the refresh that shows the last frame.
                if (live.session().outcome().dataFrames >= frames) refreshedAtEnd = 1;
            });
            if (!waitFor([&] { return refreshedAtEnd == 1; }, 60000)) {
                std::fprintf(stderr, "window: only %d of %d frames\n", live.session().outcome().dataFrames, frames);
                return;
            }
            // Measured from the server's accept, as in the session comparison.
            burstMs.push_back(static_cast<double>(server.sent.nsecsElapsed()) / 1e6);
            timer.stop();
            worstTimerMs.push_back(worst);
            // The session is disconnected while the window and server still exist.
            live.disconnectFromServer();
        }
    }
    std::printf("window: %d frames, %d rounds\n", frames, rounds);
    std::printf("  Open KISS File                                    median %8.2f ms\n", median(openMs));
    std::printf("  burst to the last screen refresh                  median %8.2f ms\n", median(burstMs));
    std::printf("  ratio live / open                                        %8.2f\n", median(burstMs) / median(openMs));
    std::printf("  worst delay of a 10 ms timer during the burst     median %8.2f ms, max %8.2f ms\n", median(worstTimerMs),
                *std::max_element(worstTimerMs.begin(), worstTimerMs.end()));

    // Steady 20 frames/s: each frame (time + data) sent by a 50 ms timer.
    std::vector<std::string> pairs;
    for (std::size_t at = 0; at < bytes.size() && pairs.size() < 400;) {
        // Searching from at + 1 skips the marker at `at` itself, so each piece is non-empty and
        // the loop moves on; each piece runs to the next marker or the end of the bytes, with at
        // most 400 pieces kept.
        const std::size_t next = bytes.find("\xc0\x09", at + 1);
        const std::size_t end = next == std::string::npos ? bytes.size() : next;
        pairs.push_back(bytes.substr(at, end - at));
        at = end;
    }
    QTemporaryDir dir;
    orvek::ui::MainWindow window(".");
    window.show();
    orvek::ui::LiveCommands& live = window.liveCommands();
    // A server on this thread with a free port, so sending is paced by this thread's timer and not
    // sent as fast as TCP allows.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QTcpSocket* client = nullptr;
    // Keeps the latest connection; the session makes one.
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        client = server.nextPendingConnection();
    });
    live.start({{QStringLiteral("127.0.0.1"), server.serverPort()}, dir.path()});
    waitFor([&] { return client != nullptr; }, 5000);
    QElapsedTimer clock;
    clock.start();
    std::vector<double> sentAt, latency, arrival;
    int shownFrames = 0;
    QObject::connect(&live, &orvek::ui::LiveCommands::refreshed, [&] {
        const int now = live.session().outcome().dataFrames;
        const double t = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        // The i-th data frame is paired with the i-th send; frames counted since the last refresh
        // all get this refresh's time, and frames with no recorded send are skipped.
        for (int i = shownFrames; i < now && i < static_cast<int>(sentAt.size()); ++i) latency.push_back(t - sentAt[static_cast<std::size_t>(i)]);
        shownFrames = now;
    });
    QObject::connect(&live.session(), &orvek::LiveSession::frameDecoded, [&] {
        // One arrival time per decoded frame, paired with sends by index below.
        arrival.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    });
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    std::size_t next = 0;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        if (next >= pairs.size()) return sender.stop();
        // The send time is taken before the write, so the latency includes writing and flushing.
        sentAt.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        client->write(pairs[next].data(), static_cast<qint64>(pairs[next].size()));
        client->flush();
        ++next;
    });
    sender.start(50);
    // Waits for a latency for every piece sent, or 60 s.
    waitFor([&] { return latency.size() >= pairs.size(); }, 60000);
    live.disconnectFromServer();
    std::vector<double> toArrival;
    for (std::size_t i = 0; i < arrival.size() && i < sentAt.size(); ++i) toArrival.push_back(arrival[i] - sentAt[i]);
    std::printf("  send to decoded: p50 %.2f ms, p99 %.2f ms\n", percentile(toArrival, 0.5), percentile(toArrival, 0.99));
    std::printf("steady 20 frames/s, %zu frames: send to screen refresh  p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                latency.size(), percentile(latency, 0.5), percentile(latency, 0.99),
                latency.empty() ? 0.0 : *std::max_element(latency.begin(), latency.end()));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvek-live-bench PASS.kss [session|window|flood|flood-session|all] [rounds]\n");
        return 2;
    }
    const std::string which = argc > 2 ? argv[2] : "all";
    // Nine rounds unless given; zero, a negative count or text that is not a number become 1.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
    const std::string bytes = readAll(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (which == "session" || which == "all") sessionBench(argv[1], bytes, rounds);
    if (which == "window" || which == "all") windowBench(argv[1], bytes, rounds);
    // The flood runs at most three rounds here, as each round moves a million frames three times.
    if (which == "flood" || which == "all") floodBench(bytes, std::min(rounds, 3), false);
    // The session's side alone, for a profile (`perf record -g`).
    if (which == "flood-session") floodBench(bytes, rounds, true);
    return 0;
}
