// Output paths of the exports and the safe way of writing them: a temporary
// file of its own in the same folder, renamed over the old file only when
// complete.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
// last "/" or "\"), followed by suffix; a name without "." gets the suffix
// appended. Dots that begin the name do not count: ".hidden.kss" gives
// ".hidden" and the suffix.
std::string exportPath(std::string_view inputPath, std::string_view suffix);

// Where the names of the temporary files come from; a name is tried only if
// nothing has it.
using TemporaryNameSource = std::function<std::string()>;

// ".<8 random letters and digits>.tmp": short, so that a target name of up to
// 255 bytes still has a temporary name in the folder.
std::string randomTemporaryName();

// Writes contents to path through a temporary file created for this write
// alone in the same folder (never an existing file or link); an existing file
// is replaced only when the new one is complete, and keeps its mode (and its
// owner where the system allows). Refused: a path that is one of filesRead,
// by name or as the same file under another name, and an existing file
// without write permission. Success is reported only when the file at path
// is the one written here.
ExportResult writeFileSafely(const std::string& path, std::string_view contents,
                             const std::vector<std::string>& filesRead = {},
                             const TemporaryNameSource& temporaryName = randomTemporaryName);

// Hands one part of a file's contents to be written; false once writing failed.
using PartWriter = std::function<bool(std::string_view part)>;

// The same, the contents being handed over part by part by produce, which
// returns false when a part could not be written (it then stops). A large
// text can so be written through one small reused buffer.
ExportResult writeFileSafely(const std::string& path, const std::function<bool(const PartWriter&)>& produce,
                             const std::vector<std::string>& filesRead = {},
                             const TemporaryNameSource& temporaryName = randomTemporaryName);

}  // namespace orvek
