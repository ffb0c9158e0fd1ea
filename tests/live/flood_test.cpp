// orvek-decode --listen against servers that misbehave, inside the test on
// 127.0.0.1: a flood faster than the decoding (a stop takes effect at once,
// --frames N takes exactly N, a kill loses at most the last second), a
// capture file shared or taken away, garbage instead of telemetry and a
// server that closes every connection at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "live_test_support.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Child;

QString server(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

// Data frames in a capture of the ground-station stream: each follows its
// receive-time frame, and FEND 09 starts nothing else (a data frame starts
// with the command byte 00, and a FEND inside a frame is escaped).
long dataFramesIn(const std::string& capture) {
    long n = 0;
    for (std::size_t at = capture.find("\xc0\x09"); at != std::string::npos; at = capture.find("\xc0\x09", at + 2)) ++n;
    return n;
}

// True when held is the start of `stream` sent over and over, ending with a
// whole frame.
bool isStartOfFlood(const std::string& held, const std::string& stream) {
    for (std::size_t at = 0; at < held.size(); at += stream.size()) {
        const std::size_t n = std::min(stream.size(), held.size() - at);
        if (held.compare(at, n, stream, 0, n) != 0) return false;
    }
    return held.empty() || held.back() == '\xc0';
}

std::uintmax_t sizeOf(const std::string& path) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(path, ec);
    return ec ? 0 : n;
}

// Under a flood, --frames N decodes and captures exactly N frames, however
// many a slice of the stream holds.
TEST(Flood, FramesTakesExactlyThatMany) {
    const std::string stream = test::groundStationStream();
    test::FloodServer flood(stream, 20);
    test::TempDir dir;
    const std::string capture = dir.file("n.kss");
    for (const long n : {1L, 2345L, 12001L}) {
        std::filesystem::remove(capture);
        Child child({"--listen", server(flood.port()), "--capture", QString::fromStdString(capture), "--frames",
                     QString::number(n)});
        ASSERT_TRUE(child.waitForExit(20000)) << n;
        EXPECT_EQ(child.exitCode(), 0) << child.err();
        const std::string held = test::readFile(capture);
        EXPECT_EQ(dataFramesIn(held), n);
        EXPECT_TRUE(isStartOfFlood(held, stream));
    }
}

// A stop request takes effect at once whatever the backlog: SIGTERM, SIGINT
// and --seconds end the session within a few seconds (before, minutes), the
// capture holds whole frames only, and a frame cut by the stop is said.
TEST(Flood, AStopTakesEffectAtOnce) {
    const std::string stream = test::groundStationStream();
    const struct {
        const char* name;
        int signal;
        const char* seconds;
    } cases[] = {{"SIGTERM", SIGTERM, nullptr}, {"SIGINT", SIGINT, nullptr}, {"--seconds", 0, "2"}};
    for (const auto& c : cases) {
        test::FloodServer flood(stream, 60);
        test::TempDir dir;
        const std::string capture = dir.file("stop.kss");
        QStringList args{"--listen", server(flood.port()), "--capture", QString::fromStdString(capture)};
        if (c.seconds) args << "--seconds" << c.seconds;
        Child child(args);
        if (c.signal) {
            // Well into the flood: the server is ahead of the decoding.
            ASSERT_TRUE(test::waitFor([&] { return sizeOf(capture) > 2'000'000; }, 20000)) << c.name;
            child.signal(c.signal);
        }
        ASSERT_TRUE(child.waitForExit(c.signal ? 5000 : 7000)) << c.name << ": still running after the stop";
        const std::string err = child.err();
        EXPECT_EQ(child.endSignal(), 0) << c.name;
        EXPECT_EQ(child.exitCode(), 0) << c.name << err;
        const std::string held = test::readFile(capture);
        EXPECT_TRUE(isStartOfFlood(held, stream)) << c.name;
        EXPECT_GT(flood.bytesSent(), held.size() + (1u << 20)) << c.name << ": the server was not ahead";
        // A flood is cut inside a frame nearly always; when it is, it is said.
        if (err.find("stopped\n") == std::string::npos) {
            EXPECT_NE(err.find("stopped in the middle of a frame: its bytes are dropped"), std::string::npos) << err;
        }
    }
}

