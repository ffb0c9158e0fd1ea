#include "export/csv_export.h"

#include "core/catalogue.h"
#include "core/value_text.h"

namespace orvek {

std::array<std::string, kSlotCount> catalogueNames() {
    std::array<std::string, kSlotCount> names;
    for (SlotIndex s = 0; s < kSlotCount; ++s) names[static_cast<std::size_t>(s)] = slotName(s);
    return names;
}

std::string csvSuffix(FrameType type) { return "_type" + std::to_string(typeNumber(type)) + ".csv"; }

void appendCsvHeader(FrameType type, const std::array<std::string, kSlotCount>& names, std::string& out) {
    const SlotRange r = slotRange(type);
    out.append("time;");
    for (SlotIndex s = r.first; s <= r.last; ++s) out.append(names[static_cast<std::size_t>(s)]).push_back(';');
    out.append("\r\n");
}

void appendCsvLine(FrameType type, std::string_view timestamp, const SlotValues& values, std::string_view separator,
                   std::string& out) {
    const SlotRange r = slotRange(type);
    out.append(timestamp);
    // The line is written in a buffer of the longest line's values, then
    // appended: the text's memory is touched only as far as it is written.
    // A line is at most columns * (value text + ";") + CR LF after its time.
    std::array<char, 8 + kMaxSlotsPerType * (kValueTextMax + 1) + 2> line;
    char* const first = line.data();
    char* p = first;
    *p++ = ';';
    for (SlotIndex s = r.first; s <= r.last; ++s) {
        p += formatValueText(values[static_cast<std::size_t>(s)], separator, p);
        *p++ = ';';
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(first, static_cast<std::size_t>(p - first));
}

namespace {

// Builds the CSV text of a type in out (appended), handing what it holds to
// flush and clearing it whenever it holds `limit` bytes or more; what remains
// at the end stays in out. False when flush returned false (it then stops).
bool buildCsvParts(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                   std::string_view separator, std::string& out, std::size_t limit, const PartWriter& flush) {
    const int count = store.count(type);
    appendCsvHeader(type, names, out);
    for (int n = 1; n <= count; ++n) {
        const TelemetryRecord& rec = store.record(type, n);
        appendCsvLine(type, rec.timestamp, rec.values, separator, out);
        if (out.size() >= limit) {
            if (!flush(out)) return false;
            out.clear();
        }
    }
    return true;
}

// The files are written through a buffer of this size: building a whole
// file's text first would touch a fresh page of memory for every 4 KiB of
// it, which costs more on some machines than building the text.
constexpr std::size_t kCsvPart = std::size_t{64} << 10;

}  // namespace

bool writeCsvText(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                  std::string_view separator, std::string& buffer, const PartWriter& write) {
    buffer.clear();
    return buildCsvParts(store, type, names, separator, buffer, kCsvPart, write) && write(buffer);
}

std::vector<ExportResult> writeCsvFiles(const std::string& inputPath, const TelemetryStore& store,
                                        const std::array<std::string, kSlotCount>& names, std::string_view separator,
                                        const std::function<void(const ExportResult&)>& onFile,
                                        std::vector<std::string> filesRead) {
    std::vector<ExportResult> results;
    if (inputPath.empty()) return results;  // no input file: nothing to name the files after
    filesRead.push_back(inputPath);
    // One buffer for all files, with room for a part and the longest line
    // (or a header) after it: it is never moved.
    std::string text;
    text.reserve(kCsvPart + 8192);
    for (const FrameType type : kAllFrameTypes) {
        if (store.count(type) <= 0) continue;
        const auto produce = [&](const PartWriter& write) {
            return writeCsvText(store, type, names, separator, text, write);
        };
        results.push_back(writeFileSafely(exportPath(inputPath, csvSuffix(type)), produce, filesRead));
        if (onFile) onFile(results.back());
    }
    return results;
}

}  // namespace orvek
