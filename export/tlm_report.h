// The TLM report: the records on screen as a plain-text list of name, value
// text and unit for every slot of each type that has records.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/store.h"
#include "export/export_file.h"

namespace orvek {

inline constexpr std::string_view kReportTitle = "ORVEK Telemetry Decoder   by the ORVEK ground segment team";

// Per slot: the name, value text and unit as the window shows them.
struct SlotTexts {
    std::array<std::string, kSlotCount> names;
    std::array<std::string, kSlotCount> values;
    std::array<std::string, kSlotCount> units;
};

// The text padded on the right with spaces to width; never cut.
std::string padToWidth(std::string_view text, int width);

// The report's whole text, CR LF line ends.
std::string buildTlmReport(const std::array<int, kTypeCount>& counts, const SlotTexts& texts);

// Writes the report next to the input file (its path cut as exportPath does,
// ".tlm"); it never replaces the input file or one of filesRead.
ExportResult writeTlmReport(const std::string& inputPath, const std::array<int, kTypeCount>& counts,
                            const SlotTexts& texts, std::vector<std::string> filesRead = {});

// The catalogue texts and the value texts of record n of each slot's type, as
// the value boxes show them for browse position n.
SlotTexts recordViewTexts(const TelemetryStore& store, int n, std::string_view separator);

std::array<int, kTypeCount> storeCounts(const TelemetryStore& store);

}  // namespace orvek
