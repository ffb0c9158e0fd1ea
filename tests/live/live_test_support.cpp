/*
 * Test helpers for live sessions: a bounded wait that drives the Qt event loop, cut offsets for
 * splitting byte streams, two fake KISS servers, the sample pass as two peers' streams, and a
 * comparable snapshot of what a read leaves in a store. FakeKissServer sends only while the event
 * loop runs, for example inside waitFor, one piece per timer tick. FloodServer instead writes from
 * its own thread with raw sockets, and the test thread reads its counters through atomics. viewOf,
 * withoutTimes and readKissPath turn a store and a frame log into values that can be compared with
 * ==.
 */
#include "live_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include "input/kiss_reader.h"
#include "test_support.h"

namespace orvek::test {

// Checks pred once more after the deadline, so a change made by the last batch of events still
// counts; also flushes deleteLater deletions, which processEvents leaves pending.
bool waitFor(const std::function<bool()>& pred, int ms) {
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Offsets rise by 1 to maxPiece and stay below size, so no piece is empty; e.g. size 10 with steps
// 3, 4, 5 gives cuts {3, 7}.
std::vector<std::size_t> randomCuts(std::size_t size, std::size_t maxPiece, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> step(1, maxPiece);
    std::vector<std::size_t> cuts;
    for (std::size_t at = step(random); at < size; at += step(random)) cuts.push_back(at);
    return cuts;
}

// Size 4 gives {1, 2, 3}: every byte a piece of its own; size 0 or 1 gives no cuts.
std::vector<std::size_t> everyByte(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < size; ++i) cuts.push_back(i);
    return cuts;
}

FakeKissServer::FakeKissServer(std::vector<SendPlan> plans, quint16 port) : plans_(std::move(plans)) {
    // If listen fails, serverPort() is 0 and listening() reports false.
    server_.listen(QHostAddress::LocalHost, port);
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, &FakeKissServer::accept);
}

FakeKissServer::~FakeKissServer() { server_.close(); }

void FakeKissServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Connection k takes plan k, or the last plan once k passes the end; with no plans it gets
        // an empty plan.
        const SendPlan& plan = plans_.empty() ? SendPlan{} : plans_[std::min<std::size_t>(connections_, plans_.size() - 1)];
        ++connections_;
        // Counts connections that still hold unwritten pieces; the timer lambda decrements it
        // after the last piece.
        ++sending_;
        // One piece per turn of the event loop, so that the reader sees the
        // pieces apart as far as TCP allows.
        auto pieces = std::make_shared<std::deque<std::string>>();
        std::size_t at = 0;
        for (std::size_t cut : plan.cuts) {
            // Bytes of size 10 with cuts {3, 7} give [0,3) and [3,7) here and [7,10) from the tail
            // step below.
            pieces->push_back(plan.bytes.substr(at, cut - at));
            at = cut;
        }
        if (at < plan.bytes.size()) pieces->push_back(plan.bytes.substr(at));
        // The timer is owned by the socket, and the socket is the lambda's context, so ticks stop
        // when the socket is destroyed.
        auto* timer = new QTimer(socket);
        const bool closeAfter = plan.closeAfter;
        // Shared so each tick draws the next delay; the first piece goes at interval 0, and later
        // intervals are 0 to maxDelayMs.
        auto delay = std::make_shared<std::mt19937>(plan.delaySeed);
        const int maxDelayMs = plan.maxDelayMs;
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, pieces, closeAfter, delay, maxDelayMs] {
            if (!pieces->empty()) {
                socket->write(pieces->front().data(), static_cast<qint64>(pieces->front().size()));
                socket->flush();
                pieces->pop_front();
                if (maxDelayMs > 0) timer->setInterval(std::uniform_int_distribution<int>(0, maxDelayMs)(*delay));
                return;
            }
            timer->stop();
            --sending_;
            if (closeAfter) socket->disconnectFromHost();
        });
        timer->start(0);
    }
}

FloodServer::FloodServer(std::string bytes, double seconds) : bytes_(std::move(bytes)), seconds_(seconds) {
    // About a MiB per write, so that the loop's own cost does not count.
    const std::string one = bytes_;
    while (bytes_.size() < (std::size_t{1} << 20)) bytes_ += one;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 asks for an ephemeral port; getsockname reads back the one chosen.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, once the listener and port_ are ready.
    thread_ = std::thread([this] { run(); });
}

FloodServer::~FloodServer() {
    // run re-checks stop_ at least every 20 ms poll timeout, so join waits about that long.
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void FloodServer::run() {
    using Clock = std::chrono::steady_clock;
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        // Clients are served one at a time; the next is accepted only after this one ends.
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) continue;
        ++connections_;
        // Each client gets its own deadline of seconds_, counted from when it is accepted.
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds_));
        std::size_t at = 0;
        while (!stop_ && Clock::now() < end) {
            pollfd out{client, POLLOUT, 0};
            if (::poll(&out, 1, 20) <= 0) continue;
            if (out.revents & (POLLERR | POLLHUP)) break;
            const ssize_t n = ::send(client, bytes_.data() + at, bytes_.size() - at, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                break;
            }
            sent_ += static_cast<std::uint64_t>(n);
            // Partial writes resume mid-copy, and the offset wraps so the bytes repeat without a
            // gap.
            at = (at + static_cast<std::size_t>(n)) % bytes_.size();
        }
        ::close(client);
    }
}

// The port is free only at the moment it is probed.
quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

std::string groundStationStream() { return readFile(std::string(ORVEK_EXAMPLES) + "/sample-pass.kss"); }

// Drops receive-time frames (first byte 0x09) and replaces each data frame's command byte with
// 0x10; e.g. C0 00 AB CD C0 becomes C0 10 AB CD C0. Empty pieces between adjacent FENDs are
// skipped.
std::string softwareTncStream() {
    const std::string ground = groundStationStream();
    std::string out;
    std::size_t at = 0;
    while (at < ground.size()) {
        std::size_t end = ground.find('\xc0', at);
        if (end == std::string::npos) end = ground.size();
        const std::string piece = ground.substr(at, end - at);
        if (!piece.empty() && piece[0] != '\x09') out += "\xc0\x10" + piece.substr(1) + "\xc0";
        at = end + 1;
    }
    return out;
}

StoreView viewOf(const TelemetryStore& store, const std::string& logText) {
    StoreView v;
    for (const FrameType t : kAllFrameTypes) {
        v.counts[typeIndex(t)] = store.count(t);
        // Records are numbered from 1 within each type and collected in kAllFrameTypes order.
        for (int n = 1; n <= store.count(t); ++n) {
            const TelemetryRecord& r = store.record(t, n);
            v.records.push_back({r.link.str(), r.timestamp.str(), r.values});
        }
    }
    v.logLines = frameLogLines(logText);
    return v;
}

StoreView withoutTimes(StoreView view) {
    for (auto& r : view.records) r.timestamp.clear();
    // Keeps the text from " | " on; a line without it becomes empty, because find gives npos and
    // the substr starts at the line's size.
    for (auto& line : view.logLines) line = line.substr(std::min(line.find(" | "), line.size()));
    return view;
}

StoreView readKissPath(const std::string& path) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    TextFrameLog log;
    readKissFile(decoder, path, log);
    return viewOf(*store, log.text);
}

StoreView readKissBytesAsFile(const std::string& bytes) {
    TempDir dir;
    writeFile(dir.file("whole.kss"), bytes);
    return readKissPath(dir.file("whole.kss"));
}

}  // namespace orvek::test
