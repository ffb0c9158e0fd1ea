#include "input/input_detection.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/ascii_case.h"
#include "input/hex_digits.h"
#include "input/kiss_escape.h"
#include "input/kiss_reader.h"
#include "input/received_frames.h"
#include "input/satnogs_reader.h"
#include "input/text_dump_reader.h"

namespace orvek {

namespace {

bool isHexDigit(char c) { return kHexDigitValue[static_cast<unsigned char>(c)] >= 0; }

// A line of a SatNOGS DB export: "time|hex". A line whose time is bad but
// whose frame is hex digits still shows what the file is.
bool isCsvLine(std::string_view line) {
    const std::optional<SatnogsCsvLine> parts = splitSatnogsCsvLine(line);
    if (!parts) return false;
    if (parseUtcTime(parts->time)) return true;
    return !parts->frame.empty() && std::all_of(parts->frame.begin(), parts->frame.end(), isHexDigit);
}

constexpr unsigned char kFend = kKissFend;

// How many of the first lines of a head are of each text kind. A file is
// told by what most of its lines are, so that one odd line (a header, a bad
// time, a note before the first dump) does not decide it.
struct LineVotes {
    int lines = 0;  // lines that are not blank
    int dump = 0;
    int csv = 0;
};

constexpr int kVotingLines = 256;

LineVotes countLineVotes(std::string_view head) {
    LineVotes votes;
    std::size_t start = 0;
    while (start < head.size() && votes.lines < kVotingLines) {
        std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        ++votes.lines;
        if (looksLikeDumpLine(line)) ++votes.dump;
        else if (isCsvLine(line)) ++votes.csv;
    }
    return votes;
}

// False when the head holds a byte that text never holds: a control
// character other than white space, or a byte that UTF-8 never uses (FEND
// among them).
bool looksLikeText(std::string_view head) {
    for (const char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1B) return false;
        if (c == 0x7F || c == 0xC0 || c == 0xC1 || c >= 0xF5) return false;
    }
    return true;
}

// Files a station keeps beside its frames (waterfall pictures, audio,
// archives, databases) start with a signature of their own; they hold FEND
// bytes by chance and must not be taken for KISS.
bool isOtherFormat(std::string_view head) {
    static constexpr std::string_view kSignatures[] = {
        std::string_view("\x89PNG\r\n\x1A\n", 8), "\xFF\xD8\xFF", "GIF87a", "GIF89a", "%PDF-", "OggS", "RIFF",
        "fLaC", std::string_view("PK\x03\x04", 4), std::string_view("\x1F\x8B", 2), "BZh", std::string_view("\xFD" "7zXZ", 5),
        std::string_view("\x7F" "ELF", 4), std::string_view("SQLite format 3\0", 16), "ID3"};
    for (const std::string_view sig : kSignatures)
        if (head.substr(0, sig.size()) == sig) return true;
    return false;
}

// Reads at most n bytes from the start of a file; only a regular file is
// looked into.
bool readHead(const std::string& path, std::size_t n, std::string& out, std::string& error) {
    const int fd = openRegularFile(path, error);
    if (fd < 0) return false;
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

bool hasKissName(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return equalIgnoringCase(ext, ".kss") || equalIgnoringCase(ext, ".kiss");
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
FileOutcome readText(FrameDecoder& decoder, InputKind kind, const std::string& path, std::string_view text,
                     FrameLog& log, ReadProgress* progress) {
    FileOutcome outcome;
    outcome.path = path;
    switch (kind) {
        case InputKind::Kiss: readKissBytes(decoder, text, log, outcome); break;
        case InputKind::TextDump: readTextDumpText(decoder, text, log, outcome); break;
        case InputKind::SatnogsCsv: readSatnogsCsvText(decoder, text, log, outcome, progress); break;
        case InputKind::SatnogsJson: readSatnogsJsonText(decoder, text, log, outcome, progress); break;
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
    if (static_cast<unsigned char>(head[0]) == kFend) return InputKind::Kiss;
    if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
    if (isOtherFormat(head)) return std::nullopt;

    const LineVotes votes = countLineVotes(head);
    const bool text = looksLikeText(head);
    const int best = std::max(votes.dump, votes.csv);
    // A text kind wins when more lines are of it than of the other; in bytes
    // that are not text it must be most of the lines, or it is chance.
    if (best > 0 && (text || 2 * best > votes.lines))
        return votes.csv > votes.dump ? InputKind::SatnogsCsv : InputKind::TextDump;
    if (!text) {
        if (head.find(static_cast<char>(kFend)) != std::string_view::npos) return InputKind::Kiss;
        return std::nullopt;
    }
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && (head[first] == '[' || head[first] == '{')) return InputKind::SatnogsJson;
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
    const auto kind = detectKindOfContent(head);
    const bool demoddata = demoddataTime(std::filesystem::path(path).filename().string()).has_value();
    // A demoddata file holds one raw frame, FEND bytes by chance among its
    // bytes: only a FEND first makes it KISS.
    const bool kissByChance = kind == InputKind::Kiss && static_cast<unsigned char>(head[0]) != kFend;
    if (kind && !(demoddata && kissByChance)) {
        d.status = Detection::Status::Found;
        d.kind = *kind;
    } else if (demoddata) {
        // A raw frame says nothing of itself: a demoddata file is known by its name.
        d.status = Detection::Status::Found;
        d.kind = InputKind::SatnogsFolder;
    } else if (hasKissName(path)) {
        // Named as KISS and like nothing else: the KISS reader says what it finds.
        d.status = Detection::Status::Found;
        d.kind = InputKind::Kiss;
    }
    return d;
}

std::string describeContent(std::string_view head) {
    if (const auto kind = detectKindOfContent(head)) {
        switch (*kind) {
            case InputKind::Kiss: return "a KISS file";
            case InputKind::TextDump: return "a text dump";
            case InputKind::SatnogsCsv: return "a SatNOGS CSV export";
            case InputKind::SatnogsJson: return "a SatNOGS API file (JSON)";
            case InputKind::SatnogsFolder:
            case InputKind::Auto: break;
        }
    }
    if (isOtherFormat(head)) return "a file of another format (a picture, sound or archive)";
    return looksLikeText(head) ? "text of no telemetry kind" : "binary data of no telemetry kind";
}

void noteNoFrame(FileOutcome& outcome, const ResolvedInput& input, const ReadProgress* progress) {
    if (!outcome.readable || !outcome.recognised || outcome.dataFrames > 0 || outcome.duplicatesDropped > 0 ||
        outcome.skippedEntries > 0 || outcome.oversizedPieces > 0 || !outcome.unreadRest.empty() ||
        readingStopped(progress))
        return;
    const std::string& path = input.file.path;
    std::string head;
    if (input.text) {
        head.assign(std::string_view(*input.text).substr(0, kDetectionHead));
    } else if (path == kStandardInput) {
        // Streamed: only its length is known.
        if (outcome.bytesRead == 0) return;
    } else {
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            outcome.noFrameFound = true;
            return;
        }
        std::string error;
        if (!readHead(path, kDetectionHead, head, error)) return;
    }
    if (path != kStandardInput || input.text) {
        if (head.empty()) return;  // an empty input is read silently, as always
        outcome.looksLike = describeContent(head);
    }
    outcome.noFrameFound = true;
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

FileOutcome readResolvedInput(FrameDecoder& decoder, const ResolvedInput& input, FrameLog& log,
                              ReadProgress* progress) {
    if (input.settled) return *input.settled;
    const std::string& path = input.file.path;
    if (input.text) return readText(decoder, input.file.kind, path, *input.text, log, progress);
    switch (input.file.kind) {
        case InputKind::Kiss: return readKissFile(decoder, path, log, progress);
        case InputKind::TextDump: return readTextDump(decoder, path, log, progress);
        case InputKind::SatnogsCsv: return readSatnogsCsv(decoder, path, log, progress);
        case InputKind::SatnogsJson: return readSatnogsJson(decoder, path, log, progress);
        case InputKind::SatnogsFolder: return readSatnogsFolder(decoder, path, log, progress);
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
