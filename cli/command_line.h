// The command line of orvek-decode and orvek-decode-listen read into what
// was asked, without running anything: both programs read it the same way,
// and the rules for what goes together can be tested on their own.
#pragma once

#include <string>
#include <vector>

#include "cli/archive_command.h"
#include "cli/forward_option.h"
#include "cli/limits_option.h"
#include "cli/listen.h"
#include "input/input_detection.h"

namespace orvek::cli {

struct CommandLine {
    enum class Action {
        Read,            // read files, an archive range or a live session
        Help,            // --help: the usage text on standard output
        Version,         // --version
        LimitsTemplate,  // --limits-template
        UsageError,      // usageError says why; nothing is read
    };
    Action action = Action::Read;
    std::string usageError;  // the reason, without the program's name

    InputKind kind = InputKind::Auto;
    bool log = false, csv = false, tlm = false;
    int record = 1;
    std::vector<std::string> files;  // as given, "-" for standard input
    bool listening = false;          // at least one --listen
    ListenRequest listen;
    ArchiveRequest archive;
    LimitsRequest limits;
    ForwardRequest forward;

    // An archive's range is read back: --archive with no FILE and no --listen.
    bool readingArchive() const { return !archive.path.empty() && files.empty() && !listening; }
};

// Reads argv[1..argc-1]. The first problem met is the one given, in the
// order the arguments come and then the order of the rules for options
// that go together; --help and --version answer at once where they stand.
CommandLine parseCommandLine(int argc, char** argv);

// The text --help prints.
const char* usageText();

}  // namespace orvek::cli
