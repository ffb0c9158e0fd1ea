/*
 * Streams a time range of the archive frame by frame and decodes each frame into its type's slot
 * values. One function hands every decoded record to a limit checker. The other writes one CSV
 * file per type that has frames in the range, through writeFileSafely, flushing about every 64 KiB
 * so a range never has to sit whole in memory. Both read through Archive::forEachFrame; a callback
 * that returns false stops the read.
 */
#include "archive/range_export.h"

#include "core/decoder.h"
#include "export/csv_export.h"

namespace orvek::archive {

bool checkRangeLimits(Archive& archive, const TimeRange& range, LimitChecker& checker, std::string& error) {
    FrameBuffer buffer;
    std::array<int, kTypeCount> numbers{};
    std::array<TelemetryRecord, kTypeCount> records;
    // Each type's record is sized for its slot range once and then reused for every frame of that
    // type; decodeValues overwrites its values.
    for (const FrameType type : kAllFrameTypes) records[typeIndex(type)].values = SlotValues(slotRange(type));
    return archive.forEachFrame(range, std::nullopt, [&](const ArchivedFrame& f) {
        // A type number outside 1..kTypeCount is skipped, but returning true keeps the read going.
        if (f.type < 1 || f.type > kTypeCount) return true;
        const FrameType type = kAllFrameTypes[static_cast<std::size_t>(f.type - 1)];
        TelemetryRecord& r = records[typeIndex(type)];
        f.loadInto(buffer);
        decodeValues(buffer, type, r.values);
        r.timestamp.assign(f.timeText);
        // The prefix increment makes the first record of each type number 1.
        checker.check({type, ++numbers[typeIndex(type)]}, r);
        return true;
    }, error);
}

std::vector<ExportResult> writeRangeCsvFiles(Archive& archive, const TimeRange& range,
                                             const std::array<std::int64_t, kTypeCount + 1>& counts,
                                             const std::string& stem, const std::string& separator,
                                             const std::vector<std::string>& keep,
                                             const std::function<void(const ExportResult&)>& onFile) {
    std::vector<ExportResult> results;
    const auto names = catalogueNames();
    FrameBuffer buffer;
    std::string error;
    for (const FrameType type : kAllFrameTypes) {
        // counts is indexed by type number, so a type with no frames gets neither a file nor a
        // result.
        if (counts[static_cast<std::size_t>(typeNumber(type))] == 0) continue;
        SlotValues values(slotRange(type));
        std::string text;
        // text is cleared first so that whatever is written always opens with the header.
        const auto produce = [&](const PartWriter& write) {
            text.clear();
            appendCsvHeader(type, names, text);
            bool written = true;
            const bool read = archive.forEachFrame(range, type, [&](const ArchivedFrame& f) {
                f.loadInto(buffer);
                decodeValues(buffer, type, values);
                appendCsvLine(type, f.timeText, values, separator, text);
                // Once 64 KiB has gathered it is written; a failed write turns into a false return
                // and ends the archive read.
                if (text.size() >= (std::size_t{64} << 10)) {
                    written = write(text);
                    text.clear();
                }
                return written;
            }, error);
            // The last partial chunk (just the header when the range has no frames of the type) is
            // written only if reading and writing both succeeded.
            return read && written && write(text);
        };
        // error is shared across types, so it is cleared per file; a read failure overrides a
        // result that writeFileSafely reported as ok.
        error.clear();
        ExportResult r = writeFileSafely(stem + csvSuffix(type), produce, keep);
        if (!error.empty()) {
            r.ok = false;
            r.error = error;
        }
        if (onFile) onFile(r);
        results.push_back(std::move(r));
    }
    return results;
}

}  // namespace orvek::archive
