// The chart's record marker as the user sees it: the window's own pixels
// (the offscreen platform's backing store, not a fresh rendering) hold one
// dashed marker line, at the record in view, after every zoom, pan and
// reset of the chart, every browse and every open command, also one that
// ends a live session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <set>

#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

namespace {

using orvek::test::kissFrames;
using orvek::test::writeFile;

class ChartMarkerTest : public orvek::test::ScriptedWindowTest<> {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    orvek::ui::TrendChart* chart() { return window->trendChart(); }
    QWidget* viewport() { return chart()->chartView()->viewport(); }
    // The record number the indicator shows.
    int indicated() {
        const QString text = window->browser().recordIndicator()->text();
        return text.mid(1, text.indexOf(' ') - 1).toInt();
    }
    // The columns of the chart's viewport, as the window holds its pixels
    // now, that have a pixel of the marker's colour.
    std::set<int> markerColumns() {
        QCoreApplication::processEvents();
        QTest::qWait(30);  // the repaint reaches the window's pixels
        const QPixmap shot = window->screen()->grabWindow(window->winId());
        const QImage image = shot.toImage();
        const QPoint corner = viewport()->mapTo(window.get(), QPoint(0, 0));
        std::set<int> columns;
        for (int x = 0; x < viewport()->width(); ++x)
            for (int y = 0; y < viewport()->height(); ++y)
                if (image.pixelColor(corner.x() + x, corner.y() + y) == orvek::ui::TrendChart::markerColour()) {
                    columns.insert(x);
                    break;
                }
        return columns;
    }
    // One marker line, at record n, as the indicator says.
    void expectMarkerAt(int n) {
        EXPECT_EQ(indicated(), n);
        EXPECT_EQ(chart()->markedRecord(), n);
        const std::set<int> columns = markerColumns();
        ASSERT_FALSE(columns.empty());
        const int x = chart()->viewPosOf(0, n).x();
        EXPECT_GE(*columns.begin(), x - 1) << "marker pieces left of record " << n;
        EXPECT_LE(*columns.rbegin(), x + 1) << "marker pieces right of record " << n;
    }
    QPoint plotCentre() {
        const QRectF plot = chart()->chart()->plotArea();
        return chart()->chartView()->mapFromScene(plot.center());
    }
    void wheel(int notches, QPoint at) {
        QWheelEvent event(at, viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport(), &event);
    }
};

TEST_F(ChartMarkerTest, RedrawnOnEveryZoomPanAndReset) {
    window->openFiles({path("a.kss")});  // nothing there: the chart is empty
    writeFile(path("pass.kss"), kissFrames(5, 40, 1));
    window->openFiles({path("pass.kss")});
    ASSERT_EQ(window->browser().scrollBar()->maximum(), 40);
    window->browser().browseTo(1);
    expectMarkerAt(1);

    const struct {
        const char* step;
        std::function<void()> act;
    } steps[] = {
        {"zoom in at the left", [&] { wheel(1, plotCentre() - QPoint(plotCentre().x() / 2, 0)); }},
        {"zoom in more", [&] { wheel(3, plotCentre()); }},
        {"pan right", [&] {
             const QPoint from = plotCentre();
             QTest::mousePress(viewport(), Qt::LeftButton, {}, from);
             QTest::mouseMove(viewport(), from + QPoint(40, 0));
             QTest::mouseRelease(viewport(), Qt::LeftButton, {}, from + QPoint(40, 0));
         }},
        {"zoom out", [&] { wheel(-2, plotCentre()); }},
        {"reset", [&] { QTest::mouseDClick(viewport(), Qt::LeftButton, {}, QPoint(2, 2)); }},
        {"browse", [&] { window->browser().browseTo(23); }},
        {"zoom in near the marker", [&] { wheel(2, chart()->viewPosOf(0, 23)); }},
        {"browse again", [&] { window->browser().browseTo(24); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        const int n = window->browser().browsePosition();
        // The marked record may have left the visible rows after a pan.
        if (n >= chart()->visibleFirstRow() && n <= chart()->visibleLastRow()) expectMarkerAt(n);
        else EXPECT_TRUE(markerColumns().empty());
    }
}

TEST_F(ChartMarkerTest, FollowsEveryOpenCommand) {
    writeFile(path("long.kss"), kissFrames(5, 30, 1));
    writeFile(path("short.kss"), kissFrames(5, 5, 1));
    window->openFiles({path("long.kss")});
    window->browser().browseTo(20);
    expectMarkerAt(20);
    // Fewer records than the position: the position and the marker follow.
    window->openFiles({path("short.kss")});
    expectMarkerAt(window->browser().browsePosition());
    window->openFiles({path("long.kss")});
    expectMarkerAt(window->browser().browsePosition());
}

TEST_F(ChartMarkerTest, FollowsAnOpenCommandThatEndsALiveSession) {
    orvek::test::OneClientServer kiss;
    ASSERT_TRUE(kiss.server.isListening());
    kiss.queued = kissFrames(5, 12, 1);
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, path("captures")};
    };
    window->liveCommands().settingsFile = path("settings.ini");
    window->liveCommands().connectToServer();
    ASSERT_TRUE(window->liveCommands().running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->browser().scrollBar()->maximum() == 12; }, 10000));
    expectMarkerAt(12);

    writeFile(path("pass.kss"), kissFrames(5, 300, 1));
    window->openFiles({path("pass.kss")});
    EXPECT_FALSE(window->liveCommands().running());
    ASSERT_EQ(window->browser().scrollBar()->maximum(), 300);
    expectMarkerAt(window->browser().browsePosition());
}

}  // namespace
