// Output paths of the exports and the safe way of writing them: a temporary
// file in the same folder, renamed over the old file only when complete.
#pragma once

#include <string>
#include <string_view>

namespace orvek {

struct ExportResult {
    std::string path;
    bool ok = false;
    std::string error;  // why the file could not be written

    // "<path> has been written" or "<path> could not be written: <why>".
    std::string statusText() const;
};

inline constexpr std::string_view kNoInputFile = "no input file";

// The input path cut at the first "." of its file name (the text after the
// last "/" or "\"), followed by suffix; a name without "." gets the suffix appended.
std::string exportPath(std::string_view inputPath, std::string_view suffix);

// Writes contents to path through a temporary file in the same folder; an
// existing file is replaced only when the new one is complete.
ExportResult writeFileSafely(const std::string& path, std::string_view contents);

}  // namespace orvek
