// orvek-decode --listen --archive postgresql://... as a child process, with
// the tests' PostgreSQL server (fixture "postgres") behind a forwarder that
// refuses at first: the session's frames wait in the archive file, the
// session says the sending is paused, and once the server can be reached
// every frame arrives there once, while the session still runs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "pg_test_server.h"
#include "live_test_support.h"
#include "tcp_forwarder.h"
#include "test_support.h"

namespace orvek {
namespace {

TEST(ListenSharedArchive, FramesWaitWhileTheServerIsAwayAndArriveOnceWhenItIsBack) {
    // A database of the test's own; never skipped: a missing server fails.
    const test::PgTestDatabase db(test::readPgServer());
    ASSERT_EQ(db.problem(), "");
    const test::PgServer& server = db.server();
    const std::string database = db.name();
    const auto stored = [&]() -> std::int64_t {
        std::string error;
        const auto made = test::pgValue(server, database, "SELECT to_regclass('frame') IS NOT NULL", error);
        if (!made) return -1;
        return *made == "t" ? db.count("SELECT count(*) FROM frame") : 0;
    };

    test::TempDir dir;
    std::vector<std::string> pieces;
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        pieces.push_back(test::kissTimeMs(1796000000000ULL + 1000ULL * static_cast<unsigned>(i)));
        pieces.push_back(test::kissDataPiece(test::Frame(typeByteOf(kAllFrameTypes[i % kTypeCount])).fillFields(700 + i)));
    }
    test::FakeKissServer kiss({{test::kissFile(pieces), {}, false}});
    test::TcpForwarder network(static_cast<std::uint16_t>(std::stoi(server.port)));
    ASSERT_TRUE(network.listening());
    const std::string location =
        "postgresql://" + server.user + "@127.0.0.1:" + std::to_string(network.port()) + "/" + database;

    test::RunOptions options;
    options.env = {"LC_ALL=C", "XDG_DATA_HOME=" + dir.file("data"), "PGPASSWORD=" + server.password};
    test::Child child({"--listen", QStringLiteral("127.0.0.1:%1").arg(kiss.port()), "--archive",
                       QString::fromStdString(location), "--station", "partner-1"},
                      options);
    std::string err;
    ASSERT_TRUE(test::waitFor([&] {
        err += child.err();
        return err.find("is paused (") != std::string::npos && kiss.allSent();
    }, 15000)) << err;
    EXPECT_EQ(stored(), 0);
    EXPECT_NE(err.find("frames wait in " + dir.file("data") + "/orvek-telemetry-decoder/archive.sqlite"), std::string::npos)
        << err;

    // The server can be reached again: the frames go while the session runs,
    // at the sender's next try (5 s after the first failure, then 10, 20, 30).
    network.forward(true);
    EXPECT_TRUE(test::waitFor([&] { return stored() == kFrames; }, 60000)) << stored();
    EXPECT_TRUE(child.running());
    child.signal(SIGTERM);
    ASSERT_TRUE(child.waitForExit(20000));
    err += child.err();
    EXPECT_EQ(child.exitCode(), 0) << err;
    EXPECT_NE(err.find("frames are sent on to the shared archive again"), std::string::npos) << err;
    EXPECT_NE(err.find("every frame is in the shared archive"), std::string::npos) << err;
    EXPECT_EQ(stored(), kFrames);
    std::string error;
    EXPECT_EQ(test::pgValue(server, database,
                            "SELECT string_agg(DISTINCT convert_from(s.name, 'UTF8'), ',') FROM frame f "
                            "JOIN station s ON s.id = f.station",
                            error),
              "partner-1")
        << error;
}

}  // namespace
}  // namespace orvek
