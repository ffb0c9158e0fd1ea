/*
 * Assembles the TLM report from per-slot texts and per-type record counts, and writes it beside
 * the input file through writeFileSafely. recordViewTexts and storeCounts take those two inputs
 * from a TelemetryStore, so the usual order is to gather them first and then call buildTlmReport
 * or writeTlmReport.
 */
#include "export/tlm_report.h"

#include "core/catalogue.h"
#include "core/value_text.h"

namespace orvek {

std::string padToWidth(std::string_view text, int width) {
    std::string s(text);
    // Only shorter texts get spaces, so a text of width or more comes back whole, and so does any
    // text when width is negative; "Battery" at width 22 gains 15 spaces.
    if (static_cast<int>(s.size()) < width) s.append(static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string buildTlmReport(const std::array<int, kTypeCount>& counts, const SlotTexts& texts) {
    std::string out;
    out.append(kReportTitle).append("\r\n");
    // The rule under the title is a fixed 51 '=' characters.
    out.append(51, '=').append("\r\n");
    out.append("\r\n");
    for (const FrameType type : kAllFrameTypes) {
        // A type with a count of 0 or less gets no section, so a report with no records at all is
        // just the title block.
        if (counts[typeIndex(type)] <= 0) continue;
        const std::string_view heading = typeHeading(type);
        out.append(heading).append("\r\n");
        // The dashes match the heading's length in bytes.
        out.append(heading.size(), '-').append("\r\n");
        const SlotRange r = slotRange(type);
        for (SlotIndex s = r.first; s <= r.last; ++s) {
            const auto i = static_cast<std::size_t>(s);
            // Names are padded to 22 so the ": " columns line up; a longer name pushes its own
            // line out. An empty unit still leaves a trailing space.
            out.append(padToWidth(texts.names[i], 22)).append(": ").append(texts.values[i]);
            out.append(" ").append(texts.units[i]).append("\r\n");
        }
        out.append("\r\n");
    }
    return out;
}

ExportResult writeTlmReport(const std::string& inputPath, const std::array<int, kTypeCount>& counts,
                            const SlotTexts& texts, std::vector<std::string> filesRead) {
    if (inputPath.empty()) return ExportResult{"", false, std::string(kNoInputFile)};
    filesRead.push_back(inputPath);
    return writeFileSafely(exportPath(inputPath, ".tlm"), buildTlmReport(counts, texts), filesRead);
}

SlotTexts recordViewTexts(const TelemetryStore& store, int n, std::string_view separator) {
    SlotTexts texts;
    for (SlotIndex s = 0; s < kSlotCount; ++s) {
        const auto i = static_cast<std::size_t>(s);
        texts.names[i] = slotName(s);
        texts.units[i] = slotUnit(s);
        // Slots of no frame type keep an empty value text. The others show record n of their own
        // type, so every section reads the same browse position.
        if (const auto type = typeOfSlot(s)) texts.values[i] = valueText(store.record(*type, n).values[i], separator);
    }
    return texts;
}

std::array<int, kTypeCount> storeCounts(const TelemetryStore& store) {
    std::array<int, kTypeCount> counts{};
    // Counts are placed by typeIndex, the same index buildTlmReport uses to look them up.
    for (const FrameType type : kAllFrameTypes) counts[typeIndex(type)] = store.count(type);
    return counts;
}

}  // namespace orvek
