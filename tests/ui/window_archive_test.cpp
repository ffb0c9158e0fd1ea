// The window's archive: every frame of an open command or a live session
// kept in the archive of the user's data folder (or where the setting puts
// it), the setting remembered, the place told in the status box and the
// about box, and an archive that cannot be used told once while the files
// are read all the same.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <array>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "archive/sqlite_archive.h"
#include "cli/archive_command.h"
#include "live/forwarder.h"
#include "live/live_session.h"
#include "ui/about_box.h"
#include "ui/forward_commands.h"
#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui/window_archive.h"
#include "ui/window_settings.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;
using orvek::test::readFile;
using orvek::test::writeFile;

constexpr orvek::FrameType kObdh = orvek::FrameType::Obdh;  // type byte 5
constexpr orvek::FrameType kPower = orvek::FrameType::Power;  // type byte 4

// Frames per type number in the archive at path; nullopt when it cannot be read.
std::optional<std::array<std::int64_t, orvek::kTypeCount + 1>> archivedCounts(const QString& path) {
    std::string error;
    auto archive = orvek::archive::Archive::open(orvek::ui::localPath(path), orvek::archive::Archive::Mode::ReadOnly, error);
    if (!archive) return std::nullopt;
    std::array<std::int64_t, orvek::kTypeCount + 1> counts{};
    if (!archive->countFrames({}, counts, error)) return std::nullopt;
    return counts;
}

std::int64_t archivedCount(const QString& path, orvek::FrameType type) {
    const auto counts = archivedCounts(path);
    return counts ? (*counts)[static_cast<std::size_t>(orvek::typeNumber(type))] : -1;
}

// The source names kept in the archive.
QStringList archivedSources(const QString& path) {
    QStringList names;
    std::string error;
    auto archive = orvek::archive::Archive::open(orvek::ui::localPath(path), orvek::archive::Archive::Mode::ReadOnly, error);
    if (!archive) return names;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(orvek::archive::sqliteHandle(*archive), "SELECT name FROM source ORDER BY id", -1, &st, nullptr) != SQLITE_OK) return names;
    while (sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

class WindowArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A data folder of this test's own, not yet made.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit());
        makeWindow();
    }
    void TearDown() override {
        window.reset();
        qputenv("XDG_DATA_HOME", oldDataHome);
    }
    void makeWindow() {
        window.reset();
        window = orvek::test::windowWithStandIn(services);
        window->setSettingsFile(dir.filePath("settings.ini"));
        window->liveCommands().settingsFile = dir.filePath("settings.ini");
        services->onMessage = [this](orvek::ui::MessageKind, const QString&, const QString& text) { messages << text; };
        window->show();
    }
    QString file(const QString& name, const std::string& bytes) {
        const QString p = dir.filePath(name);
        writeFile(p, bytes);
        return p;
    }
    QString defaultArchive() const { return dir.filePath("data/orvek-telemetry-decoder/archive.sqlite"); }
    QAction* action(const char* name) { return child<QAction>(window.get(), name); }
    // The archive is written in a thread of its own: what was handed over is
    // written once this returns true.
    bool written() { return window->windowArchive().waitUntilWritten(10000); }
    // A failure is told in the window's thread after the writing thread met it.
    bool toldOfFailure(qsizetype count) {
        return written() && QTest::qWaitFor([&] { return messages.size() >= count; }, 5000);
    }

    QTemporaryDir dir;
    QByteArray oldDataHome;
    std::unique_ptr<orvek::ui::MainWindow> window;
    orvek::test::StandInServices* services = nullptr;
    QStringList messages;
};

