#include "input/input_detection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "input/kiss_reader.h"
#include "input/received_frames.h"
#include "input/satnogs_reader.h"
#include "input/text_dump_reader.h"

namespace orvek {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A line of the ground-station decoder's hex dump ("0010: 6c 05 ...") or its
// closing line of asterisks.
bool isDumpLine(std::string_view line) {
    if (line.size() >= 6 && line[0] == '0' && line[1] == '0' && isHexDigit(line[2]) && isHexDigit(line[3]) &&
        line[4] == ':' && line[5] == ' ')
        return true;
    return line.find("******************") != std::string_view::npos;
}

bool isCsvLine(std::string_view line) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) return false;
    std::string_view time = line.substr(0, bar);
    while (!time.empty() && (time.back() == ' ' || time.back() == '\t')) time.remove_suffix(1);
    return parseUtcTime(time).has_value();
}

// Reads at most n bytes from the start of a file.
// Only regular files are looked into: opening a FIFO without a writer would
// wait for one, and a device may never end.
bool readHead(const std::string& path, std::size_t n, std::string& out, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out.data() + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    out.resize(got);
    return true;
}

bool folderHasDemoddata(const std::string& path) {
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (demoddataTime(it->path().filename().string())) return true;
    return false;
}

FileOutcome notRecognised(const std::string& path) {
    FileOutcome outcome;
    outcome.path = path;
    outcome.recognised = false;
    return outcome;
}

// An empty input could be of any kind and holds no frame: it reads as an
// empty KISS file always has, silently.
FileOutcome emptyInput(const std::string& path) {
    FileOutcome outcome;
    outcome.path = path;
    return outcome;
}

// An input that could not be read, and why.
FileOutcome unreadableInput(const std::string& path, std::string error) {
    FileOutcome outcome;
    outcome.path = path;
    outcome.readable = false;
    outcome.error = std::move(error);
    return outcome;
}

// The whole of standard input into text; false on a read error.
bool readAllOfStandardInput(std::string& text) {
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, stdin);
        text.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    return !std::ferror(stdin);
}

// The readers over text already in memory.
FileOutcome readText(TelemetryStore& store, InputKind kind, const std::string& path, std::string_view text,
                     FrameLog& log) {
    FileOutcome outcome;
    outcome.path = path;
    switch (kind) {
        case InputKind::Kiss: readKissBytes(store, text, log, outcome); break;
        case InputKind::TextDump: readTextDumpText(store, text, log, outcome); break;
        case InputKind::SatnogsCsv: readSatnogsCsvText(store, text, log, outcome); break;
        case InputKind::SatnogsJson: readSatnogsJsonText(store, text, log, outcome); break;
        case InputKind::SatnogsFolder:
        case InputKind::Auto:
            outcome.recognised = false;
            break;
    }
    return outcome;
}

}  // namespace

std::optional<InputKind> detectKindOfContent(std::string_view head) {
    if (head.empty()) return std::nullopt;
    if (static_cast<unsigned char>(head[0]) == 0xC0) return InputKind::Kiss;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    if (head[first] == '[' || head[first] == '{') return InputKind::SatnogsJson;

    bool firstLine = true;
    std::size_t start = first;
    while (start < head.size()) {
        std::size_t end = head.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view line = head.substr(start, end - start);
        if (!line.empty()) {
            if (firstLine && isCsvLine(line)) return InputKind::SatnogsCsv;
            firstLine = false;
            if (isDumpLine(line)) return InputKind::TextDump;
        }
        start = end + 1;
    }
    return std::nullopt;
}

Detection detectInputKind(const std::string& path) {
    Detection d;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (folderHasDemoddata(path)) {
            d.status = Detection::Status::Found;
            d.kind = InputKind::SatnogsFolder;
        }
        return d;
    }
    std::string head;
    if (!readHead(path, kDetectionHead, head, d.error)) {
        d.status = Detection::Status::Unreadable;
        return d;
    }
    if (head.empty()) {
        d.status = Detection::Status::Empty;
        return d;
    }
    if (const auto kind = detectKindOfContent(head)) {
        d.status = Detection::Status::Found;
        d.kind = *kind;
    } else if (demoddataTime(std::filesystem::path(path).filename().string())) {
        // A raw frame says nothing of itself: a demoddata file is known by its name.
        d.status = Detection::Status::Found;
        d.kind = InputKind::SatnogsFolder;
    }
    return d;
}

