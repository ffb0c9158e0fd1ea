// The live session against a KISS server inside the test: both peers' streams
// cut anywhere give what reading the same bytes as a file gives; the capture
// file reads back as what the session stored; the connection is made again
// after a close, a late start and a refusal; a full history drops its oldest
// record in a live session.
#include <gtest/gtest.h>

#include <QDateTime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "input/kiss_reader.h"
#include "input/utc_time.h"
#include "live/live_session.h"
#include "live_test_support.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::StoreView;

struct Received {
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder{*store};
    TextFrameLog log;
    std::unique_ptr<LiveSession> session;
    std::vector<std::pair<LiveSession::State, QString>> states;
    std::vector<QString> captureProblems;

    explicit Received(const LiveOptions& options) {
        session = std::make_unique<LiveSession>(decoder, log);
        QObject::connect(session.get(), &LiveSession::stateChanged, session.get(),
                         [this](LiveSession::State s, const QString& text) { states.emplace_back(s, text); });
        QObject::connect(session.get(), &LiveSession::captureProblem, session.get(),
                         [this](const QString& text) { captureProblems.push_back(text); });
        session->start(options);
    }
    // The session goes first: stopping it still reports to the members above.
    ~Received() { session.reset(); }
    int frames() const { return session->outcome().dataFrames; }
    StoreView view() const { return test::viewOf(*store, log.text); }
    bool sawState(LiveSession::State s, const QString& part) const {
        for (const auto& [state, text] : states)
            if (state == s && text.contains(part)) return true;
        return false;
    }
};

LiveOptions optionsFor(quint16 port, const std::string& capture) {
    LiveOptions o;
    o.server = HostPort{QStringLiteral("127.0.0.1"), port};
    o.capturePath = QString::fromStdString(capture);
    return o;
}

int dataFramesIn(const std::string& bytes) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    NullFrameLog log;
    FileOutcome outcome;
    readKissBytes(decoder, bytes, log, outcome);
    return outcome.dataFrames;
}

