// The trend chart on real Qt Charts widgets (offscreen).
#include "ui/trend_chart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/store.h"
#include "core/value_text.h"

namespace {

using orvek::ui::TrendChart;

constexpr orvek::FrameType kGeneral = orvek::FrameType::General;
constexpr orvek::FrameType kAocs = orvek::FrameType::Aocs;

std::string timestampOf(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "2019-01-05 %02d:%02d:%02d", 10 + i / 3600, (i / 60) % 60, i % 60);
    return text;
}

QString timeOf(int i) { return QString::fromStdString(timestampOf(i).substr(11, 8)); }

// Appends n records to a type; slot values and timestamps from the functions.
void fill(orvek::TelemetryStore& store, orvek::FrameType type, int n, const std::function<double(int row, int slot)>& value,
          const std::function<std::string(int row)>& timestamp = timestampOf) {
    for (int row = 1; row <= n; ++row) {
        orvek::TelemetryRecord* r = store.append(type);
        ASSERT_NE(r, nullptr);
        r->timestamp = timestamp(row);
        const orvek::SlotRange range = orvek::slotRange(type);
        for (int slot = range.first; slot <= range.last; ++slot) r->values[static_cast<std::size_t>(slot)] = value(row, slot);
    }
}

double sample(int row, int slot) { return row * 0.5 + slot; }

// The row labels of the chart's plan.
QStringList rowLabels(const TrendChart& chart) {
    QStringList out;
    for (const std::string& label : chart.plan().rowLabels) out.append(QString::fromStdString(label));
    return out;
}

// The values of series s as drawn: the points of a line, or the values the
// bars were given (their pixels are checked in BarsDrawnInTheirColours).
QList<double> drawnValues(const TrendChart& chart, int s) {
    QList<double> out;
    if (chart.isBarChart()) {
        if (s < 0 || s >= static_cast<int>(chart.plan().values.size())) return out;
        const std::vector<double>& values = chart.plan().values[static_cast<std::size_t>(s)];
        return QList<double>(values.begin(), values.end());
    }
    if (auto* line = qobject_cast<QLineSeries*>(chart.chart()->series().value(s)))
        for (const QPointF& p : line->points()) out.append(p.y());
    return out;
}

// Lets the chart lay out (a change of the labels lays it out once more).
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Shows the chart at a size and lets it lay out.
void showAt(TrendChart& chart, int width, int height = 289) {
    chart.resize(width, height);
    chart.show();
    settle();
}

// The labels the axis draws are the planned ticks. With records one second
// apart (timestampOf) they stand on the rows whose times are whole multiples
// of the step, one step apart, and read those rows' times ("HH:MM" for steps
// of minutes).
void expectRoundSecondLabels(const TrendChart& chart) {
    const long long step = chart.timeAxis().step;
    ASSERT_GT(step, 0);
    const QList<double> xs = chart.labelPositions();
    const QStringList labels = chart.axisLabels();
    ASSERT_EQ(xs.size(), labels.size());
    ASSERT_FALSE(xs.isEmpty());
    ASSERT_EQ(chart.timeAxis().ticks.size(), static_cast<std::size_t>(xs.size()));
    for (qsizetype i = 0; i < xs.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "label " << i << " of " << xs.size() << ", step " << step);
        EXPECT_DOUBLE_EQ(chart.timeAxis().ticks[static_cast<std::size_t>(i)].x, xs[i]);
        const int row = static_cast<int>(std::lround(xs[i])) + 1;
        EXPECT_DOUBLE_EQ(xs[i], row - 1.0);
        EXPECT_EQ(row % step, 0);
        EXPECT_EQ(labels[i], step < 60 ? timeOf(row) : timeOf(row).left(5));
        if (i > 0) {
            EXPECT_DOUBLE_EQ(xs[i] - xs[i - 1], static_cast<double>(step));
        }
    }
    // No round time in view goes without its label.
    EXPECT_LT(xs.first() - step, chart.visibleFirstRow() - 1.0);
    EXPECT_GT(xs.last() + step, std::min(chart.visibleLastRow() - 1.0, chart.plan().rows() - 1.0));
}