FileOutcome readDetectedInput(TelemetryStore& store, const std::string& path, FrameLog& log) {
    return readInputFile(store, {path, InputKind::Auto}, log);
}

FileOutcome readStandardInput(TelemetryStore& store, InputKind kind, FrameLog& log) {
    return readResolvedInput(store, resolveInput({std::string(kStandardInput), kind}), log);
}

bool isSatnogsKind(InputKind kind) {
    return kind == InputKind::SatnogsCsv || kind == InputKind::SatnogsJson || kind == InputKind::SatnogsFolder;
}

ResolvedInput resolveInput(const InputFile& file) {
    ResolvedInput in{file, std::nullopt, std::nullopt};
    const std::string& path = file.path;
    const auto settle = [&](FileOutcome outcome) {
        in.settled = std::move(outcome);
        return in;
    };
    if (path == kStandardInput) {
        // Standard input is streamed by the KISS and text dump readers; the
        // other kinds, and finding the kind, need the whole of it first.
        if (file.kind == InputKind::Kiss || file.kind == InputKind::TextDump || file.kind == InputKind::SatnogsFolder)
            return in;
        std::string text;
        if (!readAllOfStandardInput(text)) return settle(unreadableInput(path, "standard input could not be read"));
        if (file.kind == InputKind::Auto) {
            if (text.empty()) return settle(emptyInput(path));
            const auto found = detectKindOfContent(std::string_view(text).substr(0, kDetectionHead));
            if (!found) return settle(notRecognised(path));
            in.file.kind = *found;
        }
        in.text = std::move(text);
        return in;
    }
    if (file.kind != InputKind::Auto) return in;
    const Detection d = detectInputKind(path);
    switch (d.status) {
        case Detection::Status::Found: in.file.kind = d.kind; return in;
        case Detection::Status::Empty: return settle(emptyInput(path));
        case Detection::Status::NotRecognised: return settle(notRecognised(path));
        case Detection::Status::Unreadable: break;
    }
    return settle(unreadableInput(path, d.error));
}

FileOutcome readResolvedInput(TelemetryStore& store, const ResolvedInput& input, FrameLog& log) {
    if (input.settled) return *input.settled;
    const std::string& path = input.file.path;
    if (input.text) return readText(store, input.file.kind, path, *input.text, log);
    switch (input.file.kind) {
        case InputKind::Kiss: return readKissFile(store, path, log);
        case InputKind::TextDump: return readTextDump(store, path, log);
        case InputKind::SatnogsCsv: return readSatnogsCsv(store, path, log);
        case InputKind::SatnogsJson: return readSatnogsJson(store, path, log);
        case InputKind::SatnogsFolder: return readSatnogsFolder(store, path, log);
        case InputKind::Auto: break;
    }
    return notRecognised(path);
}

std::string_view kindName(InputKind kind) {
    switch (kind) {
        case InputKind::Kiss: return "kiss";
        case InputKind::TextDump: return "text";
        case InputKind::SatnogsCsv: return "satnogs-csv";
        case InputKind::SatnogsJson: return "satnogs-json";
        case InputKind::SatnogsFolder: return "satnogs-folder";
        case InputKind::Auto: return "auto";
    }
    return "auto";
}

std::optional<InputKind> kindOfName(std::string_view name) {
    for (InputKind k : {InputKind::Kiss, InputKind::TextDump, InputKind::SatnogsCsv, InputKind::SatnogsJson,
                        InputKind::SatnogsFolder, InputKind::Auto})
        if (kindName(k) == name) return k;
    return std::nullopt;
}

}  // namespace orvek