// Killed with SIGKILL at random moments of a flood: every frame the log
// showed up to the last sync (a second and a half before the kill, allowing
// for a loaded machine) is in the capture, and the capture is the start of
// the stream in whole frames. Before, a flood's capture lagged its log by
// most of the frames.
TEST(Flood, AKillLosesAtMostTheLastSecond) {
    const std::string stream = test::groundStationStream();
    std::random_device seeds;
    const unsigned seed = seeds();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> killAfterMs(2200, 4000);
    for (int round = 0; round < 2; ++round) {
        const int after = killAfterMs(random);
        test::FloodServer flood(stream, 60);
        test::TempDir dir;
        const std::string capture = dir.file("killed.kss");
        Child child({"--listen", server(flood.port()), "--capture", QString::fromStdString(capture), "--log"});
        // (time received, data frame lines received by then)
        std::vector<std::pair<qint64, long>> seen;
        long lines = 0;
        std::string partial;
        QElapsedTimer clock;
        clock.start();
        // The kill comes a while after the first frame is logged, not after
        // the start: a loaded machine (or a sanitizer build) may take a
        // second or more to start the child and connect.
        qint64 firstLineAt = -1;
        test::waitFor([&] {
            const std::string chunk = child.out();
            for (char ch : chunk) {
                if (ch != '\n') {
                    if (partial.size() < 8) partial += ch;
                    continue;
                }
                if (partial.rfind("type ", 0) != 0) ++lines;  // not a "1000 records held" line
                partial.clear();
            }
            seen.emplace_back(clock.elapsed(), lines);
            if (lines > 0 && firstLineAt < 0) firstLineAt = clock.elapsed();
            return firstLineAt >= 0 && clock.elapsed() >= firstLineAt + after;
        }, after + 20000);
        child.signal(SIGKILL);
        const qint64 killedAt = clock.elapsed();
        ASSERT_TRUE(child.waitForExit(5000));
        long loggedBeforeLastSync = 0;
        for (const auto& [at, n] : seen)
            if (at <= killedAt - 1500) loggedBeforeLastSync = n;
        const std::string held = test::readFile(capture);
        EXPECT_TRUE(isStartOfFlood(held, stream)) << "seed " << seed;
        EXPECT_GE(dataFramesIn(held), loggedBeforeLastSync) << "seed " << seed << ", killed after " << after << " ms";
        EXPECT_GT(loggedBeforeLastSync, 0) << "seed " << seed;
    }
}

