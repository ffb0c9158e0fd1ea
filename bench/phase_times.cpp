// Where one run of `orvek-decode --csv FILE` spends its time, phase by phase,
// in a fresh process: creating the store (its five histories of 1000
// records), reading and decoding the file, building the five CSV texts and
// writing them. Run it a few times; the first touch of fresh memory is part
// of what it shows. Writes the CSV files next to FILE, as orvek-decode does.
// usage: orvek-phase-times FILE.kss
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "export/csv_export.h"
#include "input/open_command.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvek-phase-times FILE.kss\n", stderr);
        return 2;
    }
    const auto t0 = Clock::now();
    auto store = std::make_unique<orvek::TelemetryStore>();
    const auto t1 = Clock::now();
    orvek::NullFrameLog log;
    const orvek::OpenResult result = orvek::runOpenCommand(*store, orvek::InputKind::Kiss, {argv[1]}, log);
    const auto t2 = Clock::now();
    const auto names = orvek::catalogueNames();
    std::string csv[orvek::kTypeCount];
    std::size_t bytes = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        csv[orvek::typeIndex(type)] = orvek::buildCsv(*store, type, names, ".");
        bytes += csv[orvek::typeIndex(type)].size();
    }
    const auto t3 = Clock::now();
    bool ok = true;
    for (const orvek::FrameType type : orvek::kAllFrameTypes)
        if (store->count(type) > 0)
            ok = orvek::writeFileSafely(orvek::exportPath(store->inputPath, orvek::csvSuffix(type)), csv[orvek::typeIndex(type)]).ok && ok;
    const auto t4 = Clock::now();
    std::printf("store %.2f ms | read and decode %.2f ms (%d frames) | build CSV %.2f ms (%zu bytes) | write %.2f ms | total %.2f ms\n",
                ms(t0, t1), ms(t1, t2), result.files.empty() ? 0 : result.files[0].dataFrames, ms(t2, t3), bytes,
                ms(t3, t4), ms(t0, t4));
    return ok && !result.lostData() ? 0 : 1;
}