TEST_F(WindowArchiveTest, FramesOfOpenCommandsGoToTheUsersDataFolderOnce) {
    EXPECT_EQ(orvek::ui::defaultArchivePath(), defaultArchive());
    EXPECT_EQ(window->statusBox()->text(), "Frames are archived in " + defaultArchive());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("data")));  // nothing made before a frame comes

    const QString pass = file("pass.kss", kissFrames(5, 12, 1, 1) + kissFrames(4, 3, 50, 1));
    window->openFiles({pass});
    EXPECT_EQ(window->store().count(kObdh), 12);
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(defaultArchive(), kObdh), 12);
    EXPECT_EQ(archivedCount(defaultArchive(), kPower), 3);
    EXPECT_EQ(archivedSources(defaultArchive()), QStringList{pass});

    // The same frames again, and a second day: only the new day is added.
    const QString day2 = file("day2.kss", kissFrames(5, 4, 100, 2));
    window->openFiles({pass, day2});
    EXPECT_EQ(window->store().count(kObdh), 16);
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(defaultArchive(), kObdh), 16);
    EXPECT_EQ(archivedCount(defaultArchive(), kPower), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();

    // The about box says where the archive is.
    window->infoRequested();
    orvek::ui::AboutBox* box = orvek::ui::openAboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(child<QLabel>(box, "LabelArchive")->toolTip(), "Frames are archived in " + defaultArchive());
    EXPECT_TRUE(child<QLabel>(box, "LabelArchive")->text().startsWith("Frames are archived in"));
    box->close();
}

