// Checking records against limits next to reading them without. Each
// iteration reads the 5000-frame benchmark pass 200 times from memory
// (1 000 000 data frames) through the KISS reader, storing every frame as a
// record (the histories start again whenever one is full); the limits
// variants also check each record as it is stored, against a limits file of
// every parameter. Also: the command line's check of a whole store (sorting
// 5000 records by receive time first) next to reading the pass once.
// Run: build/bench/orvek_limits_bench (--benchmark_filter=REGEX to pick).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/limits.h"
#include "core/store.h"
#include "input/file_outcome.h"
#include "input/frame_log.h"
#include "input/kiss_reader.h"

namespace {

using namespace orvek;

constexpr int kPassRepeats = 200;  // 200 x 5000 frames: a million records

struct BenchData {
    std::string kiss;
    std::unique_ptr<TelemetryStore> full;  // the pass decoded once
    LimitSet allGreen;    // every parameter, limits outside the values of the pass
    LimitSet someOut;     // every parameter, limits cutting into the top tenth of its values
                          // (a parameter of one value all the time: red throughout)
    std::string error;
};

// Limits for every slot from the values the pass holds: the lowest and
// highest value of each slot and where its top tenth starts.
LimitSet limitsFromPass(const TelemetryStore& store, bool cutIntoTopTenth) {
    LimitSet set;
    for (const FrameType type : kAllFrameTypes) {
        const SlotRange r = slotRange(type);
        for (SlotIndex s = r.first; s <= r.last; ++s) {
            std::vector<double> values;
            for (int n = 1; n <= store.count(type); ++n) values.push_back(store.record(type, n).values[static_cast<std::size_t>(s)]);
            std::sort(values.begin(), values.end());
            const double lo = values.front(), hi = values.back();
            const double span = std::max(hi - lo, 1.0);
            ParameterLimits l;
            l.slot = s;
            l.redLow = lo - span;
            l.yellowLow = lo - span / 2;
            l.yellowHigh = hi + span / 2;
            l.redHigh = hi + span;
            if (cutIntoTopTenth) {
                l.yellowHigh = values[values.size() * 9 / 10];
                if (l.yellowHigh <= l.yellowLow) l.yellowHigh = l.yellowLow + 1;
                l.redHigh = std::max(l.yellowHigh, hi);
            }
            set.entries.push_back(l);
        }
    }
    return set;
}

const BenchData& data() {
    static const BenchData d = [] {
        BenchData d;
        if (!readWholeFile(ORVEK_BENCH_KISS, d.kiss, d.error)) {
            d.error = "benchmark pass not readable (" + d.error + "): build the orvek_bench_data target";
            return d;
        }
        d.full = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*d.full);
        NullFrameLog log;
        FileOutcome outcome;
        readKissBytes(decoder, d.kiss, log, outcome);
        for (const FrameType type : kAllFrameTypes)
            if (d.full->count(type) != kHistoryCapacity) {
                d.error = "benchmark pass does not hold 1000 frames of each type";
                return d;
            }
        d.allGreen = limitsFromPass(*d.full, false);
        d.someOut = limitsFromPass(*d.full, true);
        return d;
    }();
    return d;
}

// Reads the pass kPassRepeats times; every stored record is handed to
// check. Returns the records stored.
template <typename Check>
long readMillion(TelemetryStore& store, Check&& check) {
    store.resetCounts();
    NullFrameLog log;
    FileOutcome outcome;
    FrameDecoder frames(store);
    KissStreamDecoder decoder(frames, log, outcome);
    long stored = 0;
    decoder.onDecoded = [&](std::optional<FrameType> type, bool wasStored) {
        if (!type || !wasStored) return;
        ++stored;
        const int n = store.count(*type);
        check(RecordPlace{*type, n}, store.record(*type, n));
        if (n == kHistoryCapacity) store.resetCounts();
    };
    for (int i = 0; i < kPassRepeats; ++i) decoder.feed(data().kiss);
    decoder.finish();
    return stored;
}

TelemetryStore& benchStore() {
    static const std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    return *store;
}

void BM_ReadMillion(benchmark::State& state) {
    if (!data().error.empty()) return state.SkipWithError(data().error.c_str());
    long stored = 0;
    for (auto _ : state) {
        stored = readMillion(benchStore(), [](RecordPlace, const TelemetryRecord& r) { benchmark::DoNotOptimize(&r); });
    }
    if (stored != kPassRepeats * 5L * kHistoryCapacity) state.SkipWithError("not every frame was stored");
    state.SetItemsProcessed(state.iterations() * stored);
}
BENCHMARK(BM_ReadMillion)->Unit(benchmark::kMillisecond);

// range(0): 0 every value GREEN, 1 a tenth of the values of every parameter
// out of limits.
void BM_ReadMillionWithLimits(benchmark::State& state) {
    if (!data().error.empty()) return state.SkipWithError(data().error.c_str());
    const LimitSet& limits = state.range(0) ? data().someOut : data().allGreen;
    long stored = 0;
    std::size_t transitions = 0;
    for (auto _ : state) {
        LimitChecker checker(limits);
        stored = readMillion(benchStore(), [&](RecordPlace p, const TelemetryRecord& r) { checker.check(p, r); });
        transitions = checker.transitions().size();
        benchmark::DoNotOptimize(transitions);
    }
    if (stored != kPassRepeats * 5L * kHistoryCapacity) state.SkipWithError("not every frame was stored");
    state.SetItemsProcessed(state.iterations() * stored);
    state.SetLabel(std::to_string(limits.entries.size()) + " parameters, " + std::to_string(transitions) +
                   " transitions");
}
BENCHMARK(BM_ReadMillionWithLimits)->ArgName("out")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The check alone: the 5000 records of the pass handed to one checker in
// the order of the store, 200 times (a million records), nothing read.
void BM_CheckMillion(benchmark::State& state) {
    if (!data().error.empty()) return state.SkipWithError(data().error.c_str());
    const LimitSet& limits = state.range(0) ? data().someOut : data().allGreen;
    const TelemetryStore& store = *data().full;
    for (auto _ : state) {
        LimitChecker checker(limits);
        for (int i = 0; i < kPassRepeats; ++i)
            for (const FrameType type : kAllFrameTypes)
                for (int n = 1; n <= kHistoryCapacity; ++n) checker.check({type, n}, store.record(type, n));
        benchmark::DoNotOptimize(checker.recordsChecked());
    }
    state.SetItemsProcessed(state.iterations() * kPassRepeats * 5L * kHistoryCapacity);
}
BENCHMARK(BM_CheckMillion)->ArgName("out")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The command line's way: the pass read once, then checkStore over the
// store (receive-time order first).
void BM_ReadPass(benchmark::State& state) {
    if (!data().error.empty()) return state.SkipWithError(data().error.c_str());
    for (auto _ : state) {
        TelemetryStore& store = benchStore();
        store.resetCounts();
        FrameDecoder decoder(store);
        NullFrameLog log;
        FileOutcome outcome;
        readKissBytes(decoder, data().kiss, log, outcome);
        benchmark::DoNotOptimize(store.count(FrameType::General));
    }
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_ReadPass)->Unit(benchmark::kMillisecond);

void BM_CheckStore(benchmark::State& state) {
    if (!data().error.empty()) return state.SkipWithError(data().error.c_str());
    const LimitSet& limits = state.range(0) ? data().someOut : data().allGreen;
    for (auto _ : state) {
        const LimitChecker checker = checkStore(*data().full, limits);
        benchmark::DoNotOptimize(checker.transitions().size());
    }
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_CheckStore)->ArgName("out")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