TEST(LiveSession, BothPeersStreamsCutAnywhereGiveTheFileReadAndTheCaptureReadsBack) {
    const std::string ground = test::groundStationStream();
    const std::string tnc = test::softwareTncStream();
    // One byte at a time over the first frames (a few thousand turns of the
    // event loop), then the rest whole.
    const std::string groundHead = ground.substr(0, 6000);
    const std::string tncHead = tnc.substr(0, 6000);
    const std::string groundPart = ground.substr(0, 40000);
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::size_t> cuts;
        bool streamHasTimes;
    } cases[] = {
        {"ground-station decoder, random pieces", ground, test::randomCuts(ground.size(), 700, 1), true},
        {"ground-station decoder, pieces of 1 to 3 bytes", groundPart, test::randomCuts(groundPart.size(), 3, 2), true},
        {"ground-station decoder, one byte at a time", groundHead, test::everyByte(groundHead.size()), true},
        {"software TNC, random pieces", tnc, test::randomCuts(tnc.size(), 700, 3), false},
        {"software TNC, one byte at a time", tncHead, test::everyByte(tncHead.size()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int expected = dataFramesIn(c.bytes);
        ASSERT_GT(expected, 10);
        test::TempDir dir;
        test::FakeKissServer server({{c.bytes, c.cuts, false}});
        ASSERT_TRUE(server.listening());
        const qint64 before = QDateTime::currentMSecsSinceEpoch() / 1000 * 1000;
        Received r(optionsFor(server.port(), dir.file("capture.kss")));
        // One byte at a time is thousands of turns of the event loop: slow
        // under a sanitizer on a loaded machine, so the bound is generous.
        ASSERT_TRUE(test::waitFor([&] { return r.frames() >= expected && server.allSent(); }, 120000))
            << r.frames() << " of " << expected << " frames; " << r.session->stateText().toStdString();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        r.session->stop();
        EXPECT_EQ(r.frames(), expected);
        EXPECT_TRUE(r.captureProblems.empty());
        EXPECT_TRUE(r.sawState(LiveSession::State::Connected, "connected to 127.0.0.1:"));

        const StoreView live = r.view();
        const StoreView file = test::readKissBytesAsFile(c.bytes);
        if (c.streamHasTimes) {
            EXPECT_TRUE(live == file);
        } else {
            // Frames without a receive time get the local clock at arrival.
            EXPECT_TRUE(test::withoutTimes(live) == test::withoutTimes(file));
            for (const test::RecordView& rec : live.records) {
                ASSERT_EQ(rec.timestamp.size(), 19u);
                EXPECT_GE(rec.timestamp, formatReceiveTime(static_cast<std::uint64_t>(before)));
                EXPECT_LE(rec.timestamp, formatReceiveTime(static_cast<std::uint64_t>(after)));
            }
        }
        EXPECT_TRUE(test::readKissPath(dir.file("capture.kss")) == live) << "the capture file reads back as shown";
        // The recorded stream, whole: the capture holds it byte for byte.
        if (c.bytes == ground) {
            EXPECT_EQ(test::readFile(dir.file("capture.kss")), ground);
        }
    }
}

// The server closes the connection in the middle of a frame, and on the next
// connection sends the stream again from that frame on; it starts late; it
// refuses. Each time the session says so in plain words and tries again.
TEST(LiveSession, ConnectsAgainAfterACloseAndWhenTheServerStartsLate) {
    const std::string ground = test::groundStationStream();
    // Cut inside the data frame that follows the 20th receive time.
    std::size_t cut = 0;
    for (int i = 0; i < 20; ++i) cut = ground.find("\xc0\x09", cut + 1);
    cut += 40;
    const std::size_t resume = ground.rfind("\xc0\x09", cut);
    const std::string first = ground.substr(0, cut);
    const std::string second = ground.substr(resume);
    test::TempDir dir;
    {
        SCOPED_TRACE("closed in the middle of a frame");
        test::FakeKissServer server({{first, {}, true}, {second, test::randomCuts(second.size(), 500, 4), false}});
        Received r(optionsFor(server.port(), dir.file("a.kss")));
        const int expected = dataFramesIn(ground);
        ASSERT_TRUE(test::waitFor([&] { return r.frames() >= expected; }, 15000)) << r.frames();
        EXPECT_EQ(server.connections(), 2);
        EXPECT_EQ(r.session->connections(), 2);
        EXPECT_TRUE(r.sawState(LiveSession::State::Waiting,
                               "closed the connection in the middle of a frame: its bytes are dropped; trying again in 1 s"));
        r.session->stop();
        EXPECT_TRUE(r.view() == test::readKissBytesAsFile(ground));
        EXPECT_TRUE(test::readKissPath(dir.file("a.kss")) == r.view());
    }
    {
        SCOPED_TRACE("refused, then the server starts");
        const quint16 port = test::unusedPort();
        Received r(optionsFor(port, dir.file("b.kss")));
        ASSERT_TRUE(test::waitFor([&] { return r.session->state() == LiveSession::State::Waiting; }, 5000));
        EXPECT_EQ(r.session->waitSeconds(), 1);
        EXPECT_TRUE(r.sawState(LiveSession::State::Waiting,
                               QStringLiteral("127.0.0.1:%1 refused the connection; trying again in 1 s").arg(port)));
        test::FakeKissServer server({{first.substr(0, resume), {}, false}}, port);
        ASSERT_TRUE(server.listening());
        const int expected = dataFramesIn(first.substr(0, resume));
        ASSERT_TRUE(test::waitFor([&] { return r.frames() >= expected; }, 5000)) << r.session->stateText().toStdString();
        EXPECT_EQ(r.frames(), 20);
        EXPECT_EQ(r.session->connections(), 1);
        r.session->stop();
        EXPECT_EQ(r.states.back().first, LiveSession::State::Stopped);
    }
}

// Bad streams: the frames after the bad part decode, what could not be a
// frame is counted, the connection stays, and the capture file reads back as
// what was stored. A server that never sends is waited for without end.
TEST(LiveSession, BadStreamsKeepTheSessionWorking) {
    const std::string good = test::groundStationStream().substr(0, 20000);
    const std::string goodWhole = good.substr(0, good.rfind("\xc0\x09"));
    const struct {
        const char* name;
        std::string bytes;
        int oversized;
        bool timeless;  // holds data frames without a receive time: they get the arrival time
    } cases[] = {
        {"garbage without FEND first", std::string(3000, '\x5a') + "\xc0" + goodWhole, 1, false},
        {"10 MB without FEND", std::string(10 * 1024 * 1024, '\x01') + "\xc0" + goodWhole, 1, false},
        {"a frame longer than the buffer", "\xc0\x00" + std::string(600, '\x22') + goodWhole, 1, false},
        {"escape bytes and empty pieces", "\xc0\xc0\xdb\xc0\xdb\xdc\xc0" + goodWhole, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::FakeKissServer server({{c.bytes, test::randomCuts(c.bytes.size(), 65536, 7), false}});
        Received r(optionsFor(server.port(), dir.file("bad.kss")));
        const int expected = dataFramesIn(c.bytes);
        ASSERT_TRUE(test::waitFor([&] { return server.allSent() && r.frames() >= expected; }, 30000)) << r.frames();
        EXPECT_EQ(r.session->outcome().oversizedPieces, c.oversized);
        EXPECT_EQ(r.session->state(), LiveSession::State::Connected);
        r.session->stop();
        // The live log marks each frame that is not an AX.25 UI frame; a
        // file's log does not. Apart from the marks they are the same.
        StoreView live = r.view();
        const auto marks = std::erase(live.logLines, std::string(kNotUiFrameLine));
        EXPECT_EQ(static_cast<int>(marks), r.session->outcome().notUiFrames);
        if (c.timeless)
            EXPECT_TRUE(test::withoutTimes(live) == test::withoutTimes(test::readKissBytesAsFile(c.bytes)));
        else
            EXPECT_TRUE(live == test::readKissBytesAsFile(c.bytes));
        EXPECT_TRUE(test::readKissPath(dir.file("bad.kss")) == live);
    }
    // Accepts and never sends: no timeout for silence.
    test::FakeKissServer silent({{"", {}, false}});
    test::TempDir dir;
    Received r(optionsFor(silent.port(), dir.file("silent.kss")));
    test::waitFor([] { return false; }, 1500);
    EXPECT_EQ(r.session->state(), LiveSession::State::Connected);
    EXPECT_EQ(r.session->connections(), 1);
    r.session->stop();
}

TEST(LiveSession, WaitsLongerAfterEachFailureAndNamesAnUnknownHost) {
    const int expected[] = {1, 2, 4, 8, 16, 30, 30, 30};
    for (int failed = 0; failed < 8; ++failed)
        EXPECT_EQ(LiveSession::backOffSeconds(failed), expected[failed]) << failed << " failed attempts";

    test::TempDir dir;
    LiveOptions o = optionsFor(8100, dir.file("c.kss"));
    o.server.host = QStringLiteral("no-such-host.invalid");
    Received r(o);
    ASSERT_TRUE(test::waitFor([&] { return r.session->state() == LiveSession::State::Waiting; }, 15000));
    EXPECT_TRUE(r.sawState(LiveSession::State::Waiting, "unknown host no-such-host.invalid; trying again in 1 s"))
        << r.session->stateText().toStdString();
    // The second attempt fails as well and waits twice as long.
    ASSERT_TRUE(test::waitFor([&] { return r.sawState(LiveSession::State::Waiting, "trying again in 2 s"); }, 15000));
    r.session->stop();
}

TEST(LiveSession, HostPortTexts) {
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:8100", "127.0.0.1", 8100}, {" localhost:8001 ", "localhost", 8001}, {"[::1]:8100", "::1", 8100},
        {"127.0.0.1", nullptr, 0},              {":8100", nullptr, 0},                   {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},             {"host:+80", nullptr, 0},                {"::1:8100", nullptr, 0},
        {"host:80x", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto hp = parseHostPort(QString::fromLatin1(c.text));
        if (!c.host) {
            EXPECT_FALSE(hp.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(hp.has_value()) << c.text;
        EXPECT_EQ(hp->host.toStdString(), c.host);
        EXPECT_EQ(hp->port, c.port);
    }
}

// A folder that cannot be made: the session says so, decodes on and has no
// capture file. The default name is the start time in UTC.
TEST(LiveSession, SaysWhenItCannotCaptureAndNamesFilesByTheStartTime) {
    test::TempDir dir;
    test::writeFile(dir.file("a-file"), "x");
    test::FakeKissServer server({{test::groundStationStream().substr(0, 3000), {}, false}});
    LiveOptions o = optionsFor(server.port(), "");
    o.captureFolder = QString::fromStdString(dir.file("a-file/captures"));
    Received r(o);
    ASSERT_TRUE(test::waitFor([&] { return r.frames() >= 5; }, 5000));
    EXPECT_FALSE(r.session->capturing());
    EXPECT_TRUE(r.session->capturePath().isEmpty());
    ASSERT_EQ(r.captureProblems.size(), 1u);
    EXPECT_EQ(r.captureProblems[0].toStdString(), "not capturing: the folder " + dir.file("a-file/captures") + " cannot be made");
    r.session->stop();

    EXPECT_EQ(LiveSession::captureFileName(QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3), Qt::UTC)).toStdString(),
              "2026-12-13_01-02-03Z.kss");
    // Two sessions in the same folder get two files.
    LiveOptions inFolder = optionsFor(server.port(), "");
    inFolder.captureFolder = QString::fromStdString(dir.file("captures"));
    Received a(inFolder), b(inFolder);
    ASSERT_TRUE(a.session->capturing());
    ASSERT_TRUE(b.session->capturing());
    EXPECT_NE(a.session->capturePath(), b.session->capturePath());
    EXPECT_TRUE(a.session->capturePath().startsWith(inFolder.captureFolder + "/"));
    a.session->stop();
    b.session->stop();
}

// 1001 General frames in one session: the history keeps the newest 1000, the
// frame log says so once, the capture file keeps all 1001.
// A write that stops short (a file size limit here, a full disk in use)
// keeps the frames it wrote whole and takes back only the one it cut, also
// when many frames go out in one write. Run in a child process: the limit
// and the ignored SIGXFSZ must not reach the test program.
TEST(CaptureFile, AShortWriteKeepsTheWholeFramesItWrote) {
    const struct {
        std::size_t limit;
        std::size_t unitsKept;
    } cases[] = {{1000, 3}, {900, 3}, {899, 2}, {299, 0}, {5000, 10}};
    std::string bytes;
    std::vector<std::size_t> ends;
    for (int i = 0; i < 10; ++i) {
        bytes += std::string(300, static_cast<char>('a' + i));
        ends.push_back(bytes.size());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        test::TempDir dir;
        const std::string path = dir.file("capture.kss");
        const int code = test::runWithFileSizeLimit(static_cast<long long>(c.limit), [&] {
            CaptureFile file;
            if (!file.open(path, true)) return 100;
            const std::size_t units = file.append(bytes, ends);
            const bool errorSaid = units == ends.size() || !file.error().empty();
            return units == c.unitsKept && file.size() == c.unitsKept * 300 && errorSaid ? 0 : 1;
        });
        ASSERT_NE(code, -1) << "the child did not exit normally";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(test::readFile(path), bytes.substr(0, c.unitsKept * 300));
    }
}

// A write that fails takes back only the part of a frame it wrote, by the
// file's own length: bytes another program appended meanwhile stay, and a
// file cut short meanwhile is not lengthened with a hole of zero bytes.
// Afterwards the file ends with a whole frame.
TEST(CaptureFile, AFailedWriteTakesBackOnlyItsOwnBytes) {
    const auto frame = [](char fill, std::size_t size) { return '\xc0' + std::string(size - 2, fill) + '\xc0'; };
    const std::string before = frame('p', 400);
    const std::string other = frame('o', 700);
    const struct {
        const char* name;
        bool cut;  // true: the file is cut to nothing; false: another program appends `other`
        std::string expectedStart;
    } cases[] = {{"another program appended", false, before + other}, {"the file was cut", true, ""}};
    std::string bytes;
    std::vector<std::size_t> ends;
    for (int i = 0; i < 6; ++i) {
        bytes += frame(static_cast<char>('a' + i), 300);
        ends.push_back(bytes.size());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string path = dir.file("shared.kss");
        test::writeFile(path, before);
        // Room for two frames and half of the third after what the file holds
        // when the session writes.
        const long long limit = static_cast<long long>(c.expectedStart.size()) + 750;
        const int code = test::runWithFileSizeLimit(limit, [&] {
            CaptureFile file;
            if (!file.open(path, false)) return 100;
            const int fd = ::open(path.c_str(), c.cut ? O_WRONLY | O_TRUNC : O_WRONLY | O_APPEND);
            if (fd < 0 || (!c.cut && ::write(fd, other.data(), other.size()) != static_cast<ssize_t>(other.size()))) return 101;
            ::close(fd);
            const std::size_t units = file.append(bytes, ends);
            const bool whole = file.error().find("whole frame") == std::string::npos;
            return units == 2 && !file.error().empty() && whole ? 0 : 1;
        });
        ASSERT_NE(code, -1) << "the child did not exit normally";
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(test::readFile(path) == c.expectedStart + bytes.substr(0, 600));
    }
}

// One session per capture file: a second is refused, and says why, until
// the first lets go.
TEST(CaptureFile, ASecondWriterIsRefused) {
    test::TempDir dir;
    const std::string path = dir.file("one.kss");
    CaptureFile first, second;
    ASSERT_TRUE(first.open(path, false)) << first.error();
    EXPECT_FALSE(second.open(path, false));
    EXPECT_EQ(second.error(), "another live session is capturing to it");
    first.close();
    EXPECT_TRUE(second.open(path, false)) << second.error();
}

// A server that accepts and closes at once is tried less and less often;
// the wait starts again at 1 s only after a connection that delivered
// frames. Before, every accepted connection set the wait back to 1 s.
TEST(LiveSession, BackOffGrowsOnConnectionsThatGiveNothing) {
    const std::string ground = test::groundStationStream();
    const std::string firstPair = ground.substr(0, ground.find("\xc0\x09", 1));
    test::FakeKissServer kiss({{"", {}, true}, {"", {}, true}, {firstPair, {}, true}, {"", {}, true}});
    test::TempDir dir;
    Received r(optionsFor(kiss.port(), dir.file("storm.kss")));
    ASSERT_TRUE(test::waitFor([&] { return kiss.connections() >= 3 && r.session->state() == LiveSession::State::Waiting; },
                              10000));
    std::vector<int> waits;
    for (const auto& [state, text] : r.states)
        if (state == LiveSession::State::Waiting)
            waits.push_back(text.section(QStringLiteral("trying again in "), 1).section(u' ', 0, 0).toInt());
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(r.frames(), 1);
}

// A stop that cuts a frame says so, as a server's close does.
TEST(LiveSession, AStopInTheMiddleOfAFrameIsSaid) {
    const std::string ground = test::groundStationStream();
    test::FakeKissServer kiss({{ground.substr(0, ground.size() / 2 + 57), {}, false}});
    test::TempDir dir;
    Received r(optionsFor(kiss.port(), dir.file("cut.kss")));
    ASSERT_TRUE(test::waitFor([&] { return kiss.allSent() && r.frames() >= dataFramesIn(ground.substr(0, ground.size() / 2)); },
                              10000));
    test::waitFor([] { return false; }, 100);
    r.session->stop();
    EXPECT_TRUE(r.sawState(LiveSession::State::Stopped, QStringLiteral("stopped in the middle of a frame: its bytes are dropped")));
}

TEST(LiveSession, AFullHistoryDropsItsOldestRecord) {
    std::string bytes;
    for (int i = 0; i < 1002; ++i) {
        test::Frame f(3, 141);
        f.fillFields(static_cast<unsigned>(i));
        bytes += test::kissFile({test::kissTimeMs(1'765'000'000'000 + 1000ull * static_cast<unsigned>(i)), test::kissDataPiece(f)});
    }
    test::TempDir dir;
    Received r(optionsFor(test::unusedPort(), dir.file("full.kss")));
    r.session->receive(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    r.session->stop();
    EXPECT_EQ(r.store->count(FrameType::General), 1000);
    EXPECT_EQ(r.session->outcome().notStoredTotal(), 0);
    const StoreView file = test::readKissBytesAsFile(bytes);  // a file read stores the first 1000
    ASSERT_EQ(file.records.size(), 1000u);
    const StoreView live = r.view();
    EXPECT_EQ(live.records.front().values, file.records[2].values);
    EXPECT_EQ(live.records.front().timestamp, file.records[2].timestamp);
    EXPECT_NE(live.records.back().values, file.records.back().values);
    int said = 0;
    for (const std::string& line : live.logLines)
        if (line.find("1000 records held") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    EXPECT_EQ(dataFramesIn(test::readFile(dir.file("full.kss"))), 1002);
}

}  // namespace
}  // namespace orvek
