#include "input/satnogs_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/messages.h"

#include "input/received_frames.h"

namespace orvek {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A piece of the file's text shown in a message: its first 40 bytes, escaped
// where they are not printable.
std::string shown(std::string_view s) {
    std::string out = printableText(s.substr(0, 40));
    if (s.size() > 40) out += "...";
    return out;
}

// before: the number of frames held before this input's were added.
void noteEmpty(FileOutcome& outcome, const ReceivedFrames& frames, std::size_t before) {
    if (frames.size() == before && outcome.skippedEntries == 0 && outcome.unreadRest.empty())
        outcome.notes.push_back("holds no frames");
}

// The lines of a CSV export, fed in pieces of any size: a line ends at LF,
// CR LF or a lone CR, so files with mixed line ends read alike.
class CsvReader {
public:
    CsvReader(ReceivedFrames& frames, FileOutcome& outcome) : frames_(frames), outcome_(outcome) {}

    void feed(std::string_view chunk) {
        std::size_t start = 0;
        if (afterCr_ && !chunk.empty() && chunk[0] == '\n') start = 1;
        afterCr_ = false;
        for (std::size_t i = start; i < chunk.size(); ++i) {
            const char c = chunk[i];
            if (c != '\n' && c != '\r') continue;
            endLine(chunk.substr(start, i - start));
            if (c == '\r') {
                if (i + 1 == chunk.size()) afterCr_ = true;
                else if (chunk[i + 1] == '\n') ++i;
            }
            start = i + 1;
        }
        keep(chunk.substr(start));
    }

    void finish() {
        if (!pending_.empty() || overlong_) endLine({});
    }

    // A cancel cut the input: the line it cut is not read, nor reported.
    void stop() { outcome_.stoppedAt = "after line " + std::to_string(lineNumber_); }

private:
    void keep(std::string_view rest) {
        if (overlong_) return;
        if (pending_.size() + rest.size() > kMaxCsvLine) {
            overlong_ = true;
            pending_.clear();
            return;
        }
        pending_.append(rest);
    }

    void endLine(std::string_view tail) {
        ++lineNumber_;
        keep(tail);
        if (overlong_) {
            noteSkipped(outcome_, "line " + std::to_string(lineNumber_) + " skipped: longer than " +
                                      std::to_string(kMaxCsvLine) + " characters");
            overlong_ = false;
        } else {
            readLine(pending_);
        }
        pending_.clear();
    }