// Texts of the axis labels drawn on the chart: none may be cut short.
QStringList cutLabels(TrendChart& chart) {
    settle();
    QStringList cut;
    for (QGraphicsItem* item : chart.chart()->scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && text->toPlainText().contains("...")) cut.append(text->toPlainText());
    }
    return cut;
}

TEST(TrendChart, SingleLineChartOfTwelveRecords) {
    orvek::TelemetryStore store;
    fill(store, kGeneral, 12, sample);
    TrendChart chart(store);
    EXPECT_EQ(chart.objectName(), "MSChart1");
    EXPECT_EQ(chart.toolTip(), "graphical value");

    chart.drawSingleChart(39, "OBD_MODE", false);
    showAt(chart, 1400);

    EXPECT_EQ(chart.plan().rows(), 12);
    QStringList times;
    QList<double> values;
    for (int i = 1; i <= 12; ++i) {
        times.append(timeOf(i));
        values.append(sample(i, 39));
    }
    EXPECT_EQ(rowLabels(chart), times);
    EXPECT_EQ(chart.timeAxis().step, 1);  // room for all twelve
    EXPECT_EQ(chart.labelPositions(), (QList<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(chart.axisLabels(), times);
    EXPECT_EQ(cutLabels(chart), QStringList());
    EXPECT_EQ(chart.seriesNames(), QStringList{"OBD_MODE"});
    EXPECT_EQ(drawnValues(chart, 0), values);
    EXPECT_FALSE(chart.isBarChart());
    EXPECT_EQ(chart.penWidth(), 2.0);
    EXPECT_EQ(chart.chart()->legend()->alignment(), Qt::AlignBottom);
    EXPECT_TRUE(chart.chart()->legend()->isVisible());

    // Narrower: fewer labels, on round times, none cut short.
    showAt(chart, 500);
    EXPECT_GT(chart.timeAxis().step, 1);
    EXPECT_GE(chart.labelPositions().size(), 2);
    EXPECT_LT(chart.labelPositions().size(), 12);
    expectRoundSecondLabels(chart);
    EXPECT_EQ(cutLabels(chart), QStringList());
}

TEST(TrendChart, BarChartWhenBoxTicked) {
    orvek::TelemetryStore store;
    fill(store, orvek::FrameType::Power, 7, sample);  // slots 86 to 144
    TrendChart chart(store);
    chart.drawSingleChart(100, "PWR_X", true);
    EXPECT_TRUE(chart.isBarChart());
    EXPECT_EQ(chart.penWidth(), 1.0);
    EXPECT_EQ(chart.plan().rows(), 7);
    EXPECT_EQ(chart.seriesNames(), QStringList{"PWR_X"});
    EXPECT_EQ(drawnValues(chart, 0).size(), 7);
    EXPECT_EQ(drawnValues(chart, 0).at(6), sample(7, 100));

    chart.drawSingleChart(100, "PWR_X", false);
    EXPECT_FALSE(chart.isBarChart());
    EXPECT_EQ(chart.penWidth(), 2.0);
}

// The bars of each row stand side by side, each series in its colour.
TEST(TrendChart, BarsDrawnInTheirColours) {
    orvek::TelemetryStore store;
    fill(store, kAocs, 5, [](int row, int) { return 10.0 + row; });
    TrendChart chart(store);
    showAt(chart, 777);
    chart.drawSingleChart(156, "ACS_ORBIT_y", true);
    chart.drawTripleChart(155, 156, 157, "ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z");
    settle();
    ASSERT_TRUE(chart.isBarChart());
    const QImage image = chart.chartView()->grab().toImage();
    QChart* c = chart.chart();
    const QList<QColor> colours{QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96)};
    for (int row = 1; row <= 5; ++row) {
        for (int s = 0; s < 3; ++s) {
            // Middle of series s's share of the row's bars, halfway up.
            const double x = row - 1 - 0.4 + (s + 0.5) * 0.8 / 3;
            const QPoint p = c->mapToPosition(QPointF(x, (10.0 + row) / 2)).toPoint();
            EXPECT_EQ(image.pixelColor(p), colours[s]) << "row " << row << " series " << s;
        }
        // Above the bars (as high as those of the last row): the plot's background.
        if (row < 5) {
            const QPoint above = c->mapToPosition(QPointF(row - 1, 14.6)).toPoint();
            EXPECT_EQ(image.pixelColor(above), QColor(Qt::white)) << "row " << row;
        }
    }
}

// Ticks and labels fall on round times, spaced so that the labels keep their
// room, whatever the count of records; zoomed in, every second is labelled.
TEST(TrendChart, LabelsOnRoundTimes) {
    struct Case {
        bool triple;
        int rows;
    };
    const Case cases[] = {
        {false, 12}, {false, 100}, {false, 101}, {false, 250}, {false, 1000}, {true, 40}, {true, 60}, {true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.triple ? "triple " : "single ") << c.rows << " rows");
        orvek::TelemetryStore store;
        fill(store, kAocs, c.rows, sample);
        TrendChart chart(store);
        showAt(chart, 777);
        if (c.triple)
            chart.drawTripleChart(155, 156, 157, "ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z");
        else
            chart.drawSingleChart(150, "ACS_X", false);
        settle();
        EXPECT_EQ(chart.plan().rows(), c.rows);
        EXPECT_GE(chart.labelPositions().size(), 2);
        expectRoundSecondLabels(chart);
        EXPECT_EQ(cutLabels(chart), QStringList());

        // Five seconds in view: each of them labelled.
        chart.setVisibleRows(3, 7);
        settle();
        EXPECT_EQ(chart.timeAxis().step, 1);
        EXPECT_EQ(chart.labelPositions(), (QList<double>{2, 3, 4, 5, 6}));
        EXPECT_EQ(chart.axisLabels(), (QStringList{timeOf(3), timeOf(4), timeOf(5), timeOf(6), timeOf(7)}));
        EXPECT_EQ(cutLabels(chart), QStringList());
    }
}

