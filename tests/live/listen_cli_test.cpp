// orvek-decode --listen as a child process against a KISS server inside the
// test: the frame log as the frames arrive, a clean end on SIGTERM, a capture
// that survives SIGKILL, a full disk said and nothing torn; end to end with
// netcat serving the sample pass.
#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

#include "archive/archive.h"
#include "archive/sqlite_archive.h"
#include "input/kiss_reader.h"
#include "live_test_support.h"
#include "test_support.h"

namespace orvek {
namespace {

using test::Child;

QString server(quint16 port) { return QStringLiteral("127.0.0.1:%1").arg(port); }

std::vector<std::string> lines(const std::string& text) { return test::splitLines(text); }

std::vector<std::string> summaryOf(const std::string& out) {
    std::vector<std::string> s;
    for (const std::string& l : lines(out))
        if (l.rfind("type ", 0) == 0) s.push_back(l);
    return s;
}

// The log lines come out as the frames arrive; SIGTERM ends the session with
// the summary lines, the exports beside the capture file and status 0.
TEST(ListenCommand, PrintsFramesAsTheyArriveAndEndsCleanlyOnSigterm) {
    const std::string ground = test::groundStationStream();
    const std::size_t tenth = [&] {
        std::size_t at = 0;
        for (int i = 0; i < 21; ++i) at = ground.find("\xc0\x09", at + 1);
        return at;
    }();
    test::TempDir dir;
    test::FakeKissServer kiss({{ground.substr(0, tenth), {}, false}});
    const std::string capture = dir.file("pass.kss");
    Child child({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--log", "--csv"});
    std::string out;
    ASSERT_TRUE(test::waitFor([&] {
        out += child.out();
        return lines(out).size() >= 20;
    }, 10000)) << out;
    EXPECT_TRUE(child.running());  // the lines came before the end
    child.signal(SIGTERM);
    ASSERT_TRUE(child.waitForExit(10000));
    out += child.out();
    const std::string err = child.err();
    EXPECT_EQ(child.endSignal(), 0);
    EXPECT_EQ(child.exitCode(), 0) << err;

    const test::ProcessResult file = test::runProcess({ORVEK_DECODE_BINARY, "--log", capture});
    EXPECT_EQ(out, file.out);  // the same log lines and summary lines as reading the capture
    int total = 0;
    for (const std::string& l : summaryOf(out)) total += std::stoi(l.substr(l.find(':') + 1));
    EXPECT_EQ(total, 21);
    EXPECT_NE(err.find("capturing to " + capture), std::string::npos) << err;
    EXPECT_NE(err.find("connected to 127.0.0.1:"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("pass_type1.csv")));
}

// With --archive, the session's frames go to the archive while it runs (a
// piece at least every two seconds), from the source live:HOST:PORT; the end
// says how many were new. The same frames from a second session are the
// same transmissions: nothing new, each counted as already there.
TEST(ListenCommand, ArchivesTheSessionWhileItRuns) {
    test::TempDir dir;
    std::vector<std::string> pieces;
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        pieces.push_back(test::kissTimeMs(1796000000000ULL + 1000ULL * static_cast<unsigned>(i) + 123));
        pieces.push_back(test::kissDataPiece(test::Frame(typeByteOf(kAllFrameTypes[i % kTypeCount])).fillFields(500 + i)));
    }
    const std::string bytes = test::kissFile(pieces);
    const std::string archive = dir.file("archive.sqlite");
    const auto archived = [&](const char* sql) {
        std::string error;
        auto a = archive::Archive::open(archive, archive::Archive::Mode::ReadOnly, error);
        std::int64_t n = -1;
        sqlite3_stmt* st = nullptr;
        if (a && sqlite3_prepare_v2(orvek::archive::sqliteHandle(*a), sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    };
    for (const int session : {1, 2}) {
        SCOPED_TRACE(session);
        test::FakeKissServer kiss({{bytes, {}, false}});
        const std::string source = "live:127.0.0.1:" + std::to_string(kiss.port());
        Child child({"--archive", QString::fromStdString(archive), "--listen", server(kiss.port()), "--capture",
                     QString::fromStdString(dir.file("pass" + std::to_string(session) + ".kss"))});
        if (session == 1) {
            // In the archive before the end, with their source and their milliseconds.
            EXPECT_TRUE(test::waitFor([&] { return archived("SELECT count(*) FROM frame") == kFrames; }, 8000));
            EXPECT_TRUE(child.running());
            EXPECT_EQ(archived(("SELECT count(*) FROM frame JOIN source ON source.id = frame.source WHERE name = '" +
                                source + "' AND time_ms % 1000 = 123").c_str()),
                      kFrames);
        } else {
            ASSERT_TRUE(test::waitFor([&] { return kiss.allSent(); }, 8000));
            test::waitFor([] { return false; }, 500);  // the frames decoded
        }
        child.signal(SIGTERM);
        ASSERT_TRUE(child.waitForExit(10000));
        const std::string err = child.err();
        EXPECT_EQ(child.exitCode(), 0) << err;
        const std::string said = session == 1 ? archive + ": 40 frames new, 0 frames already there\n"
                                              : archive + ": 0 frames new, 40 frames already there\n";
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_EQ(archived("SELECT count(*) FROM frame"), kFrames);
        if (session == 2) {  // the second session's server is one more source of each frame
            EXPECT_EQ(archived(("SELECT count(*) FROM further_source JOIN source ON source.id = further_source.source "
                                "WHERE name = '" + source + "'").c_str()),
                      kFrames);
        }
    }
}

// Killed with SIGKILL: the capture holds every frame received before.
TEST(ListenCommand, ACaptureSurvivesSigkill) {
    const std::string ground = test::groundStationStream();
    const std::size_t cut = ground.size() / 2 + 57;  // inside a frame
    test::TempDir dir;
    test::FakeKissServer kiss({{ground.substr(0, cut), test::randomCuts(cut, 900, 5), false}});
    const std::string capture = dir.file("killed.kss");
    Child child({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--log"});
    // Up to the end of the last whole data frame before the cut (a receive
    // time is written with the data frame it belongs to).
    const std::string sent = ground.substr(0, ground.rfind("\xc0\x09", cut));
    std::string out;
    ASSERT_TRUE(test::waitFor([&] {
        out += child.out();
        return kiss.allSent() && lines(out).size() >= static_cast<std::size_t>(test::readKissBytesAsFile(sent).logLines.size());
    }, 20000));
    // Past the next sync, then killed.
    test::waitFor([] { return false; }, 1200);
    child.signal(SIGKILL);
    ASSERT_TRUE(child.waitForExit(5000));
    const std::string held = test::readFile(capture);
    EXPECT_TRUE(held == sent) << held.size() << " bytes held of " << sent.size() << " sent";
    EXPECT_TRUE(test::readKissPath(capture) == test::readKissBytesAsFile(sent));
}

// A capture file that cannot grow (RLIMIT_FSIZE, as a full disk): the
// session says so, decodes on, and the file holds whole frames only.
TEST(ListenCommand, AFullDiskIsSaidAndLeavesNoHalfFrame) {
    const std::string ground = test::groundStationStream();
    test::TempDir dir;
    test::FakeKissServer kiss({{ground, test::randomCuts(ground.size(), 300, 6), false}});
    const std::string capture = dir.file("full.kss");
    const long long limit = 20000;
    test::RunOptions limited;
    limited.fileSizeLimit = static_cast<rlim_t>(limit);
    Child child({"--listen", server(kiss.port()), "--capture", QString::fromStdString(capture), "--frames", "1500"}, limited);
    ASSERT_TRUE(child.waitForExit(20000));
    const std::string out = child.out(), err = child.err();
    EXPECT_EQ(child.exitCode(), 1) << err;
    EXPECT_EQ(summaryOf(out).front(), "type 1: 300");  // every frame decoded
    EXPECT_NE(err.find("frames could not be written to the capture file " + capture + ": File too large"), std::string::npos)
        << err;
    EXPECT_NE(err.find("frames could not be written to the capture file " + capture + "\n"), std::string::npos) << err;
    const std::string held = test::readFile(capture);
    EXPECT_LE(held.size(), static_cast<std::size_t>(limit));
    EXPECT_GT(held.size(), 10000u);
    // Whole frames only, each with its own receive time: what the file gives
    // back is a part of what the stream gave, in order.
    EXPECT_EQ(held.back(), '\xc0');
    const test::StoreView back = test::readKissPath(capture);
    const test::StoreView all = test::readKissBytesAsFile(ground);
    ASSERT_GT(back.records.size(), 30u);
    std::size_t at = 0;
    for (const test::RecordView& r : back.records) {
        while (at < all.records.size() && !(all.records[at] == r)) ++at;
        ASSERT_LT(at, all.records.size()) << "a record the stream did not give";
    }
}

// netcat-openbsd serves the sample pass, as in the README.
TEST(ListenCommand, EndToEndWithNetcat) {
    const QString nc = QStandardPaths::findExecutable(QStringLiteral("nc"));
    if (nc.isEmpty()) GTEST_SKIP() << "nc (netcat-openbsd) is not installed";
    const quint16 port = test::unusedPort();
    test::RunOptions fromSample;
    fromSample.keepEnvironment = true;
    fromSample.env.clear();
    fromSample.stdinPath = ORVEK_EXAMPLES "/sample-pass.kss";
    test::StartedProcess netcat({nc.toStdString(), "-l", "127.0.0.1", std::to_string(port)}, fromSample);
    test::TempDir dir;
    const std::string capture = dir.file("nc.kss");
    Child child({"--listen", server(port), "--capture", QString::fromStdString(capture), "--log", "--tlm", "--frames",
                 "1500", "--seconds", "30"});
    ASSERT_TRUE(child.waitForExit(40000));
    netcat.kill();
    netcat.wait();
    const std::string out = child.out(), err = child.err();
    EXPECT_EQ(child.exitCode(), 0) << err;
    const test::ProcessResult file = test::runProcess({ORVEK_DECODE_BINARY, "--log", ORVEK_EXAMPLES "/sample-pass.kss"});
    EXPECT_EQ(out, file.out);
    EXPECT_TRUE(test::readFile(capture) == test::groundStationStream());
    EXPECT_TRUE(std::filesystem::exists(dir.file("nc.tlm")));
}

TEST(ListenCommand, UsageErrorsAndANeverAnsweringServer) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--listen", "nohost"}, "--listen takes HOST:PORT, not \"nohost\""},
        {{"--listen", "127.0.0.1:8100", "x.kss"}, "--listen reads no FILE"},
        {{"--capture", "c.kss", "x.kss"}, "--capture, --frames and --seconds go with --listen"},
        {{"--listen", "127.0.0.1:8100", "--frames", "0"}, "--frames takes a whole number above 0, not \"0\""},
        {{"--listen", "127.0.0.1:8100", "--seconds", "x"}, "--seconds takes a number above 0, not \"x\""},
        {{"--listen", "127.0.0.1:8100", "--text"}, "--text does not apply"},
        {{"--listen", "127.0.0.1:8100", "--listen", "127.0.0.1:8100"}, "--listen 127.0.0.1:8100 is given twice"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{ORVEK_DECODE_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProcessResult r = test::runProcess(args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Nothing listens: refused, tried again, ended by --seconds with status 1.
    test::TempDir dir;
    const quint16 port = test::unusedPort();
    const test::ProcessResult r = test::runProcess({ORVEK_DECODE_BINARY, "--listen", "127.0.0.1:" + std::to_string(port),
                                                    "--capture", dir.file("none.kss"), "--seconds", "1.5"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("refused the connection; trying again in 1 s"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no connection was made to 127.0.0.1:"), std::string::npos) << r.err;
    EXPECT_EQ(summaryOf(r.out).size(), 7u);
}

// Two servers, each with frames the other also sends: every frame is logged,
// captured and counted once, the same as reading the capture file; each
// server's counts and the frames dropped are said beside the summary lines.
TEST(ListenCommand, TwoServersAreDecodedTogetherAndEachFrameOnce) {
    const std::string ground = test::groundStationStream();
    std::vector<std::size_t> starts;  // of the first 100 transmissions, and the end of the 100th
    for (std::size_t at = ground.find("\xc0\x09"); starts.size() <= 100; at = ground.find("\xc0\x09", at + 1))
        starts.push_back(at);
    const std::string a = ground.substr(starts[0], starts[70] - starts[0]);
    const std::string b = ground.substr(starts[30], starts[100] - starts[30]);
    test::FakeKissServer first({{a, test::randomCuts(a.size(), 500, 21), false, 5, 22}});
    test::FakeKissServer second({{b, test::randomCuts(b.size(), 500, 23), false, 5, 24}});
    test::TempDir dir;
    const std::string capture = dir.file("two.kss");
    Child child({"--listen", server(first.port()), "--listen", server(second.port()), "--capture",
                 QString::fromStdString(capture), "--log", "--seconds", "4"});
    ASSERT_TRUE(child.waitForExit(30000));
    const std::string out = child.out();
    const std::string err = child.err();
    EXPECT_EQ(child.exitCode(), 0) << err;
    ASSERT_TRUE(first.allSent() && second.allSent());

    const test::ProcessResult file = test::runProcess({ORVEK_DECODE_BINARY, "--log", capture});
    EXPECT_EQ(out, file.out);
    int total = 0;
    for (const std::string& l : summaryOf(out)) total += std::stoi(l.substr(l.find(':') + 1));
    EXPECT_EQ(total, 100);
    // Which server delivered a shared frame first depends on the timing;
    // together they dropped 40.
    int dropped = 0;
    for (const quint16 port : {first.port(), second.port()}) {
        const std::string head = server(port).toStdString() + ": 70 frames received, ";
        const std::size_t at = err.find(head);
        ASSERT_NE(at, std::string::npos) << err;
        const std::string rest = err.substr(at + head.size(), err.find('\n', at) - at - head.size());
        EXPECT_NE(rest.find(" dropped as received within 60 s already, 1 connection"), std::string::npos) << rest;
        dropped += std::stoi(rest);
    }
    EXPECT_EQ(dropped, 40);
    EXPECT_NE(err.find(capture + ": 40 duplicate frames dropped (the same bytes received within 60 s of each other count once)"),
              std::string::npos)
        << err;
}

// orvek-decode runs live sessions in orvek-decode-listen; a copy of it with
// no listen program beside it or in ../libexec says so instead of failing
// silently, and still decodes files.
TEST(ListenCommand, AMissingListenProgramIsSaid) {
    test::TempDir dir;
    const std::string copy = dir.file("orvek-decode");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(ORVEK_DECODE_BINARY), QString::fromStdString(copy)));
    const test::ProcessResult r = test::runProcess({copy, "--listen", "127.0.0.1:8100", "--seconds", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the live session program orvek-decode-listen was not found"), std::string::npos) << r.err;
    const test::ProcessResult file = test::runProcess({copy, ORVEK_EXAMPLES "/sample-pass.kss"});
    EXPECT_EQ(file.exitCode, 0) << file.err;
    EXPECT_EQ(summaryOf(file.out).size(), 7u);
}

}  // namespace
}  // namespace orvek
