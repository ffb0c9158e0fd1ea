/*
 * Runs the open command. Every input is resolved first. Inputs outside the SatNOGS gathering are
 * then read one by one in list order through the reader of their kind. All SatNOGS inputs with
 * something to read are gathered together when the first of them comes up, and their frames are
 * decoded in one time order. OpenState carries the decoder, the store, the current input path and
 * the list of files read; hooks are told before and after each file, and one ReadProgress may stop
 * reading between files, inside a file or while decoding. OpenResult then joins each file's lines
 * and the cancel note, and helpers here make paths absolute, sort them and count the store's
 * records by type.
 */
#include "input/open_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "input/input_detection.h"
#include "input/kiss_reader.h"
#include "input/received_frames.h"
#include "input/satnogs_reader.h"
#include "input/text_dump_reader.h"

namespace orvek {

namespace {
// ASCII only: bytes outside A-Z, those above 127 included, come back unchanged, so sortedPaths
// orders them by byte value.
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

bool OpenResult::lostData() const {
    return std::any_of(files.begin(), files.end(), [](const FileOutcome& f) { return f.lostData(); });
}

// of picks which per-file list to join, in the order of files. withTotal adds one line with the
// sum of duplicatesDropped, but only when that sum is above zero and more than one SatNOGS input
// was gathered: for 3 across 2 inputs, "3 duplicate frames dropped in all across 2 SatNOGS
// inputs".
std::vector<std::string> OpenResult::lines(std::vector<std::string> (FileOutcome::*of)() const,
                                           bool withTotal) const {
    std::vector<std::string> lines;
    for (const FileOutcome& f : files) {
        auto p = (f.*of)();
        lines.insert(lines.end(), p.begin(), p.end());
    }
    // Each file's line counts the duplicates found in it; across several
    // SatNOGS inputs the command says the whole.
    if (const int d = duplicatesDropped(); withTotal && d > 0 && satnogsInputs > 1)
        lines.push_back(std::to_string(d) + (d == 1 ? " duplicate frame" : " duplicate frames") + " dropped in all across " +
                        std::to_string(satnogsInputs) + " SatNOGS inputs");
    return lines;
}

std::vector<std::string> OpenResult::problems() const { return lines(&FileOutcome::problems, true); }
// The loss lines never get the total line.
std::vector<std::string> OpenResult::lossLines() const { return lines(&FileOutcome::lossLines, false); }
std::vector<std::string> OpenResult::informationLines() const { return lines(&FileOutcome::informationLines, true); }

std::string OpenResult::cancelNote() const {
    // Empty when reading was not cancelled. With 2 of 5 files read and the third stopped, the note
    // reads "reading cancelled: 2 of 5 files read, name in part (stopped ...)".
    if (!cancelled) return {};
    std::string note = "reading cancelled: " + std::to_string(filesRead) + " of " + std::to_string(filesToRead) +
                       (filesToRead == 1 ? " file read" : " files read");
    if (!inPart.empty()) note += ", " + inPart + " in part";
    if (!stoppedAt.empty()) note += " (stopped " + stoppedAt + ")";
    return note;
}

std::string absoluteInputPath(const std::string& path) {
    // An empty path and standard input are kept as given. A relative path is joined to the current
    // directory, and if that cannot be found the path is returned unchanged.
    if (path.empty() || path == kStandardInput) return path;
    std::string whole;
    if (path.front() != '/') {
        std::error_code ec;
        whole = std::filesystem::current_path(ec).string();
        if (ec) return path;
        whole += '/';
    }
    whole += path;
    std::string out;
    out.reserve(whole.size());
    std::size_t start = 0;
    // Splits on '/' and rebuilds with single slashes, dropping empty and "." parts but keeping
    // "..": with current directory /home/u, "a//./b/" gives "/home/u/a/b". The <= lets the part
    // after the last slash be seen; a path of only slashes and dots gives "/".
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) end = whole.size();
        const std::string_view part(whole.data() + start, end - start);
        if (!part.empty() && part != ".") {
            out += '/';
            out.append(part);
        }
        start = end + 1;
    }
    return out.empty() ? "/" : out;
}

