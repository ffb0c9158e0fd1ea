// The sending to a shared archive against a real PostgreSQL server (the one
// ctest starts, fixture "postgres"): a server that cannot be reached at
// start, a connection cut in the middle of a piece, a wrong password and a
// database that asks for TLS. A forwarder between sender and server stands
// for the network: it refuses, forwards, or cuts a connection after so many
// bytes. Every frame arrives once; nothing is stored by halves; no message
// carries a password.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/shared_sender.h"
#include "pg_test_server.h"
#include "tcp_forwarder.h"
#include "temp_dir.h"

namespace {

using orvek::archive::Archive;
using orvek::archive::FrameToStore;
using orvek::archive::SharedArchiveSender;
using orvek::archive::SharedSendingOptions;
using orvek::archive::SharedSendingStatus;

using orvek::test::PgServer;
using orvek::test::PgTestDatabase;
using orvek::test::TcpForwarder;
using orvek::test::pgValue;
using orvek::test::readPgServer;

class SharedSenderServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A database of this test's own; never skipped: a missing server fails.
        db = std::make_unique<PgTestDatabase>(readPgServer());
        ASSERT_EQ(db->problem(), "");
        ::setenv("PGPASSWORD", server().password.c_str(), 1);
        database = db->name();
    }
    const PgServer& server() const { return db->server(); }
    std::string location(std::uint16_t port, const std::string& name, const std::string& extra = {}) {
        return "postgresql://" + server().user + "@127.0.0.1:" + std::to_string(port) + "/" + name + extra;
    }
    std::uint16_t serverPort() { return static_cast<std::uint16_t>(std::stoi(server().port)); }
    // Frames in the test's database, straight from the server (0 before
    // its tables are made); -1 when it cannot be asked.
    std::int64_t framesStored() {
        std::string error;
        const auto made = pgValue(server(), database, "SELECT to_regclass('frame') IS NOT NULL", error);
        if (!made) return -1;
        return *made == "t" ? db->count("SELECT count(*) FROM frame") : 0;
    }
    // n frames a minute apart in the archive file, each with bytes of its own.
    void addFrames(int first, int n) {
        std::string error;
        auto archive = Archive::open(file(), Archive::Mode::ReadWrite, error);
        ASSERT_TRUE(archive) << error;
        auto writer = archive->makeWriter();
        for (int i = first; i < first + n; ++i) {
            FrameToStore f;
            f.timeMs = 1'770'000'000'000LL + 61'000LL * i;
            f.type = 5;
            f.bytes.assign(120, static_cast<std::uint8_t>(i * 7));
            f.bytes[0] = static_cast<std::uint8_t>(i >> 8);
            f.bytes[1] = static_cast<std::uint8_t>(i);
            f.source = "pass.kss";
            writer->storeFrame(f);
        }
        ASSERT_TRUE(writer->commit()) << writer->error();
    }
    std::string file() const { return (dir.path() / "queue.sqlite").string(); }
    SharedSendingOptions options(const std::string& shared) const {
        SharedSendingOptions o;
        o.filePath = file();
        o.sharedLocation = shared;
        o.station = "station-a";
        o.pieceFrames = 500;
        o.firstRetryMs = 50;
        o.longestRetryMs = 200;
        o.lookEveryMs = 100;
        return o;
    }
    // Waits for a status the sender reported, at most timeoutMs.
    static bool waitFor(SharedArchiveSender& sender, const std::function<bool(const SharedSendingStatus&)>& f,
                        int timeoutMs = 20000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (f(sender.status())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool paused(const SharedSendingStatus& s) { return s.state == SharedSendingStatus::State::Paused; }

    std::unique_ptr<PgTestDatabase> db;
    std::string database;
    orvek::test::TempDir dir;
};

TEST_F(SharedSenderServer, FramesWaitWhileTheServerCannotBeReachedAndArriveOnceWhenItCan) {
    addFrames(0, 1200);
    TcpForwarder network(serverPort());
    ASSERT_TRUE(network.listening());
    SharedArchiveSender sender(options(location(network.port(), database)), nullptr);
    ASSERT_TRUE(waitFor(sender, paused));
    const SharedSendingStatus s = sender.status();
    EXPECT_EQ(s.waiting, 1200);
    EXPECT_FALSE(s.why.empty());
    EXPECT_EQ(framesStored(), 0);

    // More frames come meanwhile; then the server can be reached.
    addFrames(1200, 300);
    network.forward(true);
    ASSERT_TRUE(sender.waitUntilSent(60000));
    EXPECT_EQ(framesStored(), 1500);
    EXPECT_EQ(sender.status().sent, 1500);
    // A second sender of the same file and place has nothing left to send.
    SharedArchiveSender again(options(location(network.port(), database)), nullptr);
    ASSERT_TRUE(again.waitUntilSent(60000));
    EXPECT_EQ(again.status().sent, 0);
    EXPECT_EQ(framesStored(), 1500);
}

TEST_F(SharedSenderServer, AConnectionCutInThePieceStoresNothingOfItAndThePieceIsSentAgainWhole) {
    addFrames(0, 500);
    TcpForwarder network(serverPort());
    ASSERT_TRUE(network.listening());
    network.forward(true);
    auto o = options(location(network.port(), database));
    o.firstRetryMs = 60000;  // held paused until told, to look at the server meanwhile
    o.longestRetryMs = 60000;
    o.lookEveryMs = 60000;
    SharedArchiveSender sender(o, nullptr);
    ASSERT_TRUE(sender.waitUntilSent(60000));
    ASSERT_EQ(framesStored(), 500);

    // The next piece (500 frames of more than 120 bytes) is cut a third of the way in.
    addFrames(500, 1000);
    network.cutAfter(20000);
    sender.lookNow();
    ASSERT_TRUE(waitFor(sender, paused));
    EXPECT_EQ(network.cuts(), 1);
    EXPECT_EQ(framesStored(), 500);  // nothing of the piece cut short
    EXPECT_EQ(sender.status().waiting, 1000);
    EXPECT_NE(sender.status().why.find("could not be written"), std::string::npos) << sender.status().why;

    ASSERT_TRUE(sender.waitUntilSent(60000));  // asks for the try at once
    EXPECT_EQ(framesStored(), 1500);
    EXPECT_EQ(sender.status().sent, 1500);
    EXPECT_EQ(sender.status().waiting, 0);
}

TEST_F(SharedSenderServer, AWrongPasswordOrNoTlsPausesWithAClearMessageAndNoPassword) {
    addFrames(0, 20);
    struct Case {
        const char* name;
        std::string location;
        const char* says;
    };
    const Case cases[] = {
        {"wrong password in the location",
         "postgresql://" + server().user + ":NotTheRightOne@127.0.0.1:" + server().port + "/" + database,
         "password authentication failed"},
        {"TLS asked for by the server", location(serverPort(), server().tlsDatabase, "?sslmode=disable"), "no encryption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedArchiveSender sender(options(c.location), nullptr);
        ASSERT_TRUE(waitFor(sender, paused));
        const SharedSendingStatus s = sender.status();
        EXPECT_EQ(s.waiting, 20);
        EXPECT_NE(s.why.find(c.says), std::string::npos) << s.why;
        const std::string text = orvek::archive::sharedSendingText(s, sender.location());
        EXPECT_EQ(text.find("NotTheRightOne"), std::string::npos) << text;
        EXPECT_EQ(text.find(server().password), std::string::npos) << text;
        EXPECT_NE(text.find("is paused ("), std::string::npos) << text;
    }
    EXPECT_EQ(framesStored(), 0);
}

}  // namespace