// Two sessions told to capture to the same file: the second is refused with
// a clear message and ends with status 1; the first's capture stays whole.
TEST(Faults, ASecondSessionOnACaptureFileIsRefused) {
    const std::string stream = test::groundStationStream();
    test::FakeKissServer kiss({{stream, test::randomCuts(stream.size(), 5000, 3), false}});
    test::TempDir dir;
    const std::string capture = dir.file("shared.kss");
    Child first({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--seconds", "20"});
    ASSERT_TRUE(test::waitFor([&] { return sizeOf(capture) > 0; }, 10000));
    Child second({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--seconds", "1"});
    ASSERT_TRUE(second.waitForExit(10000));
    const std::string err = second.err();
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_NE(err.find("not capturing: " + capture + " cannot be written: another live session is capturing to it"),
              std::string::npos)
        << err;
    ASSERT_TRUE(test::waitFor([&] { return kiss.allSent(); }, 10000));
    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit(5000));
    EXPECT_EQ(first.exitCode(), 0) << first.err();
    EXPECT_TRUE(test::readFile(capture) == stream);
}

// A capture file whose folder is removed, or which another file replaces,
// during a session: noticed at the next sync, said, a new file started in
// the folder (made again) and named, the frames after it there, status 1.
TEST(Faults, ACaptureFileTakenAwayIsSaidAndReplaced) {
    const std::string stream = test::groundStationStream();
    const std::size_t half = stream.find("\xc0\x09", stream.size() / 2);
    for (const bool removeFolder : {true, false}) {
        SCOPED_TRACE(removeFolder ? "folder removed" : "file replaced");
        QTcpServer kiss;
        ASSERT_TRUE(kiss.listen(QHostAddress::LocalHost, 0));
        test::TempDir dir;
        const std::string folder = dir.file("captures");
        std::filesystem::create_directory(folder);
        const std::string capture = folder + "/pass.kss";
        Child child({"--listen", server(kiss.serverPort()), "--capture", QString::fromStdString(capture), "--seconds", "20"});
        ASSERT_TRUE(test::waitFor([&] { return kiss.hasPendingConnections(); }, 10000));
        QTcpSocket* peer = kiss.nextPendingConnection();
        peer->write(stream.data(), static_cast<qint64>(half));
        ASSERT_TRUE(test::waitFor([&] { return sizeOf(capture) == half; }, 10000));
        if (removeFolder) {
            std::filesystem::remove_all(folder);
        } else {
            test::writeFile(folder + "/other.kss", "");
            std::filesystem::rename(folder + "/other.kss", capture);
        }
        std::string err;
        ASSERT_TRUE(test::waitFor([&] {
            err += child.err();
            return err.find("capturing now to") != std::string::npos;
        }, 5000)) << err;
        const std::size_t named = err.find("capturing now to ") + 17;
        const std::string fresh = err.substr(named, err.find('\n', named) - named);
        EXPECT_NE(err.find("the capture file " + capture + " was removed or replaced during the session"), std::string::npos)
            << err;
        EXPECT_EQ(fresh.rfind(folder + "/", 0), 0u) << fresh;
        peer->write(stream.data() + half, static_cast<qint64>(stream.size() - half));
        ASSERT_TRUE(test::waitFor([&] { return sizeOf(fresh) == stream.size() - half; }, 10000));
        child.signal(SIGTERM);
        ASSERT_TRUE(child.waitForExit(5000));
        err += child.err();
        EXPECT_EQ(child.exitCode(), 1) << err;
        EXPECT_TRUE(test::readFile(fresh) == stream.substr(half));
        if (!removeFolder) {
            EXPECT_EQ(sizeOf(capture), 0u);  // the file put in its place is left alone
        }
    }
}

// A server that sends garbage between FENDs (the wrong port or program):
// the frames are decoded by the usual rules, but the session says that most
// of them are not AX.25 UI frames, naming the server, the frame log marks
// each, and reading the capture counts them too. A few such frames among
// the satellite's are counted, not called the wrong server.
TEST(Faults, AStreamOfSomethingElseIsNamed) {
    const std::string good = test::groundStationStream();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(1, 0xBF);  // neither FEND nor FESC
    const auto garbage = [&](int frames) {
        std::string bytes;
        for (int i = 0; i < frames; ++i) {
            bytes += "\xc0";
            bytes += '\x00';
            for (int k = 0; k < 150; ++k) bytes += static_cast<char>(byte(random));
            bytes += "\xc0";
        }
        return bytes;
    };
    const std::string goodStart = good.substr(0, good.find("\xc0\x09", 20000));
    const struct {
        const char* name;
        std::string bytes;
        int notUi;
        bool warned;
    } cases[] = {{"garbage", garbage(100), 100, true}, {"a few among good frames", garbage(3) + goodStart, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeKissServer kiss({{c.bytes, {}, false}});
        test::TempDir dir;
        const std::string capture = dir.file("what.kss");
        const long frames = dataFramesIn(c.bytes) + c.notUi;  // the garbage has no receive-time frames
        Child child({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--log", "--frames",
                     QString::number(frames)});
        ASSERT_TRUE(child.waitForExit(10000));
        const std::string out = child.out(), err = child.err();
        const std::string warning = "most frames from 127.0.0.1:" + std::to_string(kiss.port()) +
                                    " are not AX.25 UI frames: is this the satellite's KISS server?";
        EXPECT_EQ(err.find(warning) != std::string::npos, c.warned) << err;
        long marks = 0;
        for (const std::string& line : test::splitLines(out)) marks += line == "  ^ not an AX.25 UI frame";
        EXPECT_EQ(marks, c.notUi);
        const std::string count = std::to_string(c.notUi) + " of " + std::to_string(frames) + " frames are not AX.25 UI frames";
        EXPECT_NE(err.find(capture + ": " + count), std::string::npos) << err;
        const test::ProcessResult file = test::runProcess({ORVEK_DECODE_BINARY, capture});
        EXPECT_NE(file.err.find(capture + ": " + count), std::string::npos) << file.err;
    }
}

}  // namespace
}  // namespace orvek
