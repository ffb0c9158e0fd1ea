// Where one run of `orvek-decode --csv FILE` spends its time, phase by phase,
// in a fresh process: creating the store (its five histories of 1000
// records), reading and decoding the file, building the five CSV texts and
// writing them. Run it a few times; the first touch of fresh memory is part
// of what it shows. Each phase is given in wall-clock time and in the CPU
// time of the process (user and system), the steadier figure on a machine
// shared with other work. Writes the CSV files next to FILE, as orvek-decode
// does.
// usage: orvek-phase-times FILE.kss
#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "export/csv_export.h"
#include "input/open_command.h"

namespace {
using Clock = std::chrono::steady_clock;
// A moment by both clocks: wall-clock and the process's CPU time.
struct Moment {
    Clock::time_point wall;
    double cpuMs;
};
Moment now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return {Clock::now(), static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6};
}
// "W ms (C ms CPU)" of the time between two moments.
std::string span(const Moment& a, const Moment& b) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f ms (%.2f ms CPU)",
                  std::chrono::duration<double, std::milli>(b.wall - a.wall).count(), b.cpuMs - a.cpuMs);
    return text;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: orvek-phase-times FILE.kss\n", stderr);
        return 2;
    }
    const Moment t0 = now();
    auto store = std::make_unique<orvek::TelemetryStore>();
    orvek::OpenState state(*store);
    const Moment t1 = now();
    orvek::NullFrameLog log;
    const orvek::OpenResult result = orvek::runOpenCommand(state, orvek::InputKind::Kiss, {argv[1]}, log);
    const Moment t2 = now();
    const auto names = orvek::catalogueNames();
    std::string csv[orvek::kTypeCount];
    std::size_t bytes = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        std::string& text = csv[orvek::typeIndex(type)];
        std::string buffer;
        orvek::writeCsvText(*store, type, names, ".", buffer, [&](std::string_view part) {
            text.append(part);
            return true;
        });
        bytes += text.size();
    }
    const Moment t3 = now();
    bool ok = true;
    for (const orvek::FrameType type : orvek::kAllFrameTypes)
        if (store->count(type) > 0)
            ok = orvek::writeFileSafely(orvek::exportPath(state.inputPath, orvek::csvSuffix(type)), csv[orvek::typeIndex(type)]).ok && ok;
    const Moment t4 = now();
    std::printf("store %s | read and decode %s (%d frames) | build CSV %s (%zu bytes) | write %s | total %s\n",
                span(t0, t1).c_str(), span(t1, t2).c_str(), result.files.empty() ? 0 : result.files[0].dataFrames,
                span(t2, t3).c_str(), bytes, span(t3, t4).c_str(), span(t0, t4).c_str());
    return ok && !result.lostData() ? 0 : 1;
}
