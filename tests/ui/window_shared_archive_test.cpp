// The window with a shared archive on the tests' PostgreSQL server (fixture
// "postgres"), reached through a forwarder that refuses at first: files are
// read as ever, the status box says the sending is paused, why and how many
// frames wait, and once the server can be reached every frame arrives once.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

#include "pg_test_server.h"
#include "tcp_forwarder.h"
#include "ui/main_window.h"
#include "ui/window_archive.h"
#include "ui_test_support.h"

namespace {

using orvek::test::kissFrames;
using orvek::test::writeFile;

class WindowSharedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A database of the test's own; never skipped: a missing server fails.
        db = std::make_unique<orvek::test::PgTestDatabase>(orvek::test::readPgServer());
        ASSERT_EQ(db->problem(), "");
        qputenv("PGPASSWORD", QByteArray::fromStdString(server().password));
        database = db->name();
        ASSERT_TRUE(dir.isValid());
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        window = orvek::test::windowWithStandIn(services);
        window->setSettingsFile(dir.filePath("settings.ini"));
        services->onMessage = [this](orvek::ui::MessageKind, const QString&, const QString& text) { messages << text; };
        window->show();
    }
    void TearDown() override {
        window.reset();
        qputenv("XDG_DATA_HOME", oldDataHome);
    }
    const orvek::test::PgServer& server() const { return db->server(); }
    std::uint16_t serverPort() const { return static_cast<std::uint16_t>(std::stoi(server().port)); }
    std::int64_t stored() {
        std::string error;
        const auto made = orvek::test::pgValue(server(), database, "SELECT to_regclass('frame') IS NOT NULL", error);
        if (!made) return -1;
        return *made == "t" ? db->count("SELECT count(*) FROM frame") : 0;
    }

    std::unique_ptr<orvek::test::PgTestDatabase> db;
    std::string database;
    QTemporaryDir dir;
    QByteArray oldDataHome;
    std::unique_ptr<orvek::ui::MainWindow> window;
    orvek::test::StandInServices* services = nullptr;
    QStringList messages;
};

TEST_F(WindowSharedArchiveTest, FramesWaitWhileTheServerIsAwayAndArriveOnceWhenItIsBack) {
    orvek::test::TcpForwarder network(serverPort());
    ASSERT_TRUE(network.listening());
    orvek::ui::WindowArchive& archive = window->windowArchive();
    archive.setSharedRetry(100, 400);
    archive.setStationName("window-station");
    const QString location = QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
                                 .arg(QString::fromStdString(server().user))
                                 .arg(network.port())
                                 .arg(QString::fromStdString(database));
    archive.setSharedLocation(location);

    // Files are read as ever while the server cannot be reached.
    const QString pass = dir.filePath("pass.kss");
    writeFile(pass, kissFrames(5, 12, 1, 1) + kissFrames(4, 3, 50, 1));
    window->openFiles({pass});
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 12);
    ASSERT_TRUE(archive.waitUntilWritten(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusBox()->text().contains("15 frames wait"); }, 15000))
        << window->statusBox()->text().toStdString();
    const QString status = window->statusBox()->text();
    EXPECT_TRUE(status.startsWith("Frames are archived in " + archive.path() + " and sending to " + location +
                                  " is paused ("))
        << status.toStdString();
    EXPECT_TRUE(status.contains("trying again in")) << status.toStdString();
    EXPECT_FALSE(status.contains(QString::fromStdString(server().password)));
    EXPECT_GT(network.refused(), 0);
    EXPECT_EQ(stored(), 0);

    // The next file too; then the server is back and every frame arrives once.
    const QString day2 = dir.filePath("day2.kss");
    writeFile(day2, kissFrames(5, 4, 100, 2));
    window->openFiles({pass, day2});
    network.forward(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored() == 19; }, 30000)) << stored();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window->statusBox()->text() == "Frames are archived in " + archive.path() + " and sent on to " + location;
    }, 10000)) << window->statusBox()->text().toStdString();
    std::string error;
    EXPECT_EQ(orvek::test::pgValue(server(), database,
                                   "SELECT string_agg(DISTINCT convert_from(s.name, 'UTF8'), ',') FROM frame f "
                                   "JOIN station s ON s.id = f.station",
                                   error),
              "window-station")
        << error;
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// A server that stops answering in the middle of a piece holds up neither
// the window, which reads and browses on, nor its closing.
TEST_F(WindowSharedArchiveTest, AServerThatStopsAnsweringHoldsUpNeitherTheWindowNorItsClosing) {
    orvek::test::TcpForwarder network(serverPort());
    ASSERT_TRUE(network.listening());
    network.forward(true);
    orvek::ui::WindowArchive& archive = window->windowArchive();
    archive.setSharedLocation(QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
                                  .arg(QString::fromStdString(server().user))
                                  .arg(network.port())
                                  .arg(QString::fromStdString(database)));
    const QString pass = dir.filePath("pass.kss");
    writeFile(pass, kissFrames(5, 12, 1, 1));
    window->openFiles({pass});
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == 12; }, 20000)) << stored();

    network.stall(true);
    const QString day2 = dir.filePath("day2.kss");
    writeFile(day2, kissFrames(5, 4, 100, 2));
    window->openFiles({day2});
    ASSERT_TRUE(archive.waitUntilWritten(10000));  // in the file; the sender now waits for the server
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 5000));
    window->openFiles({pass, day2});
    EXPECT_EQ(window->store().count(orvek::FrameType::Obdh), 16);
    EXPECT_EQ(stored(), 12);
    // Closing the window lets the stuck sender go (bounded by the ctest timeout).
    window.reset();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
