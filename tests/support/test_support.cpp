/*
 * Copies a Frame into a decoder's buffer, and builds the expected CSV text of one frame type from
 * a store's records.
 */
#include "test_support.h"

#include "export/csv_export.h"

namespace orvek::test {

void loadFrame(FrameDecoder& decoder, const Frame& frame) {
    FrameBuffer& buffer = decoder.buffer();
    buffer.bytes[0] = 0;
    // Frame index i goes to buffer index i, so index 0 keeps the command byte set above.
    for (int i = 1; i <= frame.length(); ++i) buffer.bytes[static_cast<std::size_t>(i)] = frame.at(i);
    buffer.count = static_cast<std::int16_t>(frame.length());
}

std::string csvText(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                    std::string_view separator) {
    std::string text;
    appendCsvHeader(type, names, text);
    // Record numbers run from 1 to count, in store order.
    for (int n = 1; n <= store.count(type); ++n) {
        const TelemetryRecord& rec = store.record(type, n);
        appendCsvLine(type, rec.timestamp, rec.values, separator, text);
    }
    return text;
}

}  // namespace orvek::test
