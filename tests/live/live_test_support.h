// Helpers of the live session tests: a KISS server inside the test, waiting
// in the event loop with a bound, the two peers' byte streams, and what a
// read leaves in a store.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/store.h"
#include "process.h"

namespace orvek::test {

// Runs the event loop until pred holds or ms pass; returns pred().
bool waitFor(const std::function<bool()>& pred, int ms);

// What one connection is sent: the bytes in pieces ending at the cuts
// (ascending offsets), one piece per turn of the event loop; then the
// connection is closed or kept open.
struct SendPlan {
    std::string bytes;
    std::vector<std::size_t> cuts;
    bool closeAfter = false;
    // Pieces 0 to maxDelayMs ms apart (random, from delaySeed) instead of
    // one per turn of the event loop.
    int maxDelayMs = 0;
    unsigned delaySeed = 0;
};

// Pieces of 1 to maxPiece bytes, cut at random points (fixed seed).
std::vector<std::size_t> randomCuts(std::size_t size, std::size_t maxPiece, unsigned seed);
std::vector<std::size_t> everyByte(std::size_t size);

// A KISS server on 127.0.0.1: connection k gets plans[k] (the last plan
// again when there are fewer). Stops listening when destroyed.
class FakeKissServer : public QObject {
public:
    explicit FakeKissServer(std::vector<SendPlan> plans, quint16 port = 0);
    ~FakeKissServer() override;
    bool listening() const { return server_.isListening(); }
    quint16 port() const { return port_; }
    int connections() const { return connections_; }
    // True when every piece of every connection so far has been handed to TCP.
    bool allSent() const { return sending_ == 0; }

private:
    void accept();
    QTcpServer server_;
    std::vector<SendPlan> plans_;
    quint16 port_ = 0;
    int connections_ = 0;
    int sending_ = 0;
};

// A KISS server in a thread of its own, as a decoder in another process is:
// each client is sent `bytes` over and over as fast as TCP allows, for at
// most `seconds` (then the connection is closed) or until the server is
// destroyed. Faster than any client can decode.
class FloodServer {
public:
    FloodServer(std::string bytes, double seconds);
    ~FloodServer();
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;
    quint16 port() const { return port_; }
    std::uint64_t bytesSent() const { return sent_; }
    int connections() const { return connections_; }

private:
    void run();
    std::string bytes_;
    double seconds_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// orvek-decode --listen beside the event loop of the test: the shared
// runner's start without waiting, its output taken as it comes. Options as
// the runner's: by default the environment is LC_ALL=C alone.
struct Child {
    explicit Child(const QStringList& args, const RunOptions& options = {}) : process(argvOf(args), options) {}
    // Runs the event loop until the program has ended or ms pass.
    bool waitForExit(int ms) {
        return waitFor([this] { return !process.running(); }, ms);
    }
    bool running() { return process.running(); }
    void signal(int sig) { process.kill(sig); }
    // Once it has ended: its exit code (-1 when a signal ended it) and the
    // signal that ended it (0 when it exited).
    int exitCode() { return ended().exitCode; }
    int endSignal() { return ended().signal; }
    // What it wrote since the last call.
    std::string out() { return process.takeOut(); }
    std::string err() { return process.takeErr(); }

private:
    static std::vector<std::string> argvOf(const QStringList& args) {
        std::vector<std::string> argv{ORVEK_DECODE_BINARY};
        for (const QString& a : args) argv.push_back(a.toStdString());
        return argv;
    }
    ProcessResult ended() { return process.wait(0).value_or(ProcessResult{}); }

    StartedProcess process;
};

// A port on 127.0.0.1 that nothing listens on (taken and given back).
quint16 unusedPort();

// The two peers' byte streams of the sample pass: the ground-station
// decoder's receive-time and data frame pairs as recorded, and a software
// TNC's "C0 10 <frame> C0" (channel 1) without receive times.
std::string groundStationStream();
std::string softwareTncStream();

// Everything the user sees of a read: counts, records, frame log lines.
struct RecordView {
    std::string link;
    std::string timestamp;
    SlotValues values;
    bool operator==(const RecordView&) const = default;
};
struct StoreView {
    std::array<int, kTypeCount> counts{};
    std::vector<RecordView> records;
    std::vector<std::string> logLines;
    bool operator==(const StoreView&) const = default;
};
StoreView viewOf(const TelemetryStore& store, const std::string& logText);
// The same with the receive times taken out (of records and log lines).
StoreView withoutTimes(StoreView view);
// readKissFile of bytes written to a temporary file.
StoreView readKissBytesAsFile(const std::string& bytes);
StoreView readKissPath(const std::string& path);

}  // namespace orvek::test
