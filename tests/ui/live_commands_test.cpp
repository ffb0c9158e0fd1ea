// "Connect to KISS Server…" and "Disconnect" in the window, against a KISS
// server inside the test on 127.0.0.1: a session starts like an open command,
// new records show at once and the browse position follows them only from
// the newest record, the screen is refreshed far less often than frames
// arrive in a burst, a full history drops its oldest record and says so
// once, Disconnect appends the summary lines, and the capture file opened
// afterwards gives the records the session showed.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ui/live_commands.h"
#include "ui/frame_log_text.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;

constexpr orvek::FrameType kObdh = orvek::FrameType::Obdh;  // the type the stand-in frames carry

using orvek::test::OneClientServer;

struct Record {
    std::string link, timestamp;
    orvek::SlotValues values;
    bool operator==(const Record&) const = default;
};

std::vector<Record> recordsOf(const orvek::TelemetryStore& store, orvek::FrameType type) {
    std::vector<Record> r;
    for (int n = 1; n <= store.count(type); ++n) {
        const auto& rec = store.record(type, n);
        r.push_back({rec.link.str(), rec.timestamp.str(), rec.values});
    }
    return r;
}

class LiveCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(kiss.server.isListening());
        window = orvek::test::windowWithStandIn(services);
        window->show();
        live().settingsFile = dir.filePath("settings.ini");
        services->onMessage = [this](orvek::ui::MessageKind, const QString&, const QString& text) { messages << text; };
        services->onChooseServer = [this](const orvek::ui::ServerChoice& last) {
            offered.push_back(last);
            return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, dir.filePath("captures")};
        };
        QObject::connect(&live(), &orvek::ui::LiveCommands::refreshed, [this] { ++refreshes; });
    }
    orvek::ui::LiveCommands& live() { return window->liveCommands(); }
    QAction* action(const char* name) { return child<QAction>(window.get(), name); }
    int count(orvek::FrameType type) { return window->store().count(type); }
    bool waitForCount(orvek::FrameType type, int n) {
        return QTest::qWaitFor([&] { return count(type) >= n && refreshes > 0 && shown(type) >= n; }, 10000);
    }
    // The count the screen shows for the selected slot's type (the scroll bar's upper end).
    int shown(orvek::FrameType) { return window->browser().scrollBar()->maximum(); }

    QTemporaryDir dir;
    OneClientServer kiss;
    std::unique_ptr<orvek::ui::MainWindow> window;
    orvek::test::StandInServices* services = nullptr;
    QStringList messages;
    std::vector<orvek::ui::ServerChoice> offered;
    int refreshes = 0;
};