// Records of more than a day: the labels carry the date, on round hours or
// midnights.
TEST(TrendChart, LabelsOverSeveralDaysCarryTheDate) {
    orvek::TelemetryStore store;
    // 200 records 1000 s apart from 2019-01-05 10:00:00: to 2019-01-07 17:16:40.
    fill(store, kGeneral, 200, sample, [](int row) {
        const long long t = 10 * 3600 + (row - 1) * 1000LL;
        char text[64];
        std::snprintf(text, sizeof text, "2019-01-%02lld %02lld:%02lld:%02lld", 5 + t / 86400, t % 86400 / 3600,
                      t % 3600 / 60, t % 60);
        return std::string(text);
    });
    TrendChart chart(store);
    chart.drawSingleChart(40, "OBD_X", false);
    showAt(chart, 777);
    const long long step = chart.timeAxis().step;
    EXPECT_GE(step, 3600);
    const QStringList labels = chart.axisLabels();
    ASSERT_GE(labels.size(), 2);
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        EXPECT_TRUE(label.startsWith("01-0"));
        if (step < 86400) {
            EXPECT_TRUE(label.endsWith(":00"));
            EXPECT_EQ(label.mid(6, 2).toInt() * 3600 % step, 0);  // whole multiples of the step
        }
    }
    EXPECT_EQ(cutLabels(chart), QStringList());
}

// The ticks stand below the plot at the round times, and nowhere in between.
TEST(TrendChart, TicksOnTheRoundTimes) {
    orvek::TelemetryStore store;
    fill(store, kGeneral, 101, sample);
    TrendChart chart(store);
    showAt(chart, 777);
    chart.drawSingleChart(40, "OBD_X", false);
    settle();
    const std::vector<orvek::ui::TimeTick>& ticks = chart.timeAxis().ticks;
    ASSERT_GE(ticks.size(), 2u);
    const QImage image = chart.chartView()->grab().toImage();
    const QRectF plot = chart.chart()->plotArea();
    const int y = static_cast<int>(plot.bottom()) + 2;
    auto markedNear = [&](double x) {
        for (int dx = -1; dx <= 1; ++dx)
            if (image.pixelColor(static_cast<int>(std::lround(x)) + dx, y) != QColor(Qt::white)) return true;
        return false;
    };
    const double perRow = plot.width() / 101.0;  // rows 1 to 101 stand at the middle of their share
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_TRUE(markedNear(plot.left() + (ticks[i].x + 0.5) * perRow)) << ticks[i].label;
        if (i > 0) {
            EXPECT_FALSE(markedNear(plot.left() + ((ticks[i - 1].x + ticks[i].x) / 2 + 0.5) * perRow)) << ticks[i].label;
        }
    }
}