std::vector<std::string> sortedPaths(std::vector<std::string> paths) {
    // Stable and blind to letter case, so paths that differ only in case keep the order they were
    // given in.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
        });
    });
    return paths;
}

std::vector<std::string> summaryLines(const TelemetryStore& store) {
    std::vector<std::string> lines;
    // One line per type number 1 to 7; a number with no frame type shows 0.
    for (int number = 1; number <= 7; ++number) {
        const std::optional<FrameType> type = frameTypeFromNumber(number);
        lines.push_back("type " + std::to_string(number) + ": " + std::to_string(type ? store.count(*type) : 0));
    }
    return lines;
}

namespace {

// The path becomes the current input path, the source of the frames read
// from it and one of the files read (which the exports never replace).
void noteInputPath(OpenState& state, const std::string& path) {
    state.decoder.setSource(path);
    state.inputPath = path;
    // Standard input is never put in the list of files read.
    if (path != kStandardInput) state.noteFileRead(path);
}

// Adds the frames of one SatNOGS input to frames.
void gatherSatnogsInput(const ResolvedInput& input, ReceivedFrames& frames, FileOutcome& outcome,
                        ReadProgress& progress) {
    const std::string& path = input.file.path;
    switch (input.file.kind) {
        case InputKind::SatnogsCsv:
            // Standard input, already read whole by resolveInput, is parsed from memory; a file is
            // read from its path. Other kinds add nothing.
            if (input.text) return gatherSatnogsCsvText(*input.text, frames, outcome);
            return gatherSatnogsCsv(path, frames, outcome, &progress);
        case InputKind::SatnogsJson:
            if (input.text) return gatherSatnogsJsonText(*input.text, frames, outcome, &progress);
            return gatherSatnogsJson(path, frames, outcome, &progress);
        case InputKind::SatnogsFolder: return gatherSatnogsFolder(path, frames, outcome, &progress);
        default: break;
    }
}

}  // namespace

void OpenState::noteFileRead(const std::string& path) {
    // A linear search keeps each path once, in the order it was first read.
    if (std::find(filesRead.begin(), filesRead.end(), path) == filesRead.end()) filesRead.push_back(path);
}

FileOutcome readInputFile(OpenState& state, const ResolvedInput& input, FrameLog& log, ReadProgress* progress) {
    // The source is set before reading, so that the frames read are told as coming from this file;
    // the no-frame mark comes after, once the outcome is whole.
    noteInputPath(state, input.file.path);
    FileOutcome outcome = readResolvedInput(state.decoder, input, log, progress);
    noteNoFrame(outcome, input, progress);
    return outcome;
}

int OpenResult::duplicatesDropped() const {
    int total = 0;
    for (const FileOutcome& f : files) total += f.duplicatesDropped;
    return total;
}

