#include "input/open_command.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "input/input_detection.h"
#include "input/kiss_reader.h"
#include "input/satnogs_reader.h"
#include "input/text_dump_reader.h"

namespace orvek {

namespace {
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }
}  // namespace

bool OpenResult::lostData() const {
    return std::any_of(files.begin(), files.end(), [](const FileOutcome& f) { return f.lostData(); });
}

std::vector<std::string> OpenResult::problems() const {
    std::vector<std::string> lines;
    for (const FileOutcome& f : files) {
        auto p = f.problems();
        lines.insert(lines.end(), p.begin(), p.end());
    }
    return lines;
}

std::string OpenResult::cancelNote() const {
    if (!cancelled) return {};
    const std::size_t whole = files.size() - (lastFileInPart ? 1 : 0);
    std::string note = "reading cancelled: " + std::to_string(whole) + " of " + std::to_string(filesToRead) +
                       (filesToRead == 1 ? " file read" : " files read");
    if (lastFileInPart) {
        const std::string& path = files.back().path;
        note += ", " + path.substr(path.find_last_of('/') + 1) + " in part";
    }
    return note;
}

std::string absoluteInputPath(const std::string& path) {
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
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
        });
    });
    return paths;
}

std::vector<std::string> summaryLines(const TelemetryStore& store) {
    std::vector<std::string> lines;
    for (int type = 1; type <= 7; ++type)
        lines.push_back("type " + std::to_string(type) + ": " + std::to_string(type <= kTypeCount ? store.count(type) : 0));
    return lines;
}

FileOutcome readInputFile(TelemetryStore& store, const InputFile& file, FrameLog& log) {
    store.inputPath = file.path;
    if (file.path != kStandardInput &&
        std::find(store.filesRead.begin(), store.filesRead.end(), file.path) == store.filesRead.end())
        store.filesRead.push_back(file.path);
    // Standard input is streamed by the KISS and text dump readers; the other
    // kinds, and finding the kind, need the whole of it first.
    if (file.path == kStandardInput && file.kind != InputKind::Kiss && file.kind != InputKind::TextDump &&
        file.kind != InputKind::SatnogsFolder)
        return readStandardInput(store, file.kind, log);
    switch (file.kind) {
        case InputKind::Kiss: return readKissFile(store, file.path, log);
        case InputKind::TextDump: return readTextDump(store, file.path, log);
        case InputKind::SatnogsCsv: return readSatnogsCsv(store, file.path, log);
        case InputKind::SatnogsJson: return readSatnogsJson(store, file.path, log);
        case InputKind::SatnogsFolder: return readSatnogsFolder(store, file.path, log);
        case InputKind::Auto: break;
    }
    return readDetectedInput(store, file.path, log);
}

OpenResult runOpenCommand(TelemetryStore& store, const std::vector<InputFile>& files, FrameLog& log,
                          const OpenHooks& hooks) {
    OpenResult result;
    store.resetCounts();
    const int total = static_cast<int>(files.size());
    result.filesToRead = total;
    const ReadProgressScope progress(hooks.progress);
    for (int i = 0; i < total; ++i) {
        // A cancel between two files (while the window ran its events) reads none of the next.
        if (progress.stopped() || (hooks.progress && !keepReading(0, 0))) break;
        const InputFile& file = files[static_cast<std::size_t>(i)];
        // The hook sees the path of the file about to be read.
        store.inputPath = file.path;
        if (hooks.beforeFile) hooks.beforeFile(file.path, i + 1, total);
        result.files.push_back(readInputFile(store, file, log));
        result.lastFileInPart = progress.stopped();
        if (hooks.afterFile) hooks.afterFile(result.files.back());
    }
    result.cancelled = progress.stopped();
    result.summaryLines = summaryLines(store);
    return result;
}

OpenResult runOpenCommand(TelemetryStore& store, InputKind kind, const std::vector<std::string>& paths, FrameLog& log,
                          const OpenHooks& hooks) {
    std::vector<InputFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) files.push_back({path, kind});
    return runOpenCommand(store, files, log, hooks);
}

}  // namespace orvek
