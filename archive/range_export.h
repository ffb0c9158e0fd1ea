// Every record of a time range of the archive written as the CSV files a
// file read writes (STEM_type1.csv ... STEM_type5.csv, one for each type
// with records in the range), streamed from the archive: no history limit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "core/limits.h"
#include "export/export_file.h"

namespace orvek::archive {

// counts: the range's frames per type number (Archive::countFrames). Each
// file's result is told to onFile. keep: paths never written over (the
// archive, the files read). The results of the files written or tried.
std::vector<ExportResult> writeRangeCsvFiles(Archive& archive, const TimeRange& range,
                                             const std::array<std::int64_t, kTypeCount + 1>& counts,
                                             const std::string& stem, const std::string& separator,
                                             const std::vector<std::string>& keep,
                                             const std::function<void(const ExportResult&)>& onFile = {});

// Every record of the range handed to the checker, in the order a range is
// read (receive-time order), each numbered within the range and its type
// (1, 2, ... past the 1000 a history holds). False with error set when the
// archive could not be read.
bool checkRangeLimits(Archive& archive, const TimeRange& range, LimitChecker& checker, std::string& error);

}  // namespace orvek::archive
