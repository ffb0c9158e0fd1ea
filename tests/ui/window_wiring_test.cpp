// The chart, the screenshot button and the about box as the main window uses
// them: selections draw the chart of the selected slot, Shift newly held on a
// vector component draws its three series, "B" brings back the single chart,
// "S" saves the client area and starts the converter, "Info" opens one box.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ui/about_box.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;

class WindowWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = orvek::test::windowWithStandIn(services);
        window->show();
        input = dir.filePath("pass1.kss");
        // 12 OBDH records and 45 AOCS records.
        orvek::test::writeFile(input, kissFrames(5, 12, 1, 1) + kissFrames(6, 45, 71, 2));
        services->onMessage = [](orvek::ui::MessageKind, const QString&, const QString& text) {
            ADD_FAILURE() << text.toStdString();
        };
        window->openFiles({input});
    }
    void TearDown() override {
        if (orvek::ui::AboutBox* box = orvek::ui::openAboutBox()) box->close();
    }

    orvek::ui::TrendChart& chart() { return *window->trendChart(); }
    QCheckBox* switchB() { return child<QCheckBox>(window.get(), "Check1"); }

    QTemporaryDir dir;
    QString input;
    std::unique_ptr<orvek::ui::MainWindow> window;
    orvek::test::StandInServices* services = nullptr;
};

TEST_F(WindowWiringTest, ReadingSelectsSlot5AndChartsIt) {
    ASSERT_NE(window->trendChart(), nullptr);
    EXPECT_EQ(chart().objectName(), "MSChart1");
    EXPECT_EQ(chart().seriesNames(), QStringList{"OBD_CPU_ERROR"});
    EXPECT_EQ(chart().plan().rows(), 12);
    EXPECT_FALSE(chart().isBarChart());
}

TEST_F(WindowWiringTest, SelectionsAndSwitchB) {
    window->browser().selectSlot(153);
    EXPECT_EQ(chart().seriesNames(), QStringList{"ACS_OMEGA_Q"});
    EXPECT_EQ(chart().plan().rows(), 45);

    services->held = true;
    window->browser().selectSlot(156);
    EXPECT_EQ(chart().seriesNames(), (QStringList{"ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z"}));
    // Shift on a slot outside the three vectors leaves the chart as it is.
    window->browser().selectSlot(10);
    EXPECT_EQ(chart().seriesNames(), (QStringList{"ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z"}));

    // "B" draws the single chart of the selected slot (10), now as bars.
    services->held = false;
    switchB()->click();
    EXPECT_EQ(chart().seriesNames(), QStringList{"OBD_PYCAN_R_ERROR"});
    EXPECT_EQ(chart().plan().rows(), 12);
    EXPECT_TRUE(chart().isBarChart());
}

TEST_F(WindowWiringTest, ScreenshotButtonSavesTheClientAreaAndStartsTheConverter) {
    const QString shots = dir.filePath("shots/");
    ASSERT_TRUE(QDir().mkpath(shots));
    window->loadSettings(dir.path(), QString());  // no conf.ini: program folder
    QStringList started;
    QStringList messages;
    services->onStart = [&](const QString& program, const QStringList& args) {
        started = QStringList{program} + args;
        return true;
    };
    services->onMessage = [&](orvek::ui::MessageKind, const QString&, const QString& text) { messages << text; };

    child<QPushButton>(window.get(), "Command1")->click();

    const QString bmp = dir.path() + "/pass1.bmp";
    ASSERT_FALSE(started.isEmpty());
    EXPECT_EQ(started.first(), "nconvert");
    EXPECT_EQ(started.last(), bmp);
    EXPECT_TRUE(messages.isEmpty());
    const QImage image(bmp);
    EXPECT_EQ(image.size(), QSize(808, 751));
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), dir.path() + "/pass1.png converted and saved");
    EXPECT_TRUE(switchB()->isVisible());
    EXPECT_TRUE(child<QPushButton>(window.get(), "Command1")->isVisible());
}

TEST_F(WindowWiringTest, InfoOpensOneAboutBox) {
    QAction* info = child<QAction>(window.get(), "MnuInfo");
    info->trigger();
    orvek::ui::AboutBox* first = orvek::ui::openAboutBox();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    info->trigger();
    EXPECT_EQ(orvek::ui::openAboutBox(), first);
    EXPECT_EQ(window->findChildren<orvek::ui::AboutBox*>().size(), 1);
}

}  // namespace
