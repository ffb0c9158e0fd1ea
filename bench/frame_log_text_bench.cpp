// Why the frame log's text box Text5 is a hand-made view (FrameLogText):
// replacing its scroll-back of 5000 lines with the next 5000, as reading a
// large file does, and painting the view once, side by side with the two
// stock Qt views that could hold the same lines:
//  - QPlainTextEdit with a block limit of 5000 (the limit drops the oldest
//    lines as new ones come in), filled by appendPlainText of the lines
//    joined into one text, or line by line;
//  - QListView over a QStringListModel, given the new 5000 lines at once
//    (uniform item sizes, so it need not measure every row).
// Every view is 700 x 250 pixels in the fixed-pitch font, shown offscreen,
// and starts each iteration full. Lines are frame log lines of 141-byte
// frames: "TIME | 141 | HEX", 310 characters. Making the QStrings (and the
// joined text) for the stock views is left out of their time, which favours
// them (but for BM_ListViewStringModel/1): Text5 takes the readers' strings
// as they are.
//
// Run on the offscreen platform:
//   QT_QPA_PLATFORM=offscreen build/bench/orvek-frame-log-text-bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"

namespace {

constexpr int kLines = orvek::ui::kFrameLogScrollBack;
constexpr int kWidth = 700;
constexpr int kHeight = 250;

// Two sets of lines, so that each iteration replaces what the last one showed.
const std::vector<std::string>& frameLogLines(int set) {
    static const std::array<std::vector<std::string>, 2> sets = [] {
        std::mt19937 rng(20261128);
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::array<std::vector<std::string>, 2> out;
        for (auto& lines : out) {
            lines.reserve(kLines);
            for (int i = 0; i < kLines; ++i) {
                std::string line = "2026-11-28 14:05:00 | 141 | ";
                for (int b = 0; b < 141; ++b) {
                    const unsigned v = rng() & 0xFF;
                    line += kHex[v >> 4];
                    line += kHex[v & 15];
                }
                lines.push_back(std::move(line));
            }
        }
        return out;
    }();
    return sets[set];
}

QStringList qtLines(int set) {
    QStringList out;
    for (const std::string& l : frameLogLines(set)) out << QString::fromStdString(l);
    return out;
}

template <class View>
void showView(View& view) {
    view.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view.resize(kWidth, kHeight);
    view.show();
    QApplication::processEvents();
}

void BM_FrameLogText(benchmark::State& state) {
    orvek::ui::FrameLogText text;
    orvek::ui::FrameLogView view(&text);
    showView(text);
    view.appendLines(std::vector<std::string>(frameLogLines(0)));
    int set = 1;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> lines = frameLogLines(set);  // the reader hands its strings over
        state.ResumeTiming();
        view.appendLines(std::move(lines));
        text.viewport()->repaint();
        set ^= 1;
    }
    if (text.lineCount() < kLines) state.SkipWithError("the scroll-back was not kept");
}
BENCHMARK(BM_FrameLogText)->Unit(benchmark::kMillisecond);

// arg 0: the lines joined into one text and appended at once; 1: line by line.
void BM_PlainTextEditBlockLimit(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setMaximumBlockCount(kLines);
    showView(edit);
    const QStringList lines[2] = {qtLines(0), qtLines(1)};
    const QString joined[2] = {lines[0].join(QLatin1Char('\n')), lines[1].join(QLatin1Char('\n'))};
    edit.appendPlainText(joined[0]);
    int set = 1;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            edit.appendPlainText(joined[set]);
        } else {
            for (const QString& line : lines[set]) edit.appendPlainText(line);
        }
        edit.viewport()->repaint();
        set ^= 1;
    }
    if (edit.blockCount() != kLines) state.SkipWithError("the block limit was not kept");
}
BENCHMARK(BM_PlainTextEditBlockLimit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// arg 0: the QStrings made beforehand; 1: made from the readers' strings in
// the timed part, as the window would have to.
void BM_ListViewStringModel(benchmark::State& state) {
    QStringListModel model;
    QListView list;
    list.setUniformItemSizes(true);
    list.setModel(&model);
    showView(list);
    const QStringList lines[2] = {qtLines(0), qtLines(1)};
    model.setStringList(lines[0]);
    int set = 1;
    for (auto _ : state) {
        model.setStringList(state.range(0) == 0 ? lines[set] : qtLines(set));
        list.scrollToBottom();
        list.viewport()->repaint();
        set ^= 1;
    }
    if (model.rowCount() != kLines) state.SkipWithError("the lines were not kept");
}
BENCHMARK(BM_ListViewStringModel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
