// Running what the command line of orvek-decode asked for, shared by
// orvek-decode and its live session program orvek-decode-listen: the
// messages and standard output both write the same way, the answers that
// need no reading, an archive range read back, and a read of frames from
// its start to the summary lines and the exports.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "core/limits.h"
#include "core/store.h"
#include "input/frame_log.h"
#include "input/open_command.h"

namespace orvek::cli {

// Every message line goes through here: what it quotes from a file, a path
// or an argument reaches the terminal escaped.
void errorLine(const std::string& text);

// Says why the command line is wrong and where to find the usage; 2.
int usageError(const std::string& why);

// Where to find the usage, after a usage error said elsewhere.
void helpHint();

// The exit status of --help, --version, --limits-template or a usage error
// (what they print, printed); nothing for a command line that reads.
std::optional<int> answerWithoutReading(const CommandLine& command);

// The frame log on standard output; a failure to write it is kept for the end.
class StdoutFrameLog : public FrameLog {
public:
    void appendLine(std::string_view line) override;
    bool flushEachLine = false;  // a live session: each line as its frame arrives
};

// What every read needs first.
struct ReadSetup {
    LimitSet limits;        // loaded when the command line checks limits
    std::string separator;  // the locale's decimal separator
};

// Loads the limits file (false when it has errors, said on stderr: nothing
// is to be read then), takes the user's locale and sends the engine's
// messages to stderr.
bool prepareRead(const CommandLine& command, ReadSetup& setup);

// --archive without FILE: the range read back. The exit status.
int readArchive(const CommandLine& command, const ReadSetup& setup);

// A read of frames into a store, from files or a live session.
struct DecodeRead {
    std::unique_ptr<TelemetryStore> store = std::make_unique<TelemetryStore>();
    std::unique_ptr<OpenState> state = std::make_unique<OpenState>(*store);
    StdoutFrameLog stdoutLog;
    NullFrameLog noLog;
    bool logLines = false;  // --log
    OpenResult result;
    int status = 0;
    ArchiveImport archiveImport;

    FrameLog& log() { return logLines ? static_cast<FrameLog&>(stdoutLog) : noLog; }
};

// Puts the files in reading order and makes the archive the frames go to a
// frame sink of the decoder (when --archive asks for it).
void startRead(CommandLine& command, DecodeRead& read);

// After the frames are read: the archive finished, the summary lines, the
// problems, the limits check and the exports. The exit status.
int finishRead(const CommandLine& command, const ReadSetup& setup, DecodeRead& read);

// orvek-decode FILE...: the files read as one open command. The exit status.
int readFiles(CommandLine& command, const ReadSetup& setup);

}  // namespace orvek::cli
