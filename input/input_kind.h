// The kinds of telemetry input and one input of an open command: what the
// open command is given and what the detection settles.
#pragma once

#include <string>

namespace orvek {

// Auto: found by content, file by file (a folder of SatNOGS demoddata files
// included).
enum class InputKind { Kiss, TextDump, SatnogsCsv, SatnogsJson, SatnogsFolder, Auto };

// One file of an open command and the reader it goes to.
struct InputFile {
    std::string path;
    InputKind kind;
};

}  // namespace orvek
