// orvek-decode --listen into a shared archive on the tests' PostgreSQL
// server (the ctest fixture "postgres"): the session's frames are in the
// database while it runs, with the station and the server they came from.
#include <gtest/gtest.h>


#include <csignal>
#include <string>
#include <vector>

#include "pg_test_server.h"
#include "core/store.h"
#include "live_test_support.h"
#include "test_support.h"

namespace orvek {
namespace {

TEST(ListenCommand, ArchivesTheSessionInASharedDatabase) {
    test::PgTestDatabase db(test::readPgServer());
    ASSERT_EQ(db.problem(), "");
    std::vector<std::string> pieces;
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) {
        pieces.push_back(test::kissTimeMs(1796000000000ULL + 1000ULL * static_cast<unsigned>(i) + 123));
        pieces.push_back(test::kissDataPiece(test::Frame(typeByteOf(kAllFrameTypes[i % kTypeCount])).fillFields(500 + i)));
    }
    test::FakeKissServer kiss({{test::kissFile(pieces), {}, false}});
    const test::PgServer& server = db.server();
    // The password in the URI (the child's environment holds no PGPASSWORD): used, never shown.
    const std::string uri = "postgresql://" + server.user + ":" + server.password + "@" + server.host + ":" + server.port + "/" +
                            db.name();
    test::Child child({"--archive", QString::fromStdString(uri), "--station", "dish 2", "--listen",
                       QStringLiteral("127.0.0.1:%1").arg(kiss.port())});
    // In the database before the end.
    EXPECT_TRUE(test::waitFor([&] { return db.count("SELECT count(*) FROM frame") == kFrames; }, 8000));
    EXPECT_TRUE(child.running());
    child.signal(SIGTERM);
    ASSERT_TRUE(child.waitForExit(10000));
    const std::string err = child.err();
    EXPECT_EQ(child.exitCode(), 0) << err;
    EXPECT_NE(err.find(db.uri() + ": 40 frames new, 0 frames already there\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(server.password), std::string::npos) << err;
    EXPECT_EQ(db.count("SELECT count(*) FROM frame f JOIN station t ON t.id = f.station JOIN source s ON s.id = f.source "
                       "WHERE t.name = convert_to('dish 2', 'UTF8') AND s.name = convert_to('live:127.0.0.1:" +
                       std::to_string(kiss.port()) + "', 'UTF8') AND f.time_ms % 1000 = 123"),
              kFrames);
}

}  // namespace
}  // namespace orvek