// Row labels are characters 12 to 19 of the timestamp (all of one day here:
// rows of several days carry the day too); they repeat and may be empty or
// not a time. The axis ticks only times: rows without one are passed over.
TEST(TrendChart, RepeatedShortAndEmptyRowLabels) {
    const std::string stamps[] = {"2019-01-05 12:00:00", "2019-01-05 12:00:00", "", "2019-01-05 1",
                                  "",                    "2019-01-05 12:00:00", "2019-01-05 12:00:01x",
                                  "2019-01-05 <b>&amp;", "2019-01-05 WWWWWWWW"};
    orvek::TelemetryStore store;
    fill(store, kGeneral, 9, sample, [&](int row) { return stamps[row - 1]; });
    TrendChart chart(store);
    chart.drawSingleChart(40, "N", false);
    showAt(chart, 1600);
    const QStringList expected{"12:00:00", "12:00:00", "", "1", "", "12:00:00", "12:00:01", "<b>&amp;", "WWWWWWWW"};
    EXPECT_EQ(rowLabels(chart), expected);
    EXPECT_EQ(chart.timeAxis().step, 1);
    EXPECT_EQ(chart.labelPositions(), (QList<double>{0, 6}));  // 12:00:00 first reached on row 1, 12:00:01 on row 7
    EXPECT_EQ(chart.axisLabels(), (QStringList{"12:00:00", "12:00:01"}));
    EXPECT_EQ(cutLabels(chart), QStringList());
}

TEST(TrendChart, TripleChartSeriesColoursAndKeptChartType) {
    orvek::TelemetryStore store;
    fill(store, kAocs, 41, sample);
    fill(store, kGeneral, 5, sample);
    const QList<QColor> colours{QColor(70, 130, 180), QColor(34, 139, 34), QColor(176, 48, 96)};

    for (bool bars : {true, false, true}) {
        SCOPED_TRACE(bars ? "after a bar chart" : "after a line chart");
        TrendChart chart(store);
        chart.drawSingleChart(40, "OBD_X", bars);
        chart.drawTripleChart(155, 156, 157, "ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z");
        EXPECT_EQ(chart.seriesNames(), (QStringList{"ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z"}));
        EXPECT_EQ(chart.seriesColors(), colours);
        EXPECT_EQ(chart.isBarChart(), bars);
        EXPECT_EQ(chart.penWidth(), bars ? 1.0 : 2.0);
        EXPECT_EQ(chart.plan().rows(), 41);  // AOCS records, not the General ones of the last chart
        EXPECT_FALSE(chart.timeAxis().ticks.empty());
        for (int s = 0; s < 3; ++s) {
            ASSERT_EQ(drawnValues(chart, s).size(), 41);
            EXPECT_EQ(drawnValues(chart, s).at(40), sample(41, 155 + s));
        }
        EXPECT_EQ(chart.chart()->legend()->alignment(), Qt::AlignBottom);

        // The box "B" afterwards brings back the single chart of the selected slot.
        chart.drawSingleChart(40, "OBD_X", !bars);
        EXPECT_EQ(chart.seriesNames(), QStringList{"OBD_X"});
        EXPECT_EQ(chart.isBarChart(), !bars);
        EXPECT_EQ(chart.plan().rows(), 5);
        EXPECT_FALSE(chart.timeAxis().ticks.empty());
    }
}

TEST(TrendChart, TypeWithoutRecordsGivesAnEmptyChart) {
    orvek::TelemetryStore store;
    fill(store, kGeneral, 3, sample);
    TrendChart chart(store);
    chart.resize(600, 300);
    chart.show();
    chart.drawSingleChart(40, "OBD_X", false);
    ASSERT_EQ(chart.plan().rows(), 3);

    chart.drawSingleChart(0, "OBDH_FIRST", false);  // OBDH has no records
    EXPECT_EQ(chart.plan().rows(), 0);
    EXPECT_TRUE(rowLabels(chart).isEmpty());
    EXPECT_TRUE(chart.labelPositions().isEmpty());
    EXPECT_TRUE(chart.timeAxis().ticks.empty());
    EXPECT_EQ(chart.seriesNames(), QStringList{"OBDH_FIRST"});
    EXPECT_TRUE(drawnValues(chart, 0).isEmpty());
    EXPECT_FALSE(chart.grab().isNull());

    chart.drawSingleChart(85, "", true);  // the unused slot belongs to no type
    EXPECT_EQ(chart.plan().rows(), 0);
    chart.drawTripleChart(152, 153, 154, "a", "b", "c");
    EXPECT_EQ(chart.plan().rows(), 0);
    EXPECT_EQ(chart.seriesNames().size(), 3);
    EXPECT_FALSE(chart.grab().isNull());

    // Counts back to 0 after an open command: the old records are not charted.
    store.resetCounts();
    chart.drawSingleChart(40, "OBD_X", false);
    EXPECT_EQ(chart.plan().rows(), 0);
    EXPECT_EQ(chart.hoverTextAt(QPoint(300, 150)), QString());
}

