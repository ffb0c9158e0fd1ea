// Engine benchmarks over the generated 5000-frame pass (1000 frames of each
// type): decoding per frame type, both readers, the CSV writer and the value
// text. Run: build/bench/orvek_bench (add --benchmark_filter=REGEX to pick).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/decoder.h"
#include "core/store.h"
#include "core/value_text.h"
#include "export/csv_export.h"
#include "input/file_outcome.h"
#include "input/frame_log.h"
#include "input/kiss_reader.h"
#include "input/text_dump_reader.h"

namespace {

using namespace orvek;

struct BenchData {
    std::string kiss;                             // the KISS file's bytes
    std::string text;                             // the text dump's characters
    std::array<std::vector<std::uint8_t>, 5> frame;  // one data frame per type, command byte first
    std::unique_ptr<TelemetryStore> full;         // the whole pass decoded
    std::vector<double> values;                   // every value of every record, in CSV order
    std::string error;
};

// The data frames of a KISS byte string, unescaped, command byte first.
std::vector<std::vector<std::uint8_t>> kissFrames(const std::string& bytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> piece;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0xC0) {
            if (!piece.empty() && piece[0] != 9) frames.push_back(piece);
            piece.clear();
        } else if (b == 0xDB && i + 1 < bytes.size()) {
            const auto next = static_cast<std::uint8_t>(bytes[++i]);
            piece.push_back(next == 0xDC ? 0xC0 : 0xDB);
        } else {
            piece.push_back(b);
        }
    }
    return frames;
}

const BenchData& data() {
    static const BenchData d = [] {
        BenchData d;
        if (!readWholeFile(ORVEK_BENCH_KISS, d.kiss, d.error) || !readWholeFile(ORVEK_BENCH_TEXT, d.text, d.error)) {
            d.error = "benchmark pass not readable (" + d.error + "): build the orvek_bench_data target";
            return d;
        }
        for (auto& f : kissFrames(d.kiss)) {
            const std::optional<FrameType> type = f.size() > 18 ? typeOfTypeByte(f[18]) : std::nullopt;
            if (type && d.frame[typeIndex(*type)].empty()) d.frame[typeIndex(*type)] = f;
        }
        d.full = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*d.full);
        NullFrameLog log;
        FileOutcome outcome;
        readKissBytes(decoder, d.kiss, log, outcome);
        for (const FrameType type : kAllFrameTypes) {
            if (d.full->count(type) != kHistoryCapacity || d.frame[typeIndex(type)].empty()) {
                d.error = "benchmark pass does not hold 1000 frames of type " + std::to_string(typeNumber(type));
                return d;
            }
            const SlotRange r = slotRange(type);
            for (int n = 1; n <= kHistoryCapacity; ++n)
                for (SlotIndex s = r.first; s <= r.last; ++s)
                    d.values.push_back(d.full->record(type, n).values[static_cast<std::size_t>(s)]);
        }
        return d;
    }();
    return d;
}

// The frame type a benchmark's argument (1 to 5) numbers.
FrameType benchType(const benchmark::State& state) { return frameTypeFromNumber(static_cast<int>(state.range(0))).value(); }

bool ready(benchmark::State& state) {
    if (!data().error.empty()) {
        state.SkipWithError(data().error.c_str());
        return false;
    }
    return true;
}

void BM_DecodeFrame(benchmark::State& state) {
    if (!ready(state)) return;
    const FrameType type = benchType(state);
    const auto& frame = data().frame[typeIndex(type)];
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    std::copy(frame.begin(), frame.end(), decoder.buffer().bytes.begin());
    decoder.buffer().count = static_cast<std::int16_t>(frame.size() - 1);
    decoder.setReceiveTime("2026-11-28 14:05:00");
    for (auto _ : state) {
        if (store->count(type) == kHistoryCapacity) store->resetCounts();
        benchmark::DoNotOptimize(decoder.decodeBuffer().result);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(typeHeading(type)));
}
BENCHMARK(BM_DecodeFrame)->DenseRange(1, 5)->ArgName("type");

void BM_KissReader(benchmark::State& state) {
    if (!ready(state)) return;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    NullFrameLog log;
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        readKissBytes(decoder, data().kiss, log, outcome);
        benchmark::DoNotOptimize(outcome.dataFrames);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data().kiss.size()));
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_KissReader)->Unit(benchmark::kMillisecond);

