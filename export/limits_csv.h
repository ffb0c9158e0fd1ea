// The transitions of a limits check as a CSV file beside the type files:
// semicolon-separated like them, one line per change of state, in the
// order the changes happened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/limits.h"
#include "export/export_file.h"

namespace orvek {

// "_limits.csv".
inline constexpr std::string_view kLimitsCsvSuffix = "_limits.csv";

// The whole text, CR LF line ends: a heading line, then per transition its
// receive time, frame type number, record number, parameter (as a limits
// file names it), unit, old and new state, value, and the limit crossed
// with its value (both empty when none was).
std::string buildLimitsCsv(const std::vector<LimitTransition>& transitions, std::string_view separator);

// Writes that text next to the input file (its path cut as exportPath does);
// never replaces the input file or one of filesRead.
ExportResult writeLimitsCsv(const std::string& inputPath, const std::vector<LimitTransition>& transitions,
                            std::string_view separator, std::vector<std::string> filesRead = {});

}  // namespace orvek