TEST_F(LiveCommandsTest, RecordsShowAsTheyArriveAndFollowOnlyFromTheNewest) {
    EXPECT_EQ(action("MnuConnectKiss")->text(), QStringLiteral("&Connect to KISS Server\u2026"));
    EXPECT_FALSE(action("MnuDisconnect")->isEnabled());
    // An earlier file: its counts go back to 0 as with an open command.
    const QString earlier = dir.filePath("earlier.kss");
    orvek::test::writeFile(earlier, kissFrames(5, 7, 100, 3));
    window->openFiles({earlier});
    ASSERT_EQ(count(kObdh), 7);

    action("MnuConnectKiss")->trigger();
    ASSERT_TRUE(live().running());
    EXPECT_TRUE(action("MnuDisconnect")->isEnabled());
    EXPECT_EQ(count(kObdh), 0);
    const QString capture = live().session().capturePath();
    ASSERT_TRUE(capture.startsWith(dir.filePath("captures") + "/")) << capture.toStdString();
    EXPECT_EQ(window->openState().inputPath, capture.toStdString());
    EXPECT_EQ(window->fileList()->count(), 1);
    EXPECT_EQ(window->fileList()->item(0)->text(), capture);

    // Slot 5 (OBDH) is selected: 12 OBDH frames.
    kiss.send(kissFrames(5, 12, 1, 1));
    ASSERT_TRUE(waitForCount(kObdh, 12)) << count(kObdh);
    orvek::ui::RecordBrowser& browser = window->browser();
    EXPECT_EQ(browser.selectedSlot(), 5);
    EXPECT_EQ(browser.browsePosition(), 12);  // followed from the start
    EXPECT_EQ(window->trendChart()->plan().rows(), 12);
    EXPECT_TRUE(window->statusBox()->text().startsWith("connected to 127.0.0.1:")) << window->statusBox()->text().toStdString();
    EXPECT_TRUE(window->statusBox()->text().contains(" | 12 frames | " + capture));

    // The user looks at record 3: new records do not move the position.
    browser.scrollBar()->setValue(3);
    kiss.send(kissFrames(5, 5, 13, 1));
    ASSERT_TRUE(waitForCount(kObdh, 17));
    EXPECT_EQ(browser.browsePosition(), 3);
    EXPECT_EQ(window->trendChart()->plan().rows(), 17);
    // Back at the newest: followed again.
    browser.scrollBar()->setValue(17);
    kiss.send(kissFrames(5, 3, 18, 1));
    ASSERT_TRUE(waitForCount(kObdh, 20));
    EXPECT_EQ(browser.browsePosition(), 20);

    const std::vector<Record> shownRecords = recordsOf(window->store(), kObdh);
    const int summaryBefore = window->parameterTabs().summaryList()->count();
    action("MnuDisconnect")->trigger();
    EXPECT_FALSE(live().running());
    EXPECT_FALSE(action("MnuDisconnect")->isEnabled());
    QListWidget* summary = window->parameterTabs().summaryList();
    ASSERT_EQ(summary->count(), summaryBefore + 7);
    EXPECT_EQ(summary->item(summaryBefore + 2)->text(), "type 3: 20");
    EXPECT_TRUE(window->statusBox()->text().startsWith("stopped | 20 frames | "));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();

    // The capture file, opened later, gives what the session showed.
    window->openFiles({capture});
    EXPECT_EQ(recordsOf(window->store(), kObdh), shownRecords);
    EXPECT_EQ(window->openState().inputPath, capture.toStdString());
}

TEST_F(LiveCommandsTest, ABurstIsShownInFewRefreshesAndAFullHistoryDropsItsOldest) {
    live().connectToServer();
    // 1010 OBDH frames at once, as a decoder replaying a recording sends them.
    kiss.send(kissFrames(5, 1010, 0, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().session().outcome().dataFrames == 1010; }, 20000));
    // The window shows the burst at its next refresh; a loaded machine may
    // run that refresh late, so wait for it rather than for a fixed time
    // (the checks below say what was missing if it never comes).
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return window->browser().browsePosition() == 1000 &&
                   orvek::test::plainText(window->parameterTabs().frameLog()).count(" | 259 | ") == 1010;
        },
        10000));
    EXPECT_EQ(count(kObdh), 1000);
    EXPECT_EQ(window->browser().browsePosition(), 1000);
    EXPECT_LT(refreshes, 101) << "one refresh per frame or so";
    EXPECT_GE(refreshes, 1);
    // Frame 11 (marker 10) is the oldest record now.
    EXPECT_EQ(window->store().record(orvek::FrameType::Obdh, 1).timestamp, "2024-03-01 10:00:11");
    const QString log = orvek::test::plainText(window->parameterTabs().frameLog());
    EXPECT_EQ(log.count("1000 records held, each new record now takes the place of the oldest"), 1);
    EXPECT_EQ(log.count(" | 259 | "), 1010);  // every frame logged
    live().disconnectFromServer();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