// The window and orvek-decode find the same archive, under a set
// XDG_DATA_HOME and under HOME alone; and the window's files are where Qt's
// data location put them before, so an existing user's files are found, also
// those of a run without HOME (under "/", where orvek-decode queues nothing).
TEST_F(WindowArchiveTest, TheWindowAndOrvekDecodeFindTheSameArchive) {
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = dir.filePath("home");
    const struct {
        const char* name;
        QString dataHome;  // empty: unset
        QString home;      // empty: unset
        QString folder;    // the program's data folder expected
    } cases[] = {
        {"XDG_DATA_HOME set", dir.filePath("data"), home, dir.filePath("data/orvek-telemetry-decoder")},
        {"XDG_DATA_HOME with a trailing slash", dir.filePath("data") + '/', home, dir.filePath("data/orvek-telemetry-decoder")},
        {"HOME only", QString(), home, home + "/.local/share/orvek-telemetry-decoder"},
        {"neither", QString(), QString(), "/.local/share/orvek-telemetry-decoder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.home.isEmpty()) qunsetenv("HOME");
        else qputenv("HOME", c.home.toLocal8Bit());
        if (c.dataHome.isEmpty()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", c.dataHome.toLocal8Bit());
        const QString archive = c.folder + "/archive.sqlite";
        EXPECT_EQ(orvek::ui::defaultArchivePath(), archive);
        EXPECT_EQ(QString::fromStdString(orvek::cli::defaultQueuePath()), c.home.isEmpty() ? QString() : archive);
        // Where Qt's generic data location put each file before.
        const QString qtData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        EXPECT_EQ(QDir::cleanPath(qtData + "/orvek-telemetry-decoder/archive.sqlite"), archive);
        EXPECT_EQ(QDir::cleanPath(qtData + "/orvek-telemetry-decoder/captures"), c.folder + "/captures");
        EXPECT_EQ(orvek::LiveSession::defaultCaptureFolder(), c.folder + "/captures");
        EXPECT_EQ(orvek::Forwarder::defaultQueuePath(), c.folder + "/forward-queue");
        EXPECT_EQ(orvek::ui::ForwardCommands::dryRunPath(), c.folder + "/forward-dry-run.txt");
        // A window started now archives there (not tried under "/").
        if (c.home.isEmpty()) continue;
        makeWindow();
        EXPECT_EQ(window->windowArchive().path(), archive);
        window->openFiles({file("pass.kss", kissFrames(5, 3, 1, 1))});
        ASSERT_TRUE(written());
        EXPECT_EQ(archivedCount(archive, kObdh), 3);
    }
    qputenv("HOME", oldHome);
}

TEST_F(WindowArchiveTest, TheSettingTurnsArchivingOffOrMovesItAndIsRemembered) {
    QAction* archiveFrames = action("MnuArchiveFrames");
    ASSERT_TRUE(archiveFrames->isCheckable());
    EXPECT_TRUE(archiveFrames->isChecked());
    archiveFrames->trigger();  // off
    EXPECT_EQ(window->statusBox()->text(), "Frames are not archived");

    // Remembered: a new window starts with it off and archives nothing.
    makeWindow();
    EXPECT_FALSE(action("MnuArchiveFrames")->isChecked());
    EXPECT_FALSE(window->windowArchive().enabled());
    window->openFiles({file("pass.kss", kissFrames(5, 6, 1, 1))});
    EXPECT_EQ(window->store().count(kObdh), 6);
    EXPECT_FALSE(QFileInfo::exists(defaultArchive()));

    // Moved into a folder that does not exist yet (a cancelled choice moves
    // nothing), and on again.
    const QString moved = dir.filePath("elsewhere/deeper/frames.sqlite");
    QStringList offered;
    services->onChooseArchiveFile = [&](const QString& current) {
        offered << current;
        return QString();
    };
    action("MnuArchiveLocation")->trigger();
    EXPECT_EQ(window->windowArchive().path(), defaultArchive());
    services->onChooseArchiveFile = [&](const QString& current) {
        offered << current;
        return moved;
    };
    action("MnuArchiveLocation")->trigger();
    EXPECT_EQ(offered, QStringList({defaultArchive(), defaultArchive()}));
    EXPECT_EQ(window->windowArchive().path(), moved);
    action("MnuArchiveFrames")->trigger();
    EXPECT_EQ(window->statusBox()->text(), "Frames are archived in " + moved);
    window->openFiles({dir.filePath("pass.kss")});
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(moved, kObdh), 6);
    EXPECT_FALSE(QFileInfo::exists(defaultArchive()));
    makeWindow();
    EXPECT_TRUE(action("MnuArchiveFrames")->isChecked());
    EXPECT_EQ(window->windowArchive().path(), moved);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// The shared archive's location is remembered without its password, the
// station name with it; a postgresql:// location given as the archive's
// path sets the shared archive and leaves the file where it is.
TEST_F(WindowArchiveTest, TheSharedArchiveSettingKeepsNoPasswordAndRemembersTheStation) {
    orvek::ui::WindowArchive& archive = window->windowArchive();
    EXPECT_TRUE(archive.sharedLocation().isEmpty());
    EXPECT_EQ(archive.stationName(), QSysInfo::machineHostName());

    std::vector<orvek::ui::SharedArchiveChoice> offered;
    services->onChooseSharedArchive = [&](const orvek::ui::SharedArchiveChoice& current) {
        offered.push_back(current);
        return std::optional<orvek::ui::SharedArchiveChoice>(
            {"postgresql://station:s3cret@127.0.0.1:1/mission?sslmode=require&password=s3cret", "Partner-1"});
    };
    action("MnuSharedArchive")->trigger();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].location.isEmpty());
    EXPECT_EQ(offered[0].station, QSysInfo::machineHostName());
    const QString kept = "postgresql://station@127.0.0.1:1/mission?sslmode=require";
    EXPECT_EQ(archive.sharedLocation(), kept);
    EXPECT_EQ(archive.stationName(), "Partner-1");
    EXPECT_EQ(archive.path(), defaultArchive());
    // Nothing listens on port 1: the sending pauses, and says so without the password.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->statusBox()->text().contains("paused"); }, 5000));
    EXPECT_TRUE(window->statusBox()->text().startsWith("Frames are archived in " + defaultArchive() + " and sending to " +
                                                       kept + " is paused ("))
        << window->statusBox()->text().toStdString();
    EXPECT_FALSE(window->statusBox()->text().contains("s3cret"));
    EXPECT_EQ(readFile(dir.filePath("settings.ini")).find("s3cret"), std::string::npos);

    // Remembered; the dialog offers what is set.
    makeWindow();
    EXPECT_EQ(window->windowArchive().sharedLocation(), kept);
    EXPECT_EQ(window->windowArchive().stationName(), "Partner-1");
    services->onChooseSharedArchive = [&](const orvek::ui::SharedArchiveChoice& current) {
        offered.push_back(current);
        return std::optional<orvek::ui::SharedArchiveChoice>({"", ""});
    };
    action("MnuSharedArchive")->trigger();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].location, kept);
    EXPECT_EQ(offered[1].station, "Partner-1");
    // Emptied: no shared archive, the host name again.
    EXPECT_TRUE(window->windowArchive().sharedLocation().isEmpty());
    EXPECT_EQ(window->windowArchive().stationName(), QSysInfo::machineHostName());
    EXPECT_EQ(window->statusBox()->text(), "Frames are archived in " + defaultArchive());

    // The archive location takes a postgresql:// location too.
    window->windowArchive().setPath("postgres://ops:pw@127.0.0.1:1/mission");
    EXPECT_EQ(window->windowArchive().sharedLocation(), "postgres://ops@127.0.0.1:1/mission");
    EXPECT_EQ(window->windowArchive().path(), defaultArchive());
    EXPECT_EQ(readFile(dir.filePath("settings.ini")).find("pw@"), std::string::npos);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// An archive that cannot be used is told once; every file is still read.
