#include "export/csv_export.h"

#include <algorithm>

#include "core/catalogue.h"
#include "core/value_text.h"

namespace orvek {

std::array<std::string, kSlotCount> catalogueNames() {
    std::array<std::string, kSlotCount> names;
    for (SlotIndex s = 0; s < kSlotCount; ++s) names[static_cast<std::size_t>(s)] = slotName(s);
    return names;
}

std::string csvSuffix(FrameType type) { return "_type" + std::to_string(typeNumber(type)) + ".csv"; }

namespace {

// Room enough for most CSV texts of a type at once (a value text is rarely
// longer than 15 characters).
std::size_t csvRoom(const TelemetryStore& store, FrameType type) {
    const SlotRange r = slotRange(type);
    const std::size_t columns = static_cast<std::size_t>(r.last - r.first + 1);
    return 64 + static_cast<std::size_t>(store.count(type) + 1) * (24 + columns * 16);
}

}  // namespace

void buildCsvInto(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                  std::string_view separator, std::string& out) {
    const SlotRange r = slotRange(type);
    const int count = store.count(type);
    out.clear();
    out.reserve(csvRoom(store, type));
    out.append("time;");
    for (SlotIndex s = r.first; s <= r.last; ++s) out.append(names[static_cast<std::size_t>(s)]).push_back(';');
    out.append("\r\n");

    // Each line is written in a buffer of the longest line's values, then
    // appended: the text's memory is touched only as far as it is written.
    // A line is at most timestamp + columns * (value text + ";") + CR LF.
    std::array<char, 8 + kMaxSlotsPerType * (kValueTextMax + 1) + 2> line;
    for (int n = 1; n <= count; ++n) {
        const TelemetryRecord& rec = store.record(type, n);
        out.append(rec.timestamp);
        char* const first = line.data();
        char* p = first;
        *p++ = ';';
        for (SlotIndex s = r.first; s <= r.last; ++s) {
            p += formatValueText(rec.values[static_cast<std::size_t>(s)], separator, p);
            *p++ = ';';
        }
        *p++ = '\r';
        *p++ = '\n';
        out.append(first, static_cast<std::size_t>(p - first));
    }
}

std::string buildCsv(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                     std::string_view separator) {
    std::string out;
    buildCsvInto(store, type, names, separator, out);
    return out;
}

std::vector<ExportResult> writeCsvFiles(const std::string& inputPath, const TelemetryStore& store,
                                        const std::array<std::string, kSlotCount>& names, std::string_view separator,
                                        const std::function<void(const ExportResult&)>& onFile) {
    std::vector<ExportResult> results;
    std::string text;
    if (inputPath.empty()) return results;  // no input file: nothing to name the files after
    std::vector<std::string> filesRead = store.filesRead;
    filesRead.push_back(inputPath);
    // Room for the largest of the texts at once: the buffer is never moved.
    std::size_t room = 0;
    for (const FrameType type : kAllFrameTypes) room = std::max(room, csvRoom(store, type));
    text.reserve(room);
    for (const FrameType type : kAllFrameTypes) {
        if (store.count(type) <= 0) continue;
        buildCsvInto(store, type, names, separator, text);  // one buffer for all files
        results.push_back(writeFileSafely(exportPath(inputPath, csvSuffix(type)), text, filesRead));
        if (onFile) onFile(results.back());
    }
    return results;
}

}  // namespace orvek
