// The CSV export: one semicolon-separated file per frame type with records,
// a header of slot names and one line per record, oldest first.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/store.h"
#include "export/export_file.h"

namespace orvek {

// The slot names of the catalogue (empty for slot 85).
std::array<std::string, kSlotCount> catalogueNames();

// "_type1.csv" ... "_type5.csv".
std::string csvSuffix(FrameType type);

// The header line of a type's file, appended to out.
void appendCsvHeader(FrameType type, const std::array<std::string, kSlotCount>& names, std::string& out);
// One record's line, appended to out.
void appendCsvLine(FrameType type, std::string_view timestamp, const SlotValues& values, std::string_view separator,
                   std::string& out);

// The text of one type's file (CR LF line ends), handed to write in parts
// of about 64 KiB built in buffer (cleared first; its memory is reused), the
// last part possibly empty. False as soon as write returns false.
bool writeCsvText(const TelemetryStore& store, FrameType type, const std::array<std::string, kSlotCount>& names,
                  std::string_view separator, std::string& buffer, const PartWriter& write);

// Writes the file of each type that has records, in type order, and reports
// each file to onFile as it is done. A file that fails does not stop the others.
// No file replaces the input file or one of filesRead.
std::vector<ExportResult> writeCsvFiles(const std::string& inputPath, const TelemetryStore& store,
                                        const std::array<std::string, kSlotCount>& names, std::string_view separator,
                                        const std::function<void(const ExportResult&)>& onFile = {},
                                        std::vector<std::string> filesRead = {});

}  // namespace orvek