OpenResult runOpenCommand(OpenState& state, const std::vector<InputFile>& files, FrameLog& log,
                          const OpenHooks& hooks) {
    TelemetryStore& store = state.store();
    OpenResult result;
    store.resetCounts();
    const std::size_t total = files.size();
    result.filesToRead = static_cast<int>(total);
    ReadProgress progress(hooks.progress);
    // A cancel between two files (while the window ran its events) reads none of the next.
    const auto cancelled = [&] { return progress.stopped() || (hooks.progress && !progress.keepReading(0, 0)); };
    const auto nameOf = [&](std::size_t i) { return files[i].path.substr(files[i].path.find_last_of('/') + 1); };
    std::vector<ResolvedInput> inputs;
    inputs.reserve(total);
    std::vector<std::size_t> satnogs;  // list indexes of the SatNOGS inputs
    // Every input is resolved before any is read, so all SatNOGS inputs are known before the first
    // comes up. A settled input has nothing to read, is not gathered, and passes through
    // readInputFile like the rest.
    for (std::size_t i = 0; i < total; ++i) {
        inputs.push_back(resolveInput(files[i]));
        if (!inputs.back().settled && isSatnogsKind(inputs.back().file.kind)) satnogs.push_back(i);
    }
    result.satnogsInputs = static_cast<int>(satnogs.size());

    std::vector<FileOutcome> outcomes(total);
    std::vector<bool> started(total, false);
    const auto before = [&](std::size_t i) {
        started[i] = true;
        // The hook sees the path of the file about to be read.
        state.inputPath = files[i].path;
        if (hooks.beforeFile) hooks.beforeFile(files[i].path, static_cast<int>(i) + 1, static_cast<int>(total));
    };
    const auto after = [&](std::size_t i) {
        if (hooks.afterFile) hooks.afterFile(outcomes[i]);
    };
    for (std::size_t i = 0; i < total && !progress.stopped(); ++i) {
        const bool isSatnogs = std::find(satnogs.begin(), satnogs.end(), i) != satnogs.end();
        if (!isSatnogs) {
            if (cancelled()) break;
            before(i);
            outcomes[i] = readInputFile(state, inputs[i], log, &progress);
            if (progress.stopped()) {
                result.inPart = nameOf(i);
                result.stoppedAt = outcomes[i].stoppedAt;
            }
            else ++result.filesRead;
            after(i);
            continue;
        }
        if (i != satnogs.front()) continue;  // read with the first of them
        ReceivedFrames frames;
        std::vector<FileOutcome*> sources;
        std::vector<std::size_t> gathered;
        for (std::size_t k = 0; k < satnogs.size() && !cancelled(); ++k) {
            const std::size_t j = satnogs[k];
            before(j);
            noteInputPath(state, files[j].path);
            outcomes[j].path = files[j].path;
            // The source number is the input's place among the SatNOGS inputs (k), not its place
            // in files.
            frames.setSource(static_cast<std::uint32_t>(k));
            gatherSatnogsInput(inputs[j], frames, outcomes[j], progress);
            sources.push_back(&outcomes[j]);
            gathered.push_back(j);
            if (progress.stopped()) {
                result.inPart = nameOf(j);
                result.stoppedAt = outcomes[j].stoppedAt;
            }
        }
        // What was gathered before a cancel is decoded whole; a cancel while
        // decoding leaves every one of these files read in part.
        const bool stoppedBefore = progress.stopped();
        const std::size_t frameCount = frames.size();
        const std::size_t decoded = frames.decodeInTimeOrder(state.decoder, log, sources, &progress);
        // The inputs read whole: one fewer when a stop came while gathering one of them. With 3
        // gathered and the third stopped, 2 count as read.
        const std::size_t whole = gathered.size() - (result.inPart.empty() ? 0 : 1);
        // Only a stop that came while decoding marks the gathered files as read in part, and then
        // none is added to filesRead.
        if (!stoppedBefore && progress.stopped()) {
            result.inPart = gathered.size() == 1 ? nameOf(gathered.front())
                                                 : std::to_string(gathered.size()) + " SatNOGS files";
            result.stoppedAt = "while decoding, after frame " + std::to_string(decoded) + " of " +
                               std::to_string(frameCount) + " (oldest first)";
        } else
            result.filesRead += static_cast<int>(whole);
        for (const std::size_t j : gathered) {
            noteNoFrame(outcomes[j], inputs[j], &progress);
            after(j);
        }
    }
    if (!files.empty()) {
        // Whatever was read, the command leaves the last listed path as the current path and
        // source.
        state.inputPath = files.back().path;
        state.decoder.setSource(files.back().path);
    }
    result.cancelled = progress.stopped();
    // A cancelled command tells of the files it began only.
    for (std::size_t i = 0; i < total; ++i)
        if (started[i] || !result.cancelled) result.files.push_back(std::move(outcomes[i]));
    result.summaryLines = summaryLines(store);
    return result;
}

OpenResult runOpenCommand(OpenState& state, InputKind kind, const std::vector<std::string>& paths, FrameLog& log,
                          const OpenHooks& hooks) {
    // Every path goes to the reader of the same kind.
    std::vector<InputFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) files.push_back({path, kind});
    return runOpenCommand(state, files, log, hooks);
}

}  // namespace orvek