    void readLine(std::string_view line) {
        if (lineNumber_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        line = trim(line);
        if (line.empty()) return;  // blank lines hold nothing
        const std::string where = "line " + std::to_string(lineNumber_) + " skipped: ";
        const std::size_t bar = line.find('|');
        if (bar == std::string_view::npos) return noteSkipped(outcome_, where + "no \"time|frame\": \"" + shown(line) + "\"");
        const std::string_view time = trim(line.substr(0, bar));
        const auto at = parseUtcTime(time);
        if (!at) return noteSkipped(outcome_, where + "bad time \"" + shown(time) + "\"");
        const std::size_t mark = frames_.mark();
        if (auto why = appendHexBytes(line.substr(bar + 1), frames_.bytes()))
            return noteSkipped(outcome_, where + *why);
        frames_.addFrom(mark, *at);
    }

    ReceivedFrames& frames_;
    FileOutcome& outcome_;
    std::string pending_;
    long lineNumber_ = 0;
    bool afterCr_ = false;
    bool overlong_ = false;
};

using Json = nlohmann::json;

// Thrown from the parser's callback when the text is not an array.
struct NotAnArray {};
// Thrown out of the parser when the open command was stopped.
struct ReadingStopped {};

void readJsonRecord(const Json& record, long number, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::string where = "record " + std::to_string(number) + " skipped: ";
    if (!record.is_object()) return noteSkipped(outcome, where + "not an object");
    const auto frame = record.find("frame");
    const auto time = record.find("timestamp");
    if (frame == record.end() || !frame->is_string()) return noteSkipped(outcome, where + "no \"frame\" text");
    if (time == record.end() || !time->is_string()) return noteSkipped(outcome, where + "no \"timestamp\" text");
    const std::string& timeText = time->get_ref<const std::string&>();
    bool outsideYears = false;
    const auto at = parseIsoTime(timeText, &outsideYears);
    if (!at && outsideYears)
        return noteSkipped(outcome, where + "time \"" + shown(timeText) + "\" is outside the years 0001 to 9999 (UTC)");
    if (!at) return noteSkipped(outcome, where + "bad time \"" + shown(timeText) + "\"");
    const std::size_t mark = frames.mark();
    if (auto why = appendHexBytes(frame->get_ref<const std::string&>(), frames.bytes()))
        return noteSkipped(outcome, where + *why);
    frames.addFrom(mark, *at);
}

bool readFrameFile(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = errno ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    out.resize(kMaxDemoddataFile + 1);
    const std::size_t n = std::fread(out.data(), 1, out.size(), f.get());
    if (std::ferror(f.get())) {
        error = errno ? std::strerror(errno) : "read error";
        return false;
    }
    out.resize(n);
    if (n > kMaxDemoddataFile) {
        error = "longer than " + std::to_string(kMaxDemoddataFile) + " bytes, not one frame";
        return false;
    }
    if (n == 0) {
        error = "empty";
        return false;
    }
    return true;
}

// A demoddata file chosen on its own: its frame, or why it gives none.
void gatherDemoddataFile(const std::filesystem::path& path, ReceivedFrames& frames, FileOutcome& outcome) {
    const auto at = demoddataTime(path.filename().string());
    std::vector<std::uint8_t> bytes;
    if (!at) {
        outcome.recognised = false;
    } else if (!readFrameFile(path, bytes, outcome.error)) {
        outcome.readable = false;
    } else {
        frames.add(*at, bytes.data(), bytes.size());
    }
}

// The entries of a folder, sorted by name; false (and the reason in the
// outcome) when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<std::filesystem::path>& names, FileOutcome& outcome) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path());
    if (ec) {
        outcome.readable = false;
        outcome.error = ec.message();
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

void gatherSatnogsCsvText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::size_t before = frames.size();
    CsvReader reader(frames, outcome);
    reader.feed(text);
    reader.finish();
    noteEmpty(outcome, frames, before);
}

void readSatnogsCsvText(TelemetryStore& store, std::string_view text, FrameLog& log, FileOutcome& outcome) {
    ReceivedFrames frames;
    frames.reserveBytes(text.size() / 2);
    gatherSatnogsCsvText(text, frames, outcome);
    frames.decodeInTimeOrder(store, log, outcome);
}

void gatherSatnogsCsv(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome) {
    // The frames are kept as bytes, half the size of their hex text; the file
    // itself is read a piece at a time.
    const std::size_t before = frames.size();
    CsvReader reader(frames, outcome);
    // A hole of a sparse file is zero bytes without a line end: past the
    // longest line read, more of them change nothing.
    static const std::string kZeros(kMaxCsvLine + 1, '\0');
    const ByteSink sink{[&](std::string_view bytes) { reader.feed(bytes); },
                        [&](std::uint64_t n) {
                            reader.feed(std::string_view(kZeros).substr(0, static_cast<std::size_t>(
                                                                               std::min<std::uint64_t>(n, kZeros.size()))));
                        }};
    if (!readFileInPieces(path, sink, outcome.error)) {
        outcome.readable = false;
        frames.keepFirst(before);
        return;
    }
    if (readingStopped()) return reader.stop();
    reader.finish();
    noteEmpty(outcome, frames, before);
}

namespace {
// One SatNOGS file read alone: its frames gathered, then decoded oldest first.
FileOutcome readGathered(TelemetryStore& store, const std::string& path, FrameLog& log,
                         void (*gather)(const std::string&, ReceivedFrames&, FileOutcome&)) {
    FileOutcome outcome;
    outcome.path = path;
    ReceivedFrames frames;
    gather(path, frames, outcome);
    if (outcome.readable) frames.decodeInTimeOrder(store, log, outcome);
    return outcome;
}
}  // namespace

FileOutcome readSatnogsCsv(TelemetryStore& store, const std::string& path, FrameLog& log) {
    return readGathered(store, path, log, gatherSatnogsCsv);
}

void gatherSatnogsJsonText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::size_t before = frames.size();
    long records = 0;
    bool array = false;
    const auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0) {
            if (event == Json::parse_event_t::array_start) array = true;
            else if (!array) throw NotAnArray{};
            return true;
        }
        if (depth == 1 && (event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end ||
                           event == Json::parse_event_t::value)) {
            readJsonRecord(parsed, ++records, frames, outcome);
            // An open command that shows its progress may stop here.
            if (records % 1024 == 0 && !keepReading(static_cast<std::uint64_t>(records), 0)) throw ReadingStopped{};
            return false;  // the record is read: the parser need not keep it
        }
        return true;
    };
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        outcome.notes.push_back("holds no frames: the file is empty");
        return;
    }
    try {
        const Json rest = Json::parse(text.begin(), text.end(), callback);  // the records are gone
        (void)rest;
    } catch (const ReadingStopped&) {
        // The records read so far are decoded below.
    } catch (const NotAnArray&) {
        outcome.unreadRest = "not read: not a JSON array of telemetry records";
    } catch (const Json::parse_error& e) {
        if (!array) {
            outcome.unreadRest = "not read: not a JSON array of telemetry records";
        } else {
            outcome.unreadRest = "the JSON text is cut short or broken at byte " +
                                 std::to_string(std::min<std::size_t>(e.byte, text.size())) +
                                 ": nothing after record " + std::to_string(records) + " was read";
        }
    } catch (const Json::exception& e) {
        // A number too large for a double, say: the parser stops there.
        std::string why = e.what();
        if (const std::size_t end = why.find("] "); end != std::string::npos) why.erase(0, end + 2);
        outcome.unreadRest = "the JSON text could not be read on (" + printableText(why) + "): nothing after record " +
                             std::to_string(records) + " was read";
    }
    noteEmpty(outcome, frames, before);
}

