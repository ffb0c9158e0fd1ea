// The SatNOGS DB export reader on 1 million lines against the KISS reader on
// the same frames with the same receive times. Both files are written once
// into the build's bench folder (satnogs-1m.csv, satnogs-1m.kss) from the
// frames of the 5000-frame pass, one second apart, the CSV newest first with
// CR LF line ends as the DB writes it. Both readers start from a fresh store
// and read from the file, without a frame log.
// Run: build/bench/orvek_satnogs_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/store.h"
#include "input/file_outcome.h"
#include "input/frame_log.h"
#include "input/kiss_reader.h"
#include "input/received_frames.h"
#include "input/satnogs_reader.h"

namespace {

using namespace orvek;

constexpr int kLines = 1'000'000;

struct Files {
    std::string csv = std::string(ORVEK_BENCH_DIR) + "/satnogs-1m.csv";
    std::string kiss = std::string(ORVEK_BENCH_DIR) + "/satnogs-1m.kss";
    std::string error;
};

// The data frames of a KISS byte string, unescaped, without the command byte.
std::vector<std::string> kissFrames(const std::string& bytes) {
    std::vector<std::string> frames;
    std::string piece;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0xC0) {
            if (piece.size() > 1 && piece[0] != 9) frames.push_back(piece.substr(1));
            piece.clear();
        } else if (b == 0xDB && i + 1 < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[++i]);
            piece.push_back(static_cast<char>(next == 0xDC ? 0xC0 : 0xDB));
        } else {
            piece.push_back(static_cast<char>(b));
        }
    }
    return frames;
}

std::string kissEscaped(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0xC0) out += "\xDB\xDC";
        else if (b == 0xDB) out += "\xDB\xDD";
        else out.push_back(c);
    }
    return out;
}

bool writeAll(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

const Files& files() {
    static const Files f = [] {
        Files f;
        std::error_code ec;
        if (std::filesystem::exists(f.csv, ec) && std::filesystem::exists(f.kiss, ec)) return f;
        std::string pass;
        if (!readWholeFile(ORVEK_BENCH_KISS, pass, f.error)) return f;
        const std::vector<std::string> frames = kissFrames(pass);
        if (frames.empty()) {
            f.error = "no frames in the benchmark pass";
            return f;
        }
        const std::int64_t start = parseUtcTime("2026-11-28 14:05:00")->seconds;
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string csv, kiss = "\xC0";
        for (int i = kLines - 1; i >= 0; --i) {  // newest first
            const std::string& frame = frames[static_cast<std::size_t>(i) % frames.size()];
            csv += formatUtcTime(start + i);
            csv += '|';
            for (char c : frame) {
                csv += kHex[static_cast<unsigned char>(c) >> 4];
                csv += kHex[static_cast<unsigned char>(c) & 15];
            }
            csv += "\r\n";
        }
        for (int i = 0; i < kLines; ++i) {  // oldest first, a time frame before each
            const std::string& frame = frames[static_cast<std::size_t>(i) % frames.size()];
            kiss += '\x09' + formatUtcTime(start + i) + '\xC0';
            kiss += '\x00' + kissEscaped(frame) + '\xC0';
        }
        if (!writeAll(f.csv, csv) || !writeAll(f.kiss, kiss)) f.error = "cannot write the benchmark files";
        return f;
    }();
    return f;
}

template <typename Read>
void readFile(benchmark::State& state, Read read) {
    if (!files().error.empty()) {
        state.SkipWithError(files().error.c_str());
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        NullFrameLog log;
        const FileOutcome outcome = read(*store, log);
        frames = outcome.dataFrames;
        benchmark::DoNotOptimize(store->count(FrameType::General));
    }
    if (frames != kLines) state.SkipWithError("not every frame was read");
    state.counters["frames"] = frames;
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_SatnogsCsv1M(benchmark::State& state) {
    readFile(state, [](TelemetryStore& s, FrameLog& log) {
        FrameDecoder decoder(s);
        return readSatnogsCsv(decoder, files().csv, log);
    });
}
void BM_Kiss1M(benchmark::State& state) {
    readFile(state, [](TelemetryStore& s, FrameLog& log) {
        FrameDecoder decoder(s);
        return readKissFile(decoder, files().kiss, log);
    });
}

BENCHMARK(BM_SatnogsCsv1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Kiss1M)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
