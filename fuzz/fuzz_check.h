// Shared pieces of the fuzz targets: a check that aborts (so libFuzzer keeps
// the input that broke it), the one store every run reuses, and the value
// text compared with printf's "%.15G".
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/decoder.h"
#include "core/store.h"
#include "core/value_text.h"

#define FUZZ_CHECK(cond)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)

namespace orvek_fuzz {

// The store has room for 5000 records: built once and reused. Each run
// starts like a fresh open command after start-up: counts 0 (and, with
// freshDecoder, buffer zeroed, no receive timestamp). Records left by earlier
// runs stay, as they do between open commands in the program.
inline orvek::TelemetryStore& freshStore() {
    static orvek::TelemetryStore* store = new orvek::TelemetryStore();
    store->resetCounts();
    return *store;
}

// A decoder into the store as at start-up: buffer zeroed, no receive timestamp.
inline orvek::FrameDecoder& freshDecoder(orvek::TelemetryStore& store) {
    static std::unique_ptr<orvek::FrameDecoder> decoder;
    decoder = std::make_unique<orvek::FrameDecoder>(store);
    return *decoder;
}

// Inputs whose length is 3 modulo 4 start with every history at 998
// records, so that short inputs reach the full-history path too (the size
// decides it, not the bytes, so the readers see the input unchanged).
inline int prefillFor(std::size_t size) { return (size % 4 == 3) ? orvek::kHistoryCapacity - 2 : 0; }

inline void prefill(orvek::TelemetryStore& store, int records) {
    for (const orvek::FrameType type : orvek::kAllFrameTypes)
        for (int i = 0; i < records; ++i) FUZZ_CHECK(store.append(type) != nullptr);
}

// The newest record of each type read in this run: its texts have their
// lengths, slots of other types are 0, and for one type (chosen by the input
// size, to keep runs fast) the value text of every slot agrees with "%.15G"
// (zero aside: its value text is "0" whatever its sign) and fits its buffer.
inline void checkNewestRecords(const orvek::TelemetryStore& store, int prefilled, std::size_t size) {
    const orvek::FrameType textType = orvek::kAllFrameTypes[size % orvek::kTypeCount];
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        const int count = store.count(type);
        FUZZ_CHECK(count >= prefilled && count <= orvek::kHistoryCapacity);
        if (count == prefilled) continue;
        const orvek::TelemetryRecord& rec = store.record(type, count);
        FUZZ_CHECK(rec.link.size() == 16);
        FUZZ_CHECK(rec.timestamp.size() <= static_cast<std::size_t>(orvek::kTimestampLength));
        const orvek::SlotRange range = orvek::slotRange(type);
        if (type != textType) {
            for (orvek::SlotIndex s = 0; s < orvek::kSlotCount; ++s)
                if (s < range.first || s > range.last) FUZZ_CHECK(rec.values[static_cast<std::size_t>(s)] == 0);
            continue;
        }
        for (orvek::SlotIndex s = 0; s < orvek::kSlotCount; ++s) {
            const double v = rec.values[static_cast<std::size_t>(s)];
            if (s < range.first || s > range.last) {
                FUZZ_CHECK(v == 0);
                continue;
            }
            char text[orvek::kValueTextMax + 8];
            const std::size_t n = orvek::formatValueText(v, ".", text);
            FUZZ_CHECK(n > 0 && n <= orvek::kValueTextMax);
            if (v == 0) {
                FUZZ_CHECK(n == 1 && text[0] == '0');
                continue;
            }
            char expected[64];
            const int m = std::snprintf(expected, sizeof expected, "%.15G", v);
            if (std::string_view(text, n) != std::string_view(expected, static_cast<std::size_t>(m))) {
                std::fprintf(stderr, "value text of %.17g: \"%.*s\", %%.15G gives \"%s\"\n", v, static_cast<int>(n),
                             text, expected);
                std::abort();
            }
        }
    }
}

}  // namespace orvek_fuzz