// A day's worth of frames as orvek-decode reads a large archive: the pass 20
// times over (100000 data frames and as many receive-time frames, 15.5 MB),
// handed in 64 KiB pieces as a file is read. The histories are full after the
// first pass: the other 95000 frames are unescaped, checked and counted as
// not stored.
void BM_KissReaderDay(benchmark::State& state) {
    if (!ready(state)) return;
    std::string day;
    for (int i = 0; i < 20; ++i) day += data().kiss;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder frames(*store);
    NullFrameLog log;
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        KissStreamDecoder decoder(frames, log, outcome);
        for (std::size_t at = 0; at < day.size(); at += kPiece) decoder.feed(std::string_view(day).substr(at, kPiece));
        decoder.finish();
        if (outcome.notStoredTotal() != 95 * kHistoryCapacity) {
            state.SkipWithError("the day's frames were not all read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day.size()));
    state.SetItemsProcessed(state.iterations() * 100 * kHistoryCapacity);
}
BENCHMARK(BM_KissReaderDay)->Unit(benchmark::kMillisecond);

// The same 100000 frames with the histories rolling as in a live session:
// each frame of a full history takes the place of the oldest record, so
// every frame is decoded and stored (the decoding work of a live session,
// without its socket and capture file).
void BM_KissReaderDayRolling(benchmark::State& state) {
    if (!ready(state)) return;
    std::string day;
    for (int i = 0; i < 20; ++i) day += data().kiss;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder frames(*store);
    NullFrameLog log;
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        KissStreamDecoder decoder(frames, log, outcome);
        decoder.onFrame = [&store](std::string_view, const FrameBuffer& frame) {
            if (frame.bytes[0] == 9) return;
            if (const auto type = typeOfTypeByte(frame.bytes[kTypeByteIndex])) store->dropOldest(*type);
        };
        for (std::size_t at = 0; at < day.size(); at += kPiece) decoder.feed(std::string_view(day).substr(at, kPiece));
        decoder.finish();
        if (outcome.notStoredTotal() != 0 || outcome.dataFrames != 100 * kHistoryCapacity) {
            state.SkipWithError("the day's frames were not all stored");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(day.size()));
    state.SetItemsProcessed(state.iterations() * 100 * kHistoryCapacity);
}
BENCHMARK(BM_KissReaderDayRolling)->Unit(benchmark::kMillisecond);

// The same with the frame log kept, as the window keeps it: its most recent
// lines, taken as one text when the file is read.
// The frame log kept in the window's ring, of the given number of lines:
// 20000 keeps every line of the pass; 250 keeps the share the window keeps
// of a day's file (its last 5000 lines of 100000).
void BM_KissReaderWithLog(benchmark::State& state) {
    if (!ready(state)) return;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    RecentFrameLog log(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        readKissBytes(decoder, data().kiss, log, outcome);
        std::string text;
        for (const FrameLogLine& line : log.takeKept()) {
            line.appendTo(text);
            text += '\n';
        }
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data().kiss.size()));
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_KissReaderWithLog)->ArgName("ring")->Arg(20000)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_TextDumpReader(benchmark::State& state) {
    if (!ready(state)) return;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    NullFrameLog log;
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        readTextDumpText(decoder, data().text, log, outcome);
        benchmark::DoNotOptimize(outcome.dataFrames);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data().text.size()));
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_TextDumpReader)->Unit(benchmark::kMillisecond);

// Builds a type's CSV text as "Write CSV File" does, part after part in
// one reused buffer; the parts are only counted. The text's length.
std::size_t buildCsv(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                     std::string& buffer) {
    std::size_t bytes = 0;
    writeCsvText(store, type, names, ".", buffer, [&](std::string_view part) {
        benchmark::DoNotOptimize(part.data());
        bytes += part.size();
        return true;
    });
    return bytes;
}

// One type's CSV text over its 1000 records; items are records.
void BM_BuildCsv(benchmark::State& state) {
    if (!ready(state)) return;
    const FrameType type = benchType(state);
    const auto names = catalogueNames();
    std::string buffer;
    std::size_t bytes = 0;
    for (auto _ : state) bytes = buildCsv(*data().full, type, names, buffer);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * kHistoryCapacity);
    state.SetLabel(std::string(typeHeading(type)));
}
BENCHMARK(BM_BuildCsv)->DenseRange(1, 5)->ArgName("type")->Unit(benchmark::kMicrosecond);

// All five CSV texts, as "Write CSV File" builds them; items are records.
void BM_BuildCsvAllTypes(benchmark::State& state) {
    if (!ready(state)) return;
    const auto names = catalogueNames();
    std::string buffer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const FrameType type : kAllFrameTypes) bytes += buildCsv(*data().full, type, names, buffer);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_BuildCsvAllTypes)->Unit(benchmark::kMillisecond);

// The value texts of every value of the pass (integers, scaled values and
// widened floats as they come); items are values.
void BM_FormatValueText(benchmark::State& state) {
    if (!ready(state)) return;
    const std::string separator = state.range(0) ? "," : ".";
    const auto& values = data().values;
    char buf[kValueTextMax];
    for (auto _ : state) {
        std::size_t total = 0;
        for (double v : values) {
            total += formatValueText(v, separator, buf);
            benchmark::DoNotOptimize(buf);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
    state.SetLabel(separator == "," ? "comma separator" : "point separator");
}
BENCHMARK(BM_FormatValueText)->Arg(0)->Arg(1)->ArgName("comma")->Unit(benchmark::kMillisecond);

// What orvek-decode --csv does between reading the file and writing the
// files: decode the 5000 frames and build the five CSV texts.
void BM_DecodeAndBuildCsv(benchmark::State& state) {
    if (!ready(state)) return;
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    const auto names = catalogueNames();
    NullFrameLog log;
    std::string buffer;
    for (auto _ : state) {
        store->resetCounts();
        FileOutcome outcome;
        readKissBytes(decoder, data().kiss, log, outcome);
        std::size_t bytes = 0;
        for (const FrameType type : kAllFrameTypes) bytes += buildCsv(*store, type, names, buffer);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data().kiss.size()));
    state.SetItemsProcessed(state.iterations() * 5 * kHistoryCapacity);
}
BENCHMARK(BM_DecodeAndBuildCsv)->Unit(benchmark::kMillisecond);

}  // namespace
