// orvek-decode-listen: orvek-decode with the live session and forwarding
// built in, which need Qt. orvek-decode hands its whole command line over to
// it for --listen and --forward; it reads the command line the same way and
// answers everything else as orvek-decode would.
#include <algorithm>
#include <optional>

#include "cli/command_line.h"
#include "cli/decode_run.h"
#include "cli/forward_run.h"
#include "cli/listen.h"
#include "input/open_command.h"

namespace {

using namespace orvek::cli;

// A live session: an open command whose one input is the server. False for
// a usage error the session said already.
bool runLiveSession(int argc, char** argv, CommandLine& command, DecodeRead& read) {
    read.stdoutLog.flushEachLine = true;
    ListenRequest& request = command.listen;
    if (!request.capture.empty()) request.capture = orvek::absoluteInputPath(request.capture);
    // The session's frames are archived as they come, a piece every two
    // seconds, each from the server that delivered it (the session names
    // it in the store's input path while the frame is decoded).
    if (read.state->decoder.sinks().contains(read.archiveImport.sink())) {
        ArchiveImport& archiveImport = read.archiveImport;
        request.everyTwoSeconds = [&archiveImport] { archiveImport.commit(errorLine); };
    }
    read.store->resetCounts();
    orvek::FileOutcome outcome;
    const int status = listen(argc, argv, request, *read.state, read.log(), outcome, errorLine);
    if (status == 2) return false;
    // An archive that could not be opened has made the status 1 already.
    read.status = std::max(read.status, status);
    read.result.files.push_back(outcome);
    read.result.summaryLines = orvek::summaryLines(*read.store);
    return true;
}

// A live session or a read of files, every frame forwarded when asked.
int readForwarding(int argc, char** argv, CommandLine& command, const ReadSetup& setup) {
    DecodeRead read;
    startRead(command, read);
    // Every frame the decoder is handed goes to the forwarding queue as well
    // (a file's only with --forward-files, checked with the command line).
    CliForwarding forwarding;
    if (command.forward.enabled()) {
        std::string why;
        const int started = forwarding.start(argc, argv, command.forward, why, errorLine);
        if (started == 2) return usageError(why);
        if (started != 0) return started;
        read.state->decoder.sinks().add(forwarding.sink());
    }
    if (command.listening) {
        if (!runLiveSession(argc, argv, command, read)) {
            helpHint();
            return 2;
        }
    } else {
        read.result = orvek::runOpenCommand(*read.state, command.kind, command.files, read.log());
    }
    if (command.forward.enabled()) {
        read.state->decoder.sinks().remove(forwarding.sink());
        // A session's end waits a little for the frames of its last moments;
        // a read of files sends all of them (or until a try fails).
        if (forwarding.finish(command.listening ? 10000 : 0, errorLine) != 0) read.status = 1;
    }
    return finishRead(command, setup, read);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine command = parseCommandLine(argc, argv);
    if (const std::optional<int> status = answerWithoutReading(command)) return *status;
    ReadSetup setup;
    if (!prepareRead(command, setup)) return 2;
    if (command.readingArchive()) return readArchive(command, setup);
    return readForwarding(argc, argv, command, setup);
}