void readSatnogsJsonText(TelemetryStore& store, std::string_view text, FrameLog& log, FileOutcome& outcome) {
    ReceivedFrames frames;
    gatherSatnogsJsonText(text, frames, outcome);
    frames.decodeInTimeOrder(store, log, outcome);
}

void gatherSatnogsJson(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::size_t before = frames.size();
    // A zero byte is never JSON: the parser stops there, so nothing after the
    // first one is kept (a sparse file's hole is never held in memory).
    std::string text;
    bool zeroSeen = false;
    const ByteSink sink{[&](std::string_view bytes) {
                            if (zeroSeen) return;
                            const std::size_t zero = bytes.find('\0');
                            zeroSeen = zero != std::string_view::npos;
                            text.append(bytes.substr(0, zeroSeen ? zero + 1 : bytes.size()));
                        },
                        [&](std::uint64_t) {
                            if (!zeroSeen) text.push_back('\0');
                            zeroSeen = true;
                        }};
    if (!readFileInPieces(path, sink, outcome.error)) {
        outcome.readable = false;
        frames.keepFirst(before);
        return;
    }
    gatherSatnogsJsonText(text, frames, outcome);
}

FileOutcome readSatnogsJson(TelemetryStore& store, const std::string& path, FrameLog& log) {
    return readGathered(store, path, log, gatherSatnogsJson);
}

std::optional<UtcTime> demoddataTime(std::string_view name) {
    constexpr std::string_view kPrefix = "data_";
    if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    const std::size_t idEnd = name.find('_');
    if (idEnd == 0 || idEnd == std::string_view::npos ||
        name.substr(0, idEnd).find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    name.remove_prefix(idEnd + 1);
    // YYYY-MM-DDTHH-MM-SS: the time's colons written as hyphens.
    if (name.size() < 19 || name[10] != 'T' || name[13] != '-' || name[16] != '-') return std::nullopt;
    std::string time(name.substr(0, 19));
    time[10] = ' ';
    time[13] = ':';
    time[16] = ':';
    const std::string_view suffix = name.substr(19);
    if (!suffix.empty()) {
        if (suffix[0] != '_' || suffix.size() == 1) return std::nullopt;
        for (char c : suffix.substr(1))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    }
    return parseUtcTime(time);
}

void gatherSatnogsFolder(const std::string& folder, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::size_t before = frames.size();
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder, ec)) return gatherDemoddataFile(folder, frames, outcome);
    std::vector<std::filesystem::path> names;
    if (!listFolder(folder, names, outcome)) return;
    int others = 0;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!keepReading(i, names.size())) break;
        const auto& path = names[i];
        const std::string name = path.filename().string();
        const auto at = demoddataTime(name);
        std::error_code typeError;
        if (!at || !std::filesystem::is_regular_file(path, typeError)) {
            ++others;
            continue;
        }
        std::string error;
        if (!readFrameFile(path, bytes, error)) {
            noteSkipped(outcome, name + " skipped: " + error);
            continue;
        }
        frames.add(*at, bytes.data(), bytes.size());
    }
    if (frames.size() == before && outcome.skippedEntries == 0) outcome.notes.push_back("holds no demoddata files");
    if (others > 0)
        outcome.notes.push_back(std::to_string(others) + (others == 1 ? " other file" : " other files") +
                                " left alone (not named data_<observation>_<YYYY-MM-DDTHH-MM-SS>)");
}

FileOutcome readSatnogsFolder(TelemetryStore& store, const std::string& folder, FrameLog& log) {
    FileOutcome outcome;
    outcome.path = folder;
    ReceivedFrames frames;
    gatherSatnogsFolder(folder, frames, outcome);
    if (outcome.readable && outcome.recognised) frames.decodeInTimeOrder(store, log, outcome);
    return outcome;
}

}  // namespace orvek