QPoint viewPosOf(TrendChart& chart, double x, double y, int series = 0) {
    QChart* c = chart.chart();
    const QPointF inChart = c->mapToPosition(QPointF(x, y), c->series().at(series));
    return chart.chartView()->mapFromScene(c->mapToScene(inChart));
}

TEST(TrendChart, ValueAxisFromThePlanWithTheSeparator) {
    orvek::TelemetryStore store;
    fill(store, kGeneral, 10, [](int row, int) { return row * 0.1; });
    TrendChart chart(store, ",");
    chart.resize(700, 320);
    chart.show();
    chart.drawSingleChart(40, "OBD_X", false);
    QApplication::processEvents();
    EXPECT_EQ(chart.valueAxisLabels(), QStringList({"0", "0,2", "0,4", "0,6", "0,8", "1,0", "1,2"}));
    const auto axes = chart.chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    auto* axis = qobject_cast<QValueAxis*>(axes.first());
    ASSERT_NE(axis, nullptr);
    EXPECT_DOUBLE_EQ(axis->min(), 0.0);  // values never below 0
    EXPECT_NEAR(axis->max(), 1.2, 1e-12);
    EXPECT_EQ(chart.pointText(0, 5), "record 5\n2019-01-05 10:00:05\nOBD_X = 0,5");
}

// The value axis's labels stand centred on their ticks: the top one keeps
// its upper half inside the chart, whatever its value.
TEST(TrendChart, TheTopValueLabelIsNotClipped) {
    for (double top : {1.0, 8280.0, 0.001, 5e9}) {
        SCOPED_TRACE(top);
        orvek::TelemetryStore store;
        fill(store, kGeneral, 10, [&](int row, int) { return top * row / 10; });
        TrendChart chart(store, ".");
        chart.resize(700, 320);
        chart.show();
        chart.drawSingleChart(40, "OBD_X", false);
        QApplication::processEvents();
        QApplication::processEvents();
        const auto axes = chart.chart()->axes(Qt::Vertical);
        ASSERT_EQ(axes.size(), 1);
        const QFontMetricsF metrics(axes.first()->labelsFont());
        const QPointF plotTop = chart.chart()->mapToScene(chart.chart()->plotArea().topLeft());
        EXPECT_GE(plotTop.y() - metrics.height() / 2, 0.0) << chart.valueAxisLabels().join(" ").toStdString();
    }
}

