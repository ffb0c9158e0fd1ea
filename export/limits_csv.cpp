/*
 * Builds the limits CSV text in one string and writes it beside the input file through
 * writeFileSafely. The input path is added to filesRead first, so the export can never replace the
 * file it came from.
 */
#include "export/limits_csv.h"

#include "core/catalogue.h"
#include "core/value_text.h"

namespace orvek {

std::string buildLimitsCsv(const std::vector<LimitTransition>& transitions, std::string_view separator) {
    // The heading ends in ';' before CR LF, and so does every data line, so each line has ten
    // fields and then an empty one.
    std::string out = "time;type;record;parameter;unit;from;to;value;limit;limit_value;\r\n";
    for (const LimitTransition& t : transitions) {
        out.append(t.time.view()).push_back(';');
        out += std::to_string(typeNumber(t.place.type)) + ";";
        out += std::to_string(t.place.n) + ";";
        out += parameterAddress(t.slot) + ";";
        out += std::string(slotUnit(t.slot)) + ";";
        out += std::string(limitStateName(t.from)) + ";";
        out += std::string(limitStateName(t.to)) + ";";
        out += valueText(t.value, separator) + ";";
        out += std::string(t.limit.name) + ";";
        // With no limit crossed, both limit fields stay empty and the line ends in ";;" before CR
        // LF.
        if (!t.limit.name.empty()) out += valueText(t.limit.value, separator);
        out += ";\r\n";
    }
    return out;
}

ExportResult writeLimitsCsv(const std::string& inputPath, const std::vector<LimitTransition>& transitions,
                            std::string_view separator, std::vector<std::string> filesRead) {
    // An empty input path gives no target path to derive, so nothing is written and the result
    // carries only the error text.
    if (inputPath.empty()) return {{}, false, std::string(kNoInputFile)};
    filesRead.push_back(inputPath);
    return writeFileSafely(exportPath(inputPath, kLimitsCsvSuffix), buildLimitsCsv(transitions, separator), filesRead);
}

}  // namespace orvek
