// One refreshRecordView (236 value boxes and three labels) side by side with
// 236 bare QLineEdit::setText calls on the same value boxes. Both alternate
// between records 1 and 2 of the sample KISS file of the tests, whose values
// differ almost everywhere; a third case refreshes the same record again
// (nothing changes). Two more refresh with limits on every parameter: all
// GREEN, and with a tenth of the boxes changing state at every refresh; the
// SideBySide cases take the refresh with and without those limits in turns,
// in two windows, and give the ratio of their CPU times as a counter.
//
// Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/orvek-ui-bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "core/catalogue.h"
#include "core/limits.h"
#include "core/value_text.h"
#include "input/kiss_reader.h"
#include "ui/main_window.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"

namespace {

std::unique_ptr<orvek::ui::MainWindow> gWindow;
std::unique_ptr<orvek::ui::MainWindow> gLimitsWindow;  // the same records, for the side-by-side cases

// Records 1 and 2 of every type from the sample KISS file of the tests.
bool fillStore(orvek::TelemetryStore& store) {
    orvek::NullFrameLog log;
    orvek::FrameDecoder decoder(store);
    const orvek::FileOutcome outcome = orvek::readKissFile(decoder, ORVEK_BENCH_KISS_FILE, log);
    for (const orvek::FrameType type : orvek::kAllFrameTypes)
        if (store.count(type) < 2) return false;
    return outcome.readable;
}

std::vector<QLineEdit*> valueBoxes() {
    std::vector<QLineEdit*> boxes;
    for (int s = 0; s < orvek::kSlotCount; ++s)
        if (s != orvek::kUnusedSlot) boxes.push_back(gWindow->parameterTabs().valueBox(s));
    return boxes;
}

void BM_BareSetText(benchmark::State& state) {
    const std::vector<QLineEdit*> boxes = valueBoxes();
    // The very texts the record view shows for records 1 and 2.
    std::vector<QString> texts[2];
    for (int n = 1; n <= 2; ++n)
        for (int s = 0; s < orvek::kSlotCount; ++s)
            if (s != orvek::kUnusedSlot)
                texts[n - 1].push_back(QString::fromStdString(orvek::valueText(
                    gWindow->store().record(*orvek::typeOfSlot(s), n).values[static_cast<std::size_t>(s)], ".")));
    int which = 0;
    for (auto _ : state) {
        const std::vector<QString>& t = texts[which];
        for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->setText(t[i]);
        which ^= 1;
    }
}
BENCHMARK(BM_BareSetText);

void BM_RefreshRecordView(benchmark::State& state) {
    orvek::ui::RecordBrowser& browser = gWindow->browser();
    int n = 1;
    for (auto _ : state) {
        browser.refreshRecordView(n);
        n = 3 - n;
    }
}
BENCHMARK(BM_RefreshRecordView);

void BM_RefreshRecordViewUnchanged(benchmark::State& state) {
    orvek::ui::RecordBrowser& browser = gWindow->browser();
    browser.refreshRecordView(1);
    for (auto _ : state) browser.refreshRecordView(1);
}
BENCHMARK(BM_RefreshRecordViewUnchanged);

// Limits on every parameter, wide enough that every value stays GREEN: the
// cost of checking alone.
orvek::LimitSet greenLimits() {
    orvek::LimitSet set;
    for (int s = 0; s < orvek::kSlotCount; ++s) {
        if (s == orvek::kUnusedSlot || orvek::slotName(s).empty()) continue;
        orvek::ParameterLimits l;
        l.slot = s;
        l.redLow = -1e12;
        l.yellowLow = -1e11;
        l.yellowHigh = 1e11;
        l.redHigh = 1e12;
        set.entries.push_back(l);
    }
    return set;
}

// The same, with every tenth parameter whose values in records 1 and 2
// differ limited between them: those boxes change state (colour, mark,
// tool tip) at every refresh, and so do the tab captions.
orvek::LimitSet flippingLimits() {
    orvek::LimitSet set = greenLimits();
    int i = 0;
    for (orvek::ParameterLimits& l : set.entries) {
        const orvek::FrameType type = *orvek::typeOfSlot(l.slot);
        const double a = gWindow->store().record(type, 1).values[static_cast<std::size_t>(l.slot)];
        const double b = gWindow->store().record(type, 2).values[static_cast<std::size_t>(l.slot)];
        if (a == b || !std::isfinite(a) || !std::isfinite(b) || i++ % 10 != 0) continue;
        l.yellowHigh = (a + b) / 2;
        l.redHigh = std::max(a, b) + 1;
    }
    return set;
}

void refreshWithLimits(benchmark::State& state, const orvek::LimitSet& limits) {
    orvek::ui::RecordBrowser& browser = gWindow->browser();
    browser.setLimits(limits);
    int n = 1;
    for (auto _ : state) {
        browser.refreshRecordView(n);
        n = 3 - n;
    }
    browser.setLimits({});
    browser.refreshRecordView(1);
}

void BM_RefreshRecordViewLimitsAllGreen(benchmark::State& state) { refreshWithLimits(state, greenLimits()); }
BENCHMARK(BM_RefreshRecordViewLimitsAllGreen);

void BM_RefreshRecordViewLimitsFlipping(benchmark::State& state) { refreshWithLimits(state, flippingLimits()); }
BENCHMARK(BM_RefreshRecordViewLimitsFlipping);

// CPU time of this thread, in nanoseconds.
double threadNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The same refresh in two windows holding the same records, one without
// limits and one with limits on every parameter, taken in turns within each
// iteration: whatever else the machine does falls on both alike. The
// counters give the CPU time of each per refresh and their ratio.
void sideBySide(benchmark::State& state, const orvek::LimitSet& limits) {
    orvek::ui::RecordBrowser& without = gWindow->browser();
    orvek::ui::RecordBrowser& with = gLimitsWindow->browser();
    without.setLimits({});
    with.setLimits(limits);
    double withoutNs = 0, withNs = 0;
    int n = 1;
    for (auto _ : state) {
        const double t0 = threadNanoseconds();
        without.refreshRecordView(n);
        const double t1 = threadNanoseconds();
        with.refreshRecordView(n);
        const double t2 = threadNanoseconds();
        withoutNs += t1 - t0;
        withNs += t2 - t1;
        n = 3 - n;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["without_us"] = withoutNs / iterations / 1000;
    state.counters["with_us"] = withNs / iterations / 1000;
    state.counters["ratio"] = withNs / withoutNs;
    with.setLimits({});
}

// Both windows without limits: how far apart the two stand on their own.
void BM_SideBySideNoLimits(benchmark::State& state) { sideBySide(state, {}); }
BENCHMARK(BM_SideBySideNoLimits);

void BM_SideBySideLimitsAllGreen(benchmark::State& state) { sideBySide(state, greenLimits()); }
BENCHMARK(BM_SideBySideLimitsAllGreen);

void BM_SideBySideLimitsFlipping(benchmark::State& state) { sideBySide(state, flippingLimits()); }
BENCHMARK(BM_SideBySideLimitsFlipping);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    gWindow = std::make_unique<orvek::ui::MainWindow>(".");
    if (!fillStore(gWindow->store())) {
        std::fprintf(stderr, "cannot read two records of every type from %s\n", ORVEK_BENCH_KISS_FILE);
        return 1;
    }
    gWindow->show();
    gWindow->browser().selectSlot(5);
    gLimitsWindow = std::make_unique<orvek::ui::MainWindow>(".");
    if (!fillStore(gLimitsWindow->store())) return 1;
    gLimitsWindow->show();
    gLimitsWindow->browser().selectSlot(5);
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gLimitsWindow.reset();
    gWindow.reset();
    return 0;
}
