// libFuzzer target: arbitrary bytes as a SatNOGS DB export (CSV) and as an
// API file (JSON), through the readers and the decoder. Whatever the input,
// the records of each type come oldest first with well-formed receive times,
// and the outcome's counts agree with the store.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/input_detection.h"
#include "input/satnogs_reader.h"

namespace {

bool wellFormedTime(std::string_view t) {
    if (t.size() != 19) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '9';
        if (want == '9' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != want) return false;
    }
    return true;
}

void checkRun(const orvek::TelemetryStore& store, const orvek::FileOutcome& outcome) {
    FUZZ_CHECK(outcome.skipNotes.size() <= static_cast<std::size_t>(outcome.skippedEntries));
    FUZZ_CHECK(outcome.skipNotes.size() <= 20);
    FUZZ_CHECK(outcome.duplicatesDropped >= 0);
    int stored = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        const int n = store.count(type);
        FUZZ_CHECK(n >= 0 && n <= orvek::kHistoryCapacity);
        stored += n;
        for (int r = 1; r <= n; ++r) {
            const auto& t = store.record(type, r).timestamp;
            FUZZ_CHECK(wellFormedTime(t));
            if (r > 1) FUZZ_CHECK(store.record(type, r - 1).timestamp <= t);
        }
    }
    FUZZ_CHECK(stored + outcome.notStoredTotal() <= outcome.dataFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvek::NullFrameLog log;
    {
        orvek::TelemetryStore& store = orvek_fuzz::freshStore();
        orvek::FrameDecoder& decoder = orvek_fuzz::freshDecoder(store);
        orvek::FileOutcome outcome;
        orvek::readSatnogsCsvText(decoder, text, log, outcome);
        checkRun(store, outcome);
    }
    {
        orvek::TelemetryStore& store = orvek_fuzz::freshStore();
        orvek::FrameDecoder& decoder = orvek_fuzz::freshDecoder(store);
        orvek::FileOutcome outcome;
        orvek::readSatnogsJsonText(decoder, text, log, outcome);
        checkRun(store, outcome);
    }
    (void)orvek::detectKindOfContent(text);
    return 0;
}