TEST_F(LiveCommandsTest, TheDialogOffersTheLastChoiceAndOpenCommandsEndTheSession) {
    live().connectToServer();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].server.host, "127.0.0.1");  // the first preset before any choice
    EXPECT_EQ(offered[0].server.port, 8100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().session().state() == orvek::LiveSession::State::Connected; }, 5000));

    // An open command ends the session first.
    const QString file = dir.filePath("pass.kss");
    orvek::test::writeFile(file, kissFrames(5, 4, 1, 1));
    window->openFiles({file});
    EXPECT_FALSE(live().running());
    EXPECT_EQ(count(kObdh), 4);

    live().connectToServer();
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1].server.port, kiss.server.serverPort());
    EXPECT_EQ(offered[1].captureFolder, dir.filePath("captures"));
    live().disconnectFromServer();
    // The messages name what was lost; here nothing was.
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

// Two servers in the window, each sending frames the other sends too: each
// frame shows once, the status names each server with its count, and the
// summary says each one's part; frames heard twice are no loss.
TEST_F(LiveCommandsTest, TwoServersShowEachOneAndEveryFrameOnce) {
    OneClientServer second;
    ASSERT_TRUE(second.server.isListening());
    const quint16 a = kiss.server.serverPort();
    const quint16 b = second.server.serverPort();
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        orvek::ui::ServerChoice c;
        c.captureFolder = dir.filePath("captures");
        c.servers = {{{QStringLiteral("127.0.0.1"), a}, true},
                     {{QStringLiteral("127.0.0.1"), 9}, false},  // listed, not ticked: not connected
                     {{QStringLiteral("127.0.0.1"), b}, true}};
        return std::optional<orvek::ui::ServerChoice>(c);
    };
    QStringList summary;
    QObject::connect(&live(), &orvek::ui::LiveCommands::summaryLinesArrived,
                     [&](const QStringList& lines) { summary += lines; });
    live().connectToServer();
    ASSERT_TRUE(live().running());
    ASSERT_EQ(live().session().sources().size(), 2u);
    kiss.send(kissFrames(5, 12, 1, 1));
    second.send(kissFrames(5, 12, 7, 1));
    const auto delivered = [&] {
        int n = 0;
        for (const auto& s : live().session().sources()) n += s.frames;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered() == 24; }, 10000)) << delivered();
    live().refreshNow();
    EXPECT_EQ(count(kObdh), 18);
    const QString capture = live().session().capturePath();
    EXPECT_EQ(window->statusBox()->text(), QStringLiteral("127.0.0.1:%1 connected, 12 frames; 127.0.0.1:%2 connected, 12 frames"
                                                          " | 18 frames, 6 heard twice | %3")
                                              .arg(a)
                                              .arg(b)
                                              .arg(capture));
    live().disconnectFromServer();
    int dropped = 0;
    for (const quint16 port : {a, b}) {
        const QString head = QStringLiteral("127.0.0.1:%1: 12 frames received, ").arg(port);
        const auto line = std::find_if(summary.begin(), summary.end(), [&](const QString& l) { return l.startsWith(head); });
        ASSERT_NE(line, summary.end()) << summary.join("\n").toStdString();
        dropped += line->mid(head.size()).section(u' ', 0, 0).toInt();
    }
    EXPECT_EQ(dropped, 6);
    EXPECT_TRUE(summary.contains(capture + ": 6 duplicate frames dropped (the same bytes received within 60 s of each other count once)"))
        << summary.join("\n").toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // The capture file holds each frame once.
    window->openFiles({capture});
    EXPECT_EQ(count(kObdh), 18);
}