TEST_F(WindowArchiveTest, AnArchiveThatCannotBeUsedIsToldOnceAndFilesAreStillRead) {
    struct Case {
        const char* name;
        std::function<QString(const QString& folder)> make;  // gives the archive path
    };
    const std::vector<Case> cases = {
        {"random bytes",
         [](const QString& folder) {
             const QString p = folder + "/bytes.sqlite";
             std::string junk(5000, '\0');
             for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
             writeFile(p, junk);
             return p;
         }},
        {"made by a newer program",
         [](const QString& folder) {
             const QString p = folder + "/newer.sqlite";
             std::string error;
             auto a = orvek::archive::Archive::open(orvek::ui::localPath(p), orvek::archive::Archive::Mode::ReadWrite, error);
             if (a) sqlite3_exec(orvek::archive::sqliteHandle(*a), "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
             return p;
         }},
        {"a folder that cannot be made",
         [](const QString& folder) {
             writeFile(folder + "/plain-file", "not a folder");
             return folder + "/plain-file/archive.sqlite";
         }},
    };
    const QString pass = file("pass.kss", kissFrames(5, 9, 1, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString archive = c.make(folder);
        const std::string before = QFileInfo::exists(archive) ? readFile(archive) : std::string();
        window->windowArchive().setPath(archive);
        messages.clear();

        window->openFiles({pass});
        EXPECT_EQ(window->store().count(kObdh), 9);
        ASSERT_TRUE(toldOfFailure(1));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Frames are read but not archived:\n")) << messages[0].toStdString();
        EXPECT_EQ(window->windowArchive().whereText(), "Frames are not archived: " + archive + " could not be used");
        // Told once: the next command reads on without a word.
        window->openFiles({pass});
        EXPECT_EQ(window->store().count(kObdh), 9);
        ASSERT_TRUE(written());
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.size(), 1);
        if (!before.empty()) {
            EXPECT_EQ(readFile(archive), before);
        }
    }
}

// Another program holding the archive locked holds up only the writing
// thread: the window reads on and its event loop runs, and the frames are
// written once the lock is let go.
TEST_F(WindowArchiveTest, AnArchiveLockedByAnotherProgramDoesNotHoldUpTheWindow) {
    const QString pass = file("pass.kss", kissFrames(5, 12, 1, 1));
    window->openFiles({pass});
    ASSERT_TRUE(written());
    ASSERT_EQ(archivedCount(defaultArchive(), kObdh), 12);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(orvek::ui::localPath(defaultArchive()).c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    const QString day2 = file("day2.kss", kissFrames(5, 4, 100, 2) + kissFrames(4, 3, 50, 2));
    window->openFiles({day2});
    EXPECT_EQ(window->store().count(kObdh), 4);
    // The event loop turns while the writing waits for the lock.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 5000));
    EXPECT_FALSE(window->windowArchive().written());
    EXPECT_FALSE(window->windowArchive().waitUntilWritten(50));
    // A second command is read meanwhile; its frames queue behind.
    window->openFiles({pass});
    EXPECT_EQ(window->store().count(kObdh), 12);

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(defaultArchive(), kObdh), 16);
    EXPECT_EQ(archivedCount(defaultArchive(), kPower), 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

using orvek::test::OneClientServer;

TEST_F(WindowArchiveTest, LiveFramesAreArchivedAsTheyArriveWithTheServerAsSource) {
    OneClientServer kiss;
    ASSERT_TRUE(kiss.server.isListening());
    const quint16 port = kiss.server.serverPort();
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), port}, dir.filePath("captures")};
    };
    kiss.queued = kissFrames(5, 7, 1, 1);
    action("MnuConnectKiss")->trigger();
    ASSERT_TRUE(window->liveCommands().running());
    // Written while the session still runs, every few seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return archivedCount(defaultArchive(), kObdh) == 7; },
                                orvek::ui::WindowArchive::kCommitIntervalMs + 5000));
    EXPECT_TRUE(window->liveCommands().running());
    action("MnuDisconnect")->trigger();
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedSources(defaultArchive()), QStringList{QStringLiteral("live:127.0.0.1:%1").arg(port)});

    // The capture file of the session holds the same frames: nothing new.
    const QString capture = window->liveCommands().session().capturePath();
    window->openFiles({capture});
    EXPECT_EQ(window->store().count(kObdh), 7);
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(defaultArchive(), kObdh), 7);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

