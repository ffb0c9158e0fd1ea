// Drawing a trend chart of 1000 records, side by side with building and
// showing a bare Qt Charts line series of the same 1000 values. Each
// iteration builds the chart, lets it lay out and paints the view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>

#include <cmath>
#include <cstdio>

#include "core/store.h"
#include "ui/trend_chart.h"

namespace {

constexpr int kRows = 1000;
constexpr orvek::FrameType kAocs = orvek::FrameType::Aocs;
constexpr int kSlot = 155;
// Width and height match the chart's size in the window, so layout and painting cost the same
// here.
constexpr int kWidth = 777;  // the chart's place in the window
constexpr int kHeight = 289;

// Built on the first call and never freed, so all benchmarks share the same 1000 records.
const orvek::TelemetryStore& fullStore() {
    static const orvek::TelemetryStore* store = [] {
        auto* s = new orvek::TelemetryStore();
        for (int i = 1; i <= kRows; ++i) {
            orvek::TelemetryRecord* r = s->append(kAocs);
            char stamp[32];
            // One record per second from 10:00:01; record 1000 is stamped 10:16:40.
            std::snprintf(stamp, sizeof stamp, "2019-01-05 %02d:%02d:%02d", 10 + i / 3600, (i / 60) % 60, i % 60);
            r->timestamp = stamp;
            // Slots 145 to 187 all get values, phase-shifted by slot, so each charted slot has its
            // own curve.
            for (int slot = 145; slot <= 187; ++slot)
                r->values[static_cast<std::size_t>(slot)] = 20 * std::sin(i * 0.05 + slot);
        }
        return s;
    }();
    return *store;
}

// Shows the widget and handles its pending events once, outside the timed loop, so that showing
// the window is not counted in the first iteration.
void showView(QWidget& w) {
    w.resize(kWidth, kHeight);
    w.show();
    QApplication::processEvents();
}

void render(QWidget& w) {
    // Pending layout events run first; grab then paints the widget into a pixmap, and
    // DoNotOptimize keeps that work from being dropped.
    QApplication::processEvents();  // layout
    benchmark::DoNotOptimize(w.grab());
}

void BM_BareLineSeries1000(benchmark::State& state) {
    const orvek::TelemetryStore& store = fullStore();
    QChartView view;
    showView(view);
    for (auto _ : state) {
        QList<QPointF> points;
        points.reserve(kRows);
        // The x value is the record number, 1 to 1000, as the trend chart plots it.
        for (int i = 1; i <= kRows; ++i)
            points.append(QPointF(i, store.record(kAocs, i).values[kSlot]));
        auto* chart = new QChart();
        auto* series = new QLineSeries();
        series->replace(points);
        chart->addSeries(series);
        chart->createDefaultAxes();
        // The old chart is deleted only after the view holds the new one, so charts from earlier
        // iterations do not pile up.
        QChart* old = view.chart();
        view.setChart(chart);
        delete old;
        render(view);
    }
}
BENCHMARK(BM_BareLineSeries1000)->Unit(benchmark::kMillisecond);

// The same for three series of 1000 points, the size of a three-series chart.
void BM_BareThreeLineSeries1000(benchmark::State& state) {
    const orvek::TelemetryStore& store = fullStore();
    QChartView view;
    showView(view);
    for (auto _ : state) {
        auto* chart = new QChart();
        // Slots 155 to 157 are the same three slots the triple trend chart draws.
        for (int slot = 155; slot <= 157; ++slot) {
            QList<QPointF> points;
            points.reserve(kRows);
            for (int i = 1; i <= kRows; ++i)
                points.append(QPointF(i, store.record(kAocs, i).values[static_cast<std::size_t>(slot)]));
            auto* series = new QLineSeries();
            series->replace(points);
            chart->addSeries(series);
        }
        chart->createDefaultAxes();
        QChart* old = view.chart();
        view.setChart(chart);
        delete old;
        render(view);
    }
}
BENCHMARK(BM_BareThreeLineSeries1000)->Unit(benchmark::kMillisecond);

void BM_TrendChartLine1000(benchmark::State& state) {
    orvek::ui::TrendChart chart(fullStore());
    showView(chart);
    for (auto _ : state) {
        // The last argument picks line or bar drawing; false here, true in the bars benchmark.
        chart.drawSingleChart(kSlot, QStringLiteral("ACS_ORBIT_x"), false);
        render(chart);
    }
}
BENCHMARK(BM_TrendChartLine1000)->Unit(benchmark::kMillisecond);

void BM_TrendChartBars1000(benchmark::State& state) {
    orvek::ui::TrendChart chart(fullStore());
    showView(chart);
    for (auto _ : state) {
        chart.drawSingleChart(kSlot, QStringLiteral("ACS_ORBIT_x"), true);
        render(chart);
    }
}
BENCHMARK(BM_TrendChartBars1000)->Unit(benchmark::kMillisecond);

void BM_TrendChartTriple1000(benchmark::State& state) {
    orvek::ui::TrendChart chart(fullStore());
    showView(chart);
    for (auto _ : state) {
        chart.drawTripleChart(155, 156, 157, QStringLiteral("ACS_ORBIT_x"), QStringLiteral("ACS_ORBIT_y"),
                              QStringLiteral("ACS_ORBIT_z"));
        render(chart);
    }
}
BENCHMARK(BM_TrendChartTriple1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform unless one is set, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Stops with status 1 on arguments that neither Qt nor the benchmark library accepted.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
