// Several KISS servers in one session, inside the test on 127.0.0.1: frames
// heard by some or all of them, sent with random delays and cut anywhere,
// are decoded once each and captured once, each server's counts are its own,
// the frame sinks learn every server that delivered a frame, and the result
// is that of reading all the transmissions from one file. A server that goes
// away is waited for while the others go on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <numeric>
#include <memory>
#include <random>
#include <set>

#include "core/decoder.h"
#include "input/kiss_reader.h"
#include "live/live_session.h"
#include "live_test_support.h"
#include "test_support.h"

namespace orvek {
namespace {

// The recorded pass as transmissions: each receive-time frame with the data
// frame after it.
std::vector<std::string> transmissions(std::size_t most) {
    const std::string ground = test::groundStationStream();
    std::vector<std::string> units;
    std::size_t at = ground.find("\xc0\x09");
    while (at != std::string::npos && units.size() < most) {
        const std::size_t next = ground.find("\xc0\x09", at + 1);
        units.push_back(ground.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return units;
}

// The data frame's bytes (after the command byte) of a transmission.
std::string frameBytesOf(const std::string& unit) {
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder frames(*store);
    NullFrameLog log;
    FileOutcome outcome;
    KissStreamDecoder decoder(frames, log, outcome);
    std::string bytes;
    decoder.onFrame = [&](std::string_view, const FrameBuffer& frame) {
        if (frame.bytes[0] != 9) bytes.assign(reinterpret_cast<const char*>(frame.bytes.data() + 1), static_cast<std::size_t>(frame.count));
    };
    decoder.feed(unit);
    decoder.finish();
    return bytes;
}

// What the frame sinks are told: for each frame's bytes, the inputs that
// delivered it, the one it was decoded from first.
struct SourcesSeen : FrameSink {
    std::map<std::string, std::vector<std::string>> sources;
    int decoded = 0;
    void frameDecoded(const DecodedFrame& frame) override {
        ++decoded;
        const auto bytes = frame.bytes();
        sources[std::string(bytes.begin(), bytes.end())].push_back(std::string(frame.source));
    }
    void frameSkipped(const SkippedFrame& frame) override {
        sources[std::string(frame.bytes.begin(), frame.bytes.end())].push_back(std::string(frame.source));
    }
};

struct Session {
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder{*store};
    TextFrameLog log;
    SourcesSeen sink;
    std::unique_ptr<LiveSession> session;
    std::vector<QString> states;

    Session(const std::vector<quint16>& ports, const std::string& capture) {
        decoder.sinks().add(&sink);
        session = std::make_unique<LiveSession>(decoder, log);
        QObject::connect(session.get(), &LiveSession::stateChanged, session.get(),
                         [this](LiveSession::State, const QString& text) { states.push_back(text); });
        LiveOptions o;
        for (quint16 port : ports) o.servers.push_back(HostPort{QStringLiteral("127.0.0.1"), port});
        o.capturePath = QString::fromStdString(capture);
        session->start(o);
    }
    ~Session() {
        session.reset();
        decoder.sinks().remove(&sink);
    }
    int frames() const { return session->outcome().dataFrames; }
    int delivered() const {
        int n = 0;
        for (const auto& s : session->sources()) n += s.frames;
        return n;
    }
};

std::string liveName(quint16 port) { return "live:127.0.0.1:" + std::to_string(port); }

// The same records and log lines, in any order: frames from several servers
// are decoded as they arrive, not in the order of the recording.
void expectSameInAnyOrder(const test::StoreView& live, const test::StoreView& file) {
    EXPECT_EQ(live.counts, file.counts);
    EXPECT_TRUE(std::is_permutation(live.records.begin(), live.records.end(), file.records.begin(), file.records.end()));
    EXPECT_TRUE(std::is_permutation(live.logLines.begin(), live.logLines.end(), file.logLines.begin(), file.logLines.end()));
}

TEST(SeveralSources, OverlappingFramesAreDecodedOnceAndEachServerCountsItsOwn) {
    const std::vector<std::string> units = transmissions(300);
    ASSERT_EQ(units.size(), 300u);
    std::vector<std::string> unitBytes;
    for (const std::string& u : units) unitBytes.push_back(frameBytesOf(u));
    ASSERT_EQ(std::set<std::string>(unitBytes.begin(), unitBytes.end()).size(), units.size()) << "every frame differs";
    std::string all;
    for (const std::string& u : units) all += u;
    const test::StoreView file = test::readKissBytesAsFile(all);

    for (const std::size_t servers : {std::size_t{2}, std::size_t{3}}) {
        const unsigned seed = std::random_device{}();
        SCOPED_TRACE(std::to_string(servers) + " servers, seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Each transmission heard by one or more of the servers.
        std::vector<std::set<std::size_t>> heardBy(units.size());
        std::vector<std::string> streams(servers);
        std::vector<int> assigned(servers, 0);
        for (std::size_t i = 0; i < units.size(); ++i) {
            for (std::size_t k = 0; k < servers; ++k)
                if (std::bernoulli_distribution(0.6)(random)) heardBy[i].insert(k);
            if (heardBy[i].empty()) heardBy[i].insert(std::uniform_int_distribution<std::size_t>(0, servers - 1)(random));
            for (std::size_t k : heardBy[i]) {
                streams[k] += units[i];
                ++assigned[k];
            }
        }
        std::vector<std::unique_ptr<test::FakeKissServer>> kiss;
        std::vector<quint16> ports;
        for (std::size_t k = 0; k < servers; ++k) {
            test::SendPlan plan{streams[k], test::randomCuts(streams[k].size(), 400, seed + static_cast<unsigned>(k)), false, 4,
                                seed + 100 + static_cast<unsigned>(k)};
            kiss.push_back(std::make_unique<test::FakeKissServer>(std::vector<test::SendPlan>{plan}));
            ASSERT_TRUE(kiss.back()->listening());
            ports.push_back(kiss.back()->port());
        }
        const int total = std::accumulate(assigned.begin(), assigned.end(), 0);
        test::TempDir dir;
        Session r(ports, dir.file("several.kss"));
        const auto allSent = [&] { return std::all_of(kiss.begin(), kiss.end(), [](const auto& k) { return k->allSent(); }); };
        ASSERT_TRUE(test::waitFor([&] { return allSent() && r.delivered() >= total; }, 60000))
            << r.delivered() << " of " << total << " frames; " << r.session->stateText().toStdString();
        // Every server connected, with its own count, in the status.
        std::string expectedText;
        for (std::size_t k = 0; k < servers; ++k)
            expectedText += std::string(k ? "; " : "") + "127.0.0.1:" + std::to_string(ports[k]) + " connected, " +
                            std::to_string(assigned[k]) + " frames";
        EXPECT_EQ(r.session->stateText().toStdString(), expectedText);
        EXPECT_EQ(r.session->state(), LiveSession::State::Connected);
        r.session->stop();

        EXPECT_EQ(r.frames(), static_cast<int>(units.size()));
        EXPECT_EQ(r.session->duplicatesDropped(), total - static_cast<int>(units.size()));
        const std::vector<LiveSession::SourceStatus> sources = r.session->sources();
        ASSERT_EQ(sources.size(), servers);
        int duplicates = 0;
        for (std::size_t k = 0; k < servers; ++k) {
            EXPECT_EQ(sources[k].name, liveName(ports[k]));
            EXPECT_EQ(sources[k].frames, assigned[k]) << k;
            EXPECT_EQ(sources[k].connections, 1);
            EXPECT_EQ(sources[k].notUiFrames, 0);
            EXPECT_LE(sources[k].duplicates, sources[k].frames);
            duplicates += sources[k].duplicates;
        }
        EXPECT_EQ(duplicates, total - static_cast<int>(units.size()));

        const test::StoreView live = test::viewOf(*r.store, r.log.text);
        expectSameInAnyOrder(live, file);
        // Captured once each, in the order decoded, with each frame's own receive time.
        EXPECT_TRUE(test::readKissPath(dir.file("several.kss")) == live);

        // The sinks: each frame once as decoded, then once for every further server.
        EXPECT_EQ(r.sink.decoded, static_cast<int>(units.size()));
        for (std::size_t i = 0; i < units.size(); ++i) {
            const auto it = r.sink.sources.find(unitBytes[i]);
            ASSERT_NE(it, r.sink.sources.end()) << "transmission " << i;
            std::multiset<std::string> got(it->second.begin(), it->second.end());
            std::multiset<std::string> want;
            for (std::size_t k : heardBy[i]) want.insert(liveName(ports[k]));
            EXPECT_EQ(got, want) << "transmission " << i;
        }
        EXPECT_TRUE(r.decoder.source().empty()) << "the decoder's own source is left as it was";
    }
}

// One of two servers goes away in the middle and comes back on its port,
// sending its last frames again: the session waits for it while the other
// goes on, and every frame is still decoded once.
TEST(SeveralSources, AServerThatGoesAwayIsWaitedForWhileTheOtherGoesOn) {
    const std::vector<std::string> units = transmissions(300);
    std::string firstPart, secondPart, all;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (i < 150) firstPart += units[i];
        if (i >= 120) secondPart += units[i];
        all += units[i];
    }
    // The steady server sends every frame, slowly: about 300 x 10 ms.
    test::FakeKissServer steady({{all, test::randomCuts(all.size(), 250, 11), false, 20, 12}});
    auto coming = std::make_unique<test::FakeKissServer>(std::vector<test::SendPlan>{{firstPart, {}, false}});
    const quint16 port = coming->port();
    test::TempDir dir;
    Session r({port, steady.port()}, dir.file("back.kss"));
    ASSERT_TRUE(test::waitFor([&] { return r.session->sources()[0].frames >= 150; }, 20000)) << r.session->stateText().toStdString();
    coming.reset();  // its connection closes with it
    ASSERT_TRUE(test::waitFor([&] { return r.session->sources()[0].state == LiveSession::State::Waiting; }, 5000));
    EXPECT_EQ(r.session->state(), LiveSession::State::Connected) << "the other server is still connected";
    EXPECT_TRUE(r.session->stateText().startsWith(QStringLiteral("127.0.0.1:%1 trying again in 1 s, 150 frames; 127.0.0.1:%2 connected, ")
                                                      .arg(port)
                                                      .arg(steady.port())))
        << r.session->stateText().toStdString();
    EXPECT_NE(std::find(r.states.begin(), r.states.end(),
                        QStringLiteral("127.0.0.1:%1 closed the connection; trying again in 1 s").arg(port)),
              r.states.end());
    const int steadyBefore = r.session->sources()[1].frames;
    EXPECT_LT(steadyBefore, 300) << "the steady server is still sending";

    test::FakeKissServer back({{secondPart, test::randomCuts(secondPart.size(), 300, 13), false}}, port);
    ASSERT_TRUE(back.listening());
    ASSERT_TRUE(test::waitFor([&] { return steady.allSent() && back.allSent() && r.delivered() >= 300 + 150 + 180; }, 60000))
        << r.session->stateText().toStdString();
    r.session->stop();
    const auto sources = r.session->sources();
    EXPECT_EQ(sources[0].connections, 2);
    EXPECT_EQ(sources[0].frames, 150 + 180);
    EXPECT_EQ(sources[1].connections, 1);
    EXPECT_EQ(sources[1].frames, 300);
    EXPECT_EQ(r.frames(), 300);
    EXPECT_EQ(r.session->duplicatesDropped(), 150 + 180);
    const test::StoreView live = test::viewOf(*r.store, r.log.text);
    expectSameInAnyOrder(live, test::readKissBytesAsFile(all));
    EXPECT_TRUE(test::readKissPath(dir.file("back.kss")) == live);
}

// A server that sends frames of another kind is named, and only that one;
// the other server's frames are decoded as ever.
TEST(SeveralSources, AServerSendingSomethingElseIsNamed) {
    const std::vector<std::string> units = transmissions(40);
    std::string good;
    for (const std::string& u : units) good += u;
    std::string other;
    for (int i = 0; i < 30; ++i) other += "\xc0\x00" + std::string(static_cast<std::size_t>(40 + i), 'a') + "\xc0";
    test::FakeKissServer satellite({{good, {}, false}});
    test::FakeKissServer wrong({{other, {}, false}});
    test::TempDir dir;
    Session r({satellite.port(), wrong.port()}, dir.file("other.kss"));
    ASSERT_TRUE(test::waitFor([&] { return r.delivered() >= 70; }, 10000)) << r.session->stateText().toStdString();
    const auto sources = r.session->sources();
    EXPECT_EQ(sources[0].notUiFrames, 0);
    EXPECT_TRUE(sources[0].streamProblem.isEmpty());
    EXPECT_EQ(sources[1].notUiFrames, 30);
    const QString named = QStringLiteral("most frames from 127.0.0.1:%1 are not AX.25 UI frames: is this the satellite's KISS server?")
                              .arg(wrong.port());
    EXPECT_EQ(sources[1].streamProblem, named);
    EXPECT_EQ(r.session->streamProblem(), named);
    r.session->stop();
    EXPECT_EQ(r.frames(), 70);
}

// The same bytes count once only within the window: from the other server
// or the same one, within it they are dropped; after it, decoded again.
TEST(SeveralSources, TheSameBytesCountOnceOnlyWithinTheWindow) {
    const std::vector<std::string> units = transmissions(2);
    test::TempDir dir;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    NullFrameLog log;
    LiveSession session(decoder, log);
    LiveOptions o;
    // Nothing listens: the bytes are handed in as if each server had sent them.
    o.servers = {HostPort{QStringLiteral("127.0.0.1"), test::unusedPort()}, HostPort{QStringLiteral("127.0.0.1"), test::unusedPort()}};
    o.capturePath = QString::fromStdString(dir.file("window.kss"));
    o.sameFrameWindowMs = 300;
    session.start(o);
    const auto hand = [&](std::size_t source, const std::string& bytes) {
        session.receive(source, QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    hand(0, units[0]);
    hand(1, units[0]);
    hand(0, units[0]);
    hand(1, units[1]);
    EXPECT_EQ(session.outcome().dataFrames, 2);
    EXPECT_EQ(session.duplicatesDropped(), 2);
    test::waitFor([] { return false; }, 500);
    hand(1, units[0]);  // heard again after the window: another transmission
    EXPECT_EQ(session.outcome().dataFrames, 3);
    EXPECT_EQ(session.duplicatesDropped(), 2);
    const auto sources = session.sources();
    EXPECT_EQ(sources[0].frames, 2);
    EXPECT_EQ(sources[0].duplicates, 1);
    EXPECT_EQ(sources[1].frames, 3);
    EXPECT_EQ(sources[1].duplicates, 1);
    session.stop();
    EXPECT_EQ(test::readKissPath(dir.file("window.kss")).records.size(), 3u);
}

}  // namespace
}  // namespace orvek
