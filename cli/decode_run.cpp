#include "cli/decode_run.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/value_text.h"
#include "export/csv_export.h"
#include "export/limits_csv.h"
#include "export/tlm_report.h"
#include "orvek_version.h"

namespace orvek::cli {

namespace {

// The first failure to write standard output, kept for the end: errno, or 0.
int stdoutError = 0;

bool stdoutFailed() {
    if (stdoutError == 0 && std::ferror(stdout)) stdoutError = errno ? errno : EIO;
    return stdoutError != 0;
}

// The reason alone stays in sight; the whole usage text would bury it.
constexpr const char* kHelpHint = "try 'orvek-decode --help'\n";

// Flushes standard output at the end: false (said on stderr) when any of it
// could not be written.
bool stdoutWritten() {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    if (stdoutFailed()) {
        std::fprintf(stderr, "orvek-decode: standard output could not be written: %s\n", std::strerror(stdoutError));
        return false;
    }
    return true;
}

}  // namespace

void StdoutFrameLog::appendLine(std::string_view line) {
    if (stdoutError != 0) return;  // the log is lost already; reading goes on for the exports
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF ||
        (flushEachLine && std::fflush(stdout) != 0))
        stdoutError = errno ? errno : EIO;
}

void errorLine(const std::string& text) {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno ? errno : EIO;
    std::fprintf(stderr, "%s\n", printableText(text).c_str());
}

int usageError(const std::string& why) {
    errorLine("orvek-decode: " + why);
    helpHint();
    return 2;
}

void helpHint() { std::fputs(kHelpHint, stderr); }

std::optional<int> answerWithoutReading(const CommandLine& command) {
    switch (command.action) {
    case CommandLine::Action::Read:
        return std::nullopt;
    case CommandLine::Action::Help:
        std::fputs(usageText(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("orvek-decode %s (%s)\n", kVersion, kVersionDate);
        return 0;
    case CommandLine::Action::LimitsTemplate:
        return printLimitsTemplate();
    case CommandLine::Action::UsageError:
        return usageError(command.usageError);
    }
    return std::nullopt;
}

bool prepareRead(const CommandLine& command, ReadSetup& setup) {
    // A limits file with errors stops everything before a frame is read.
    if (command.limits.checking() && !loadRequestedLimits(command.limits, setup.limits)) return false;

    std::setlocale(LC_ALL, "");
    setup.separator = localeDecimalSeparator();

    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    return true;
}

int readArchive(const CommandLine& command, const ReadSetup& setup) {
    StdoutFrameLog out;
    const int status = readArchiveRange(command.archive, command.log, command.csv, command.tlm, command.record,
                                        setup.separator, command.limits.checking() ? &setup.limits : nullptr,
                                        [&](std::string_view line) { out.appendLine(line); }, errorLine, usageError);
    if (!stdoutWritten()) return 1;
    return status;
}

void startRead(CommandLine& command, DecodeRead& read) {
    for (std::string& f : command.files) f = absoluteInputPath(f);
    command.files = sortedPaths(std::move(command.files));
    read.logLines = command.log;
    // Every frame the decoder is handed goes to the archive as well.
    if (!command.archive.path.empty()) {
        // A session's frames for a shared archive wait in the archive file
        // first: the server may be away when they come. Without a data
        // folder for that file they go to the server straight.
        const std::string queue =
            command.listening && archive::Archive::isDatabaseLocation(command.archive.path) ? defaultQueuePath() : "";
        if (!queue.empty() ? read.archiveImport.openQueued(command.archive.path, queue, command.archive.station, errorLine)
                   : read.archiveImport.open(command.archive.path, command.archive.station, errorLine))
            read.state->decoder.sinks().add(read.archiveImport.sink());
        else
            read.status = 1;
    }
}

int finishRead(const CommandLine& command, const ReadSetup& setup, DecodeRead& read) {
    TelemetryStore& store = *read.store;
    OpenResult& result = read.result;
    int status = read.status;
    if (read.state->decoder.sinks().contains(read.archiveImport.sink())) {
        read.state->decoder.sinks().remove(read.archiveImport.sink());
        // Frames beyond the histories' 1000 records are in the archive: not lost.
        if (read.archiveImport.finish(errorLine))
            for (FileOutcome& f : result.files) f.notStored.fill(0);
        else
            status = 1;
    }
    // A position past every history would report a record that was never
    // read, as zeros: the count is only known now.
    const int record = command.record;
    if (record > 1) {
        int most = 0;
        for (const FrameType type : kAllFrameTypes) most = std::max(most, store.count(type));
        if (record > most)
            return usageError("--record " + std::to_string(record) + " is beyond the " + std::to_string(most) +
                              (most == 1 ? " record" : " records") + " read (the most of a frame type)");
    }
    for (const std::string& line : result.summaryLines) std::printf("%s\n", line.c_str());
    for (const std::string& problem : result.problems()) errorLine(problem);
    for (const FileOutcome& file : result.files)
        if (const std::string line = file.notUiFramesLine(); !line.empty()) errorLine(line);
    if (result.lostData()) status = 1;
    const bool checking = command.limits.checking();
    LimitsOutcome limitsOutcome;
    if (checking) limitsOutcome = reportLimits(store, setup.limits, setup.separator, errorLine);

    // Exports are named after the last file read; standard input has no name.
    bool csv = command.csv, tlm = command.tlm;
    const std::string& inputPath = read.state->inputPath;
    const std::vector<std::string>& filesRead = read.state->filesRead;
    const bool fromStandardInput = inputPath == kStandardInput;
    if (command.listening && inputPath.empty() && (csv || tlm)) {
        errorLine("no capture file: no file to write the exports beside");
        status = 1;
        csv = tlm = false;
    }
    if (fromStandardInput && (csv || tlm)) {
        errorLine("standard input was read last: no file to write the exports beside");
        status = 1;
        csv = tlm = false;
    }
    if (csv) {
        const auto written = writeCsvFiles(inputPath, store, catalogueNames(), setup.separator,
                                           [](const ExportResult& r) { errorLine(r.statusText()); }, filesRead);
        if (written.empty()) errorLine("no frame type has records: no CSV file written");
        for (const auto& r : written)
            if (!r.ok) status = 1;
        if (checking && !written.empty()) {
            const ExportResult r =
                writeLimitsCsv(inputPath, limitsOutcome.transitions, setup.separator, filesRead);
            errorLine(r.statusText());
            if (!r.ok) status = 1;
        }
    }
    if (tlm) {
        const ExportResult r = writeTlmReport(inputPath, storeCounts(store),
                                              recordViewTexts(store, record, setup.separator), filesRead);
        errorLine(r.statusText());
        if (!r.ok) status = 1;
    }
    if (!stdoutWritten()) return 1;
    if (status == 0 && limitsOutcome.red) return 3;
    return status;
}

int readFiles(CommandLine& command, const ReadSetup& setup) {
    DecodeRead read;
    startRead(command, read);
    read.result = runOpenCommand(*read.state, command.kind, command.files, read.log());
    return finishRead(command, setup, read);
}

}  // namespace orvek::cli
