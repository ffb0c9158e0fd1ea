// Opening a large archive as the window does: Archive::open (for reading,
// as "Open from Archive…" does, and for writing, as archiving the first
// input does), then the first count of a range (everything, the last day,
// the last 7 days before the newest frame) and the last pass.
// usage: orvek-archive-open-bench ARCHIVE [RUNS]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace {

using Clock = std::chrono::steady_clock;
// Wall time since the given point, in seconds, taken from the steady clock so that clock
// adjustments do not skew the runs.
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Takes the vector by value, so sorting it leaves the caller's timings in run order; an even count
// averages the two middle values, e.g. {0.1, 0.2, 0.3, 0.4} gives 0.25.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: orvek-archive-open-bench ARCHIVE [RUNS]\n", stderr);
        return 2;
    }
    using namespace orvek::archive;
    // Five runs unless a count is given.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    constexpr std::int64_t kDayMs = 86400000;
    // A gap of more than 15 minutes (900000 ms) between frames ends a pass.
    constexpr std::int64_t kPassGapMs = 15 * 60 * 1000;
    std::vector<double> openRead, openWrite, everything, lastDay, lastWeek, lastPass, firstDay;
    std::int64_t total = 0, newest = 0;
    for (int r = 0; r < runs; ++r) {
        std::string error;
        auto start = Clock::now();
        // The archive opened for writing is not kept; opening it for writing is only timed, and
        // that happens before the read-only open of the same file.
        if (!Archive::open(argv[1], Archive::Mode::ReadWrite, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        openWrite.push_back(seconds(start));

        start = Clock::now();
        auto a = Archive::open(argv[1], Archive::Mode::ReadOnly, error);
        if (!a) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        openRead.push_back(seconds(start));

        // One slot per frame type plus one more, reused by every count; the lambda sums all of
        // them, so the total covers every type.
        std::array<std::int64_t, orvek::kTypeCount + 1> counts{};
        // Exits the process on failure because a lambda cannot return from main.
        const auto count = [&](const TimeRange& range, std::vector<double>& into) {
            const auto s = Clock::now();
            if (!a->countFrames(range, counts, error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                std::exit(1);
            }
            into.push_back(seconds(s));
            std::int64_t n = 0;
            for (const auto c : counts) n += c;
            return n;
        };
        // An empty range counts every frame; only the last run's total is printed.
        total = count({}, everything);
        start = Clock::now();
        const auto pass = a->lastPass(kPassGapMs, error);
        lastPass.push_back(seconds(start));
        // With no pass, newest is 0 and the later ranges end at 0.
        newest = pass ? *pass->toMs : 0;
        // The day before the newest frame: [newest - 86400000, newest].
        count({newest - kDayMs, newest}, lastDay);
        count({newest - 7 * kDayMs, newest}, lastWeek);
        // No start, so the count runs from the first frame up to 49 days before the newest.
        count({std::nullopt, newest - 49 * kDayMs}, firstDay);
    }
    std::printf("%s: %lld frames; %d runs, median seconds (file in the page cache):\n", argv[1],
                static_cast<long long>(total), runs);
    std::printf("  open for writing (checks, journal):  %.4f\n", median(openWrite));
    std::printf("  open for reading:                    %.4f\n", median(openRead));
    std::printf("  count of everything:                 %.4f\n", median(everything));
    std::printf("  count of the last day:               %.4f\n", median(lastDay));
    std::printf("  count of the last 7 days:            %.4f\n", median(lastWeek));
    std::printf("  count up to 49 days before the end:  %.4f\n", median(firstDay));
    std::printf("  last pass (gap over 15 min):         %.4f\n", median(lastPass));
    return 0;
}
