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

}  // namespace orvek::archive
