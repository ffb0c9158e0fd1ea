// orvek-decode --listen --archive postgresql://... as a child process, with
// the tests' PostgreSQL server (fixture "postgres") behind a forwarder that
// refuses at first: the session's frames wait in the archive file, the
// session says the sending is paused, and once the server can be reached
// every frame arrives there once, while the session still runs.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>

#include "live_test_support.h"
#include "tcp_forwarder.h"
#include "test_support.h"

namespace orvek {
namespace {

std::map<std::string, std::string> serverEnv() {
    std::map<std::string, std::string> env;
    const char* state = std::getenv("ORVEK_TEST_POSTGRES");
    if (!state) return env;
    std::ifstream in(std::string(state) + "/server.env");
    std::string line;
    while (std::getline(in, line))
        if (const auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    return env;
}

// sql in db as the server's superuser; the first value of the first row in value.
bool pg(std::map<std::string, std::string>& env, const std::string& db, const std::string& sql, std::string* value = nullptr) {
    const std::string conninfo = "host=" + env["PGHOST"] + " port=" + env["PGPORT"] + " user=" + env["PGUSER"] +
                                 " password=" + env["PGPASSWORD"] + " dbname=" + db;
    PGconn* c = PQconnectdb(conninfo.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok && value && PQntuples(r) > 0) *value = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}

TEST(ListenSharedArchive, FramesWaitWhileTheServerIsAwayAndArriveOnceWhenItIsBack) {
    auto env = serverEnv();
    ASSERT_FALSE(env.empty()) << "no test server: ORVEK_TEST_POSTGRES/server.env is missing (fixture postgres)";
    const std::string database = "listen_" + std::to_string(::getpid());
    ASSERT_TRUE(pg(env, "postgres", "DROP DATABASE IF EXISTS " + database));
    ASSERT_TRUE(pg(env, "postgres", "CREATE DATABASE " + database));
    const auto stored = [&]() -> std::int64_t {
        std::string made, count;
        if (!pg(env, database, "SELECT to_regclass('frame') IS NOT NULL", &made)) return -1;
        if (made != "t") return 0;
        return pg(env, database, "SELECT count(*) FROM frame", &count) ? std::stoll(count) : -1;
    };

    test::TempDir dir;
    std::vector<std::string> pieces;
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) {
        pieces.push_back(test::kissTimeMs(1796000000000ULL + 1000ULL * static_cast<unsigned>(i)));
        pieces.push_back(test::kissDataPiece(test::Frame(typeByteOf(kAllFrameTypes[i % kTypeCount])).fillFields(700 + i)));
    }
    test::FakeKissServer kiss({{test::kissFile(pieces), {}, false}});
    test::TcpForwarder network(static_cast<std::uint16_t>(std::stoi(env["PGPORT"])));
    ASSERT_TRUE(network.listening());
    const std::string location =
        "postgresql://" + env["PGUSER"] + "@127.0.0.1:" + std::to_string(network.port()) + "/" + database;

    QProcess child;
    child.setProgram(QStringLiteral(ORVEK_DECODE_BINARY));
    child.setArguments({"--listen", QStringLiteral("127.0.0.1:%1").arg(kiss.port()), "--archive",
                        QString::fromStdString(location), "--station", "partner-1"});
    QProcessEnvironment childEnv;
    childEnv.insert("LC_ALL", "C");
    childEnv.insert("XDG_DATA_HOME", QString::fromStdString(dir.file("data")));
    childEnv.insert("PGPASSWORD", QString::fromStdString(env["PGPASSWORD"]));
    child.setProcessEnvironment(childEnv);
    child.start();
    ASSERT_TRUE(child.waitForStarted(5000));
    std::string err;
    ASSERT_TRUE(test::waitFor([&] {
        err += child.readAllStandardError().toStdString();
        return err.find("is paused (") != std::string::npos && kiss.allSent();
    }, 15000)) << err;
    EXPECT_EQ(stored(), 0);
    EXPECT_NE(err.find("frames wait in " + dir.file("data") + "/orvek-telemetry-decoder/archive.sqlite"), std::string::npos)
        << err;

    // The server can be reached again: the frames go while the session runs,
    // at the sender's next try (5 s after the first failure, then 10, 20, 30).
    network.forward(true);
    EXPECT_TRUE(test::waitFor([&] { return stored() == kFrames; }, 60000)) << stored();
    EXPECT_EQ(child.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(20000));
    err += child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << err;
    EXPECT_NE(err.find("frames are sent on to the shared archive again"), std::string::npos) << err;
    EXPECT_NE(err.find("every frame is in the shared archive"), std::string::npos) << err;
    EXPECT_EQ(stored(), kFrames);
    std::string stations;
    ASSERT_TRUE(pg(env, database, "SELECT string_agg(DISTINCT convert_from(s.name, 'UTF8'), ',') FROM frame f JOIN station s ON s.id = f.station", &stations));
    EXPECT_EQ(stations, "partner-1");
    pg(env, "postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
}

}  // namespace
}  // namespace orvek

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
