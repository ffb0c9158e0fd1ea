// "Connect to KISS Server…" and "Disconnect" in the window, against a KISS
// server inside the test on 127.0.0.1: a session starts like an open command,
// new records show at once and the browse position follows them only from
// the newest record, the screen is refreshed far less often than frames
// arrive in a burst, a full history drops its oldest record and says so
// once, Disconnect appends the summary lines, and the capture file opened
// afterwards gives the records the session showed.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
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
    orvek::test::writeBinaryFile(earlier, kissFrames(5, 7, 100, 3));
    window->openFiles({earlier});
    ASSERT_EQ(count(kObdh), 7);

    action("MnuConnectKiss")->trigger();
    ASSERT_TRUE(live().running());
    EXPECT_TRUE(action("MnuDisconnect")->isEnabled());
    EXPECT_EQ(count(kObdh), 0);
    const QString capture = live().session().capturePath();
    ASSERT_TRUE(capture.startsWith(dir.filePath("captures") + "/")) << capture.toStdString();
    EXPECT_EQ(window->store().inputPath, capture.toStdString());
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
    EXPECT_EQ(window->store().inputPath, capture.toStdString());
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
                   window->parameterTabs().frameLog()->toPlainText().count(" | 259 | ") == 1010;
        },
        10000));
    EXPECT_EQ(count(kObdh), 1000);
    EXPECT_EQ(window->browser().browsePosition(), 1000);
    EXPECT_LT(refreshes, 101) << "one refresh per frame or so";
    EXPECT_GE(refreshes, 1);
    // Frame 11 (marker 10) is the oldest record now.
    EXPECT_EQ(window->store().record(orvek::FrameType::Obdh, 1).timestamp, "2024-03-01 10:00:11");
    const QString log = window->parameterTabs().frameLog()->toPlainText();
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
    orvek::test::writeBinaryFile(file, kissFrames(5, 4, 1, 1));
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

}  // namespace
