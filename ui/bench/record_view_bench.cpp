// One refreshRecordView (236 value boxes and three labels) side by side with
// 236 bare QLineEdit::setText calls on the same value boxes. Both alternate
// between records 1 and 2 of the sample KISS file of the tests, whose values
// differ almost everywhere; a third case refreshes the same record again
// (nothing changes).
//
// Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/ui/orvek-ui-bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/value_text.h"
#include "input/kiss_reader.h"
#include "ui/main_window.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"

namespace {

std::unique_ptr<orvek::ui::MainWindow> gWindow;

// Records 1 and 2 of every type from the sample KISS file of the tests.
bool fillStore(orvek::TelemetryStore& store) {
    orvek::NullFrameLog log;
    const orvek::FileOutcome outcome = orvek::readKissFile(store, ORVEK_BENCH_KISS_FILE, log);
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
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindow.reset();
    return 0;
}