TEST(TrendChart, HoverShowsRecordReceiveTimeAndValueText) {
    orvek::TelemetryStore store;
    fill(store, kAocs, 20, [](int row, int slot) { return slot == 156 ? row * 1.25 : -row * 2.0; });
    // The separator given, whatever the process's locale says.
    const QString sep = ",";
    TrendChart chart(store, sep.toStdString());
    chart.resize(700, 320);
    chart.show();
    QApplication::processEvents();

    chart.drawSingleChart(156, "ACS_ORBIT_y", false);
    QApplication::processEvents();
    // Row 8 stands at x = 7; its value is 10.
    const QString text = chart.hoverTextAt(viewPosOf(chart, 7, 10.0));
    EXPECT_EQ(text, "record 8\n2019-01-05 10:00:08\nACS_ORBIT_y = 10 km");
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 7, 10.0) + QPoint(3, -2)), text);
    EXPECT_EQ(chart.pointText(0, 3), "record 3\n2019-01-05 10:00:03\nACS_ORBIT_y = 3" + sep + "75 km");
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 7, 20.0)), QString());  // far above the line
    EXPECT_EQ(chart.hoverTextAt(QPoint(-5, -5)), QString());

    // Three series: the one whose point is under the mouse.
    chart.drawTripleChart(155, 156, 157, "ACS_ORBIT_x", "ACS_ORBIT_y", "ACS_ORBIT_z");
    QApplication::processEvents();
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 4, 6.25, 1)), "record 5\n2019-01-05 10:00:05\nACS_ORBIT_y = 6" + sep + "25 km");
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 4, -10.0, 2)), "record 5\n2019-01-05 10:00:05\nACS_ORBIT_z = -10 km");

    // The tool tip event: the point's text on a point, the chart's own tool tip elsewhere.
    QWidget* viewport = chart.chartView()->viewport();
    auto toolTipAt = [&](QPoint pos) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::text();
    };
    EXPECT_EQ(toolTipAt(viewPosOf(chart, 4, -10.0, 2)), "record 5\n2019-01-05 10:00:05\nACS_ORBIT_z = -10 km");
    EXPECT_EQ(toolTipAt(viewPosOf(chart, 4, 30.0, 2)), "graphical value");

    // Bars: inside the bar of a row, not above it.
    chart.drawSingleChart(156, "ACS_ORBIT_y", true);
    QApplication::processEvents();
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 11, 5.0)), "record 12\n2019-01-05 10:00:12\nACS_ORBIT_y = 15 km");
    EXPECT_EQ(chart.hoverTextAt(viewPosOf(chart, 11, 24.0)), QString());
}

TEST(TrendChart, WheelZoomsDragPansDoubleClickResets) {
    orvek::TelemetryStore store;
    fill(store, kGeneral, 200, sample);
    TrendChart chart(store);
    chart.resize(800, 300);
    chart.show();
    chart.drawSingleChart(40, "OBD_X", false);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(chart.visibleFirstRow(), 0.5);
    EXPECT_DOUBLE_EQ(chart.visibleLastRow(), 200.5);

    QWidget* viewport = chart.chartView()->viewport();
    const QPointF middle = viewPosOf(chart, 99.5, 0);
    const QPointF global = viewport->mapToGlobal(middle);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(middle, global, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    const double zoomedWidth = chart.visibleLastRow() - chart.visibleFirstRow();
    EXPECT_LT(zoomedWidth, 200.0 * 0.7);
    EXPECT_NEAR((chart.visibleFirstRow() + chart.visibleLastRow()) / 2, 100.5, 1.0);  // around the mouse

    // Drag to the right by a quarter of the plot: earlier rows come into view.
    const double firstBefore = chart.visibleFirstRow();
    const QPointF to = middle + QPointF(chart.chart()->plotArea().width() / 4, 0);
    QMouseEvent press(QEvent::MouseButtonPress, middle, viewport->mapToGlobal(middle), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewport->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QApplication::sendEvent(viewport, &move);
    QApplication::sendEvent(viewport, &release);
    EXPECT_NEAR(chart.visibleFirstRow(), firstBefore - zoomedWidth / 4, 0.01);
    EXPECT_NEAR(chart.visibleLastRow() - chart.visibleFirstRow(), zoomedWidth, 1e-9);

    // Zooming out and panning stop at the ends of the record axis.
    for (int i = 0; i < 20; ++i) {
        QWheelEvent wheel(middle, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_DOUBLE_EQ(chart.visibleFirstRow(), 0.5);
    EXPECT_DOUBLE_EQ(chart.visibleLastRow(), 200.5);

    QWheelEvent in(middle, global, QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(viewport, &in);
    ASSERT_LT(chart.visibleLastRow() - chart.visibleFirstRow(), 199.0);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, middle, viewport->mapToGlobal(middle), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_DOUBLE_EQ(chart.visibleFirstRow(), 0.5);
    EXPECT_DOUBLE_EQ(chart.visibleLastRow(), 200.5);

    // A new chart shows all its rows again.
    QApplication::sendEvent(viewport, &in);
    chart.drawSingleChart(41, "OBD_Y", false);
    EXPECT_DOUBLE_EQ(chart.visibleFirstRow(), 0.5);
    EXPECT_DOUBLE_EQ(chart.visibleLastRow(), 200.5);
}

}  // namespace