// Two servers: each frame is archived once, with the server that delivered
// it first as its source and the other as a further source of the frames
// both sent.
TEST_F(WindowArchiveTest, FramesFromTwoServersAreArchivedOnceWithEachServer) {
    OneClientServer first;
    OneClientServer second;
    ASSERT_TRUE(first.server.isListening() && second.server.isListening());
    const QString a = QStringLiteral("live:127.0.0.1:%1").arg(first.server.serverPort());
    const QString b = QStringLiteral("live:127.0.0.1:%1").arg(second.server.serverPort());
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        orvek::ui::ServerChoice c;
        c.captureFolder = dir.filePath("captures");
        c.servers = {{{QStringLiteral("127.0.0.1"), first.server.serverPort()}, true},
                     {{QStringLiteral("127.0.0.1"), second.server.serverPort()}, true}};
        return std::optional<orvek::ui::ServerChoice>(c);
    };
    first.queued = kissFrames(5, 7, 1, 1);    // markers 1 to 7
    second.queued = kissFrames(5, 7, 4, 1);   // markers 4 to 10: 4 to 7 heard by both
    action("MnuConnectKiss")->trigger();
    ASSERT_TRUE(window->liveCommands().running());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        int n = 0;
        for (const auto& s : window->liveCommands().session().sources()) n += s.frames;
        return n == 14;
    }, 10000));
    action("MnuDisconnect")->trigger();
    ASSERT_TRUE(written());
    EXPECT_EQ(archivedCount(defaultArchive(), kObdh), 10);
    QStringList sources = archivedSources(defaultArchive());
    sources.sort();
    QStringList both{a, b};
    both.sort();
    EXPECT_EQ(sources, both);
    // The four frames both sent: one further source each, not the frame's own.
    std::string error;
    auto archive = orvek::archive::Archive::open(orvek::ui::localPath(defaultArchive()), orvek::archive::Archive::Mode::ReadOnly, error);
    ASSERT_TRUE(archive) << error;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(orvek::archive::sqliteHandle(*archive),
                                 "SELECT COUNT(*), SUM(f.source != s.source) FROM further_source s JOIN frame f ON f.id = s.frame",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 4);
    EXPECT_EQ(sqlite3_column_int(st, 1), 4);
    sqlite3_finalize(st);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

}  // namespace
