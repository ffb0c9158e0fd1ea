// orvek-decode --listen: a live session with a KISS TCP server, run in a Qt
// event loop until SIGINT, SIGTERM, a number of frames or a number of seconds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/store.h"
#include "input/open_command.h"
#include "input/file_outcome.h"
#include "input/frame_log.h"

namespace orvek::cli {

// How often a live session's archive writes what it gathered, in seconds.
inline constexpr int kArchiveCommitSeconds = 2;

struct ListenRequest {
    // HOST:PORT of each server; with several, their frames are decoded
    // together and the same frame from two of them counts once.
    std::vector<std::string> servers;
    std::string capture;  // the capture file; empty for a new one in the default folder
    long frames = 0;      // end after this many data frames; 0 for no limit
    double seconds = 0;   // end after this many seconds; 0 for no limit
    // Called every kArchiveCommitSeconds while the session runs (the archive
    // writes what it gathered); none: nothing to call.
    std::function<void()> everyTwoSeconds;
};

// Runs the session through the state's decoder into its store; what happens to the connections and the
// capture file is said through message, and with several servers each one's
// counts at the end. Sets the state's inputPath to the capture
// file (empty when there is none) and outcome to what was decoded. Returns 0 when every frame was stored and
// captured, 1 when something was lost, not captured or a server was never
// connected, 2 for a HOST:PORT that is not one or one given twice.
int listen(int argc, char** argv, const ListenRequest& request, OpenState& state, FrameLog& log,
           FileOutcome& outcome, const std::function<void(const std::string&)>& message);

// Replaces this process with the live session program orvek-decode-listen,
// given the same arguments: the one beside this program (a build folder),
// else the one in ../libexec/orvek-telemetry-decoder/ from it (an installed
// package). Returns only when it cannot be started: the reason is said
// through message and the result is 1.
int runListenProgram(char** argv, const std::function<void(const std::string&)>& message);

}  // namespace orvek::cli
