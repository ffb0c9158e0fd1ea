// orvek-decode: the decoder for scripts and pipelines. Reads KISS files,
// gr-satellites text dumps and SatNOGS frames (found by content unless
// --format says otherwise) as one open command, prints the frame log and the
// summary lines, and writes the CSV files and the TLM report on request.
#include <optional>

#include "cli/command_line.h"
#include "cli/decode_run.h"
#include "cli/listen.h"

int main(int argc, char** argv) {
    using namespace orvek::cli;
    CommandLine command = parseCommandLine(argc, argv);
    if (const std::optional<int> status = answerWithoutReading(command)) return *status;
    // A live session needs Qt's event loop and network classes. They live in
    // a program of their own, so that decoding files loads neither: that
    // would cost more than decoding a whole pass.
    // Forwarding sends through Qt's network classes as well.
    if (command.listening || command.forward.enabled()) return runListenProgram(argv, errorLine);

    ReadSetup setup;
    if (!prepareRead(command, setup)) return 2;
    if (command.readingArchive()) return readArchive(command, setup);
    return readFiles(command, setup);
}