// The list is remembered with each server's tick; settings written before
// there was a list give their one server.
TEST_F(LiveCommandsTest, TheServerListIsRemembered) {
    orvek::ui::ServerChoice c;
    c.captureFolder = dir.filePath("elsewhere");
    c.servers = {{{QStringLiteral("10.0.0.7"), 8001}, false},
                 {{QStringLiteral("127.0.0.1"), 8100}, true},
                 {{QStringLiteral("::1"), 8002}, true}};
    live().remember(c);
    const orvek::ui::ServerChoice back = live().rememberedChoice();
    EXPECT_EQ(back.servers, c.servers);
    EXPECT_EQ(back.captureFolder, c.captureFolder);
    EXPECT_EQ(back.server.port, 8100);  // the first ticked one

    const QString old = dir.filePath("old.ini");
    {
        QSettings settings(old, QSettings::IniFormat);
        settings.setValue("live/host", "192.168.1.5");
        settings.setValue("live/port", 8001);
    }
    live().settingsFile = old;
    const orvek::ui::ServerChoice one = live().rememberedChoice();
    EXPECT_TRUE(one.servers.empty());
    ASSERT_EQ(one.enabledServers().size(), 1u);
    EXPECT_EQ(one.enabledServers()[0].host, "192.168.1.5");
    EXPECT_EQ(one.enabledServers()[0].port, 8001);
}

// The real dialog: servers added from the host box (by the button, and by OK
// with the box filled in), removed, ticked and unticked.
TEST(ServerDialog, AddsRemovesAndTicksServers) {
    orvek::ui::ServerChoice last;
    last.captureFolder = QStringLiteral("/tmp/captures");
    last.servers = {{{QStringLiteral("127.0.0.1"), 8100}, true}, {{QStringLiteral("10.0.0.7"), 8001}, false}};
    const struct {
        const char* name;
        std::function<void(QDialog*)> act;
        std::optional<std::vector<orvek::ui::ListedServer>> expected;
    } cases[] = {
        {"as it was",
         [](QDialog*) {},
         std::vector<orvek::ui::ListedServer>{{{"127.0.0.1", 8100}, true}, {{"10.0.0.7", 8001}, false}}},
        {"added, one removed, ticks changed",
         [](QDialog* d) {
             auto* list = child<QListWidget>(d, "Servers");
             auto* host = child<QLineEdit>(d, "Host");
             auto* port = child<QSpinBox>(d, "Port");
             ASSERT_EQ(list->count(), 2);
             EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
             EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
             host->setText("127.0.0.1");
             port->setValue(9000);
             child<QPushButton>(d, "AddServer")->click();
             EXPECT_TRUE(host->text().isEmpty());
             host->setText("10.0.0.9");
             port->setValue(9001);
             child<QPushButton>(d, "AddServer")->click();
             ASSERT_EQ(list->count(), 4);
             list->setCurrentRow(3);
             child<QPushButton>(d, "RemoveServer")->click();
             list->item(0)->setCheckState(Qt::Unchecked);
             list->item(1)->setCheckState(Qt::Checked);
             host->setText("::1");  // typed, not added: OK takes it too
             port->setValue(8002);
         },
         std::vector<orvek::ui::ListedServer>{{{"127.0.0.1", 8100}, false},
                                              {{"10.0.0.7", 8001}, true},
                                              {{"127.0.0.1", 9000}, true},
                                              {{"::1", 8002}, true}}},
        {"a server added again is ticked, not listed twice",
         [](QDialog* d) {
             child<QLineEdit>(d, "Host")->setText("10.0.0.7");
             child<QSpinBox>(d, "Port")->setValue(8001);
             child<QPushButton>(d, "AddServer")->click();
         },
         std::vector<orvek::ui::ListedServer>{{{"127.0.0.1", 8100}, true}, {{"10.0.0.7", 8001}, true}}},
        {"none ticked", [](QDialog* d) { child<QListWidget>(d, "Servers")->item(0)->setCheckState(Qt::Unchecked); },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false;
        // Once the dialog shows (at most 5 s): the actions, then OK.
        QTimer poll;
        int tries = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d && ++tries < 500) return;
            poll.stop();
            if (!d) return;
            acted = true;
            c.act(d);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        poll.start(10);
        const std::optional<orvek::ui::ServerChoice> got = orvek::ui::runServerDialog(nullptr, last);
        ASSERT_TRUE(acted);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->servers, *c.expected);
        EXPECT_EQ(got->captureFolder, last.captureFolder);
        EXPECT_EQ(got->server.port, got->enabledServers().front().port);
    }
}

}  // namespace
