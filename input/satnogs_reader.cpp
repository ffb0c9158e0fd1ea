#include "input/satnogs_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <sys/stat.h>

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
    if (frames.size() == before && outcome.skippedEntries == 0 && outcome.unreadRest.empty() && outcome.notes.empty())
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
        const std::optional<SatnogsCsvLine> parts = splitSatnogsCsvLine(line);
        if (!parts) return noteSkipped(outcome_, where + "no \"time|frame\": \"" + shown(line) + "\"");
        const auto at = parseUtcTime(parts->time);
        if (!at) return noteSkipped(outcome_, where + "bad time \"" + shown(parts->time) + "\"");
        const std::size_t mark = frames_.mark();
        if (auto why = appendHexBytes(parts->frame, frames_.bytes()))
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

// The string values of a record that a reader looks at, and what else it is.
struct RecordFields {
    bool object = false;
    std::optional<std::string> frame;      // nothing: missing, or not a text
    std::optional<std::string> timestamp;
    std::string stopReason;                // a value that stops the file (a number past a double)
};

// Takes the events of one record from the parser and keeps only "frame" and
// "timestamp" of the record itself: whatever else it holds is passed over
// without being stored.
class RecordSax : public nlohmann::json_sax<Json> {
public:
    explicit RecordSax(RecordFields& fields) : fields_(fields) {}

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t& value) override {
        if (depth_ == 1 && key_) *key_ = std::move(value);
        key_ = nullptr;
        return true;
    }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) fields_.object = true;
        key_ = nullptr;
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        key_ = nullptr;
        if (depth_ != 1) return true;
        // A key given twice counts as its last value, as a parsed object keeps it.
        if (name == "frame") key_ = &fields_.frame;
        else if (name == "timestamp") key_ = &fields_.timestamp;
        if (key_) key_->reset();
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        key_ = nullptr;
        ++depth_;
        return true;
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
        errorAt = position;
        if (e.id == 406) {
            // A number too large for a double: the text is JSON, the parser cannot go on.
            std::string why = e.what();
            if (const std::size_t end = why.find("] "); end != std::string::npos) why.erase(0, end + 2);
            fields_.stopReason = why;
        }
        return false;
    }

    std::size_t errorAt = 0;  // where the record's text is broken, from 1; 0 when it is not

private:
    bool scalar() {
        key_ = nullptr;
        return true;
    }
    bool close() {
        --depth_;
        key_ = nullptr;
        return true;
    }
    RecordFields& fields_;
    int depth_ = 0;
    std::optional<std::string>* key_ = nullptr;
};

void readJsonRecord(const RecordFields& record, long number, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::string where = "record " + std::to_string(number) + " skipped: ";
    if (!record.object) return noteSkipped(outcome, where + "not an object");
    if (!record.frame) return noteSkipped(outcome, where + "no \"frame\" text");
    if (!record.timestamp) return noteSkipped(outcome, where + "no \"timestamp\" text");
    if (record.frame->size() >= kMaxJsonString || record.timestamp->size() >= kMaxJsonString)
        return noteSkipped(outcome, where + "a \"frame\" or \"timestamp\" text of " + std::to_string(kMaxJsonString) +
                                        " characters or more");
    const std::string& timeText = *record.timestamp;
    bool outsideYears = false;
    const auto at = parseIsoTime(timeText, &outsideYears);
    if (!at && outsideYears)
        return noteSkipped(outcome, where + "time \"" + shown(timeText) + "\" is outside the years 0001 to 9999 (UTC)");
    if (!at) return noteSkipped(outcome, where + "bad time \"" + shown(timeText) + "\"");
    const std::size_t mark = frames.mark();
    if (auto why = appendHexBytes(*record.frame, frames.bytes())) return noteSkipped(outcome, where + *why);
    frames.addFrom(mark, *at);
}

// An API file fed in pieces of any size: the array is split into its records
// here, and each record alone goes to the parser, so that memory holds one
// record at a time, never the file. A string is kept up to kMaxJsonString
// bytes (no frame or time comes near that), bytes that are not UTF-8 become
// U+FFFD (the parser would stop the file at them), and values nested deeper
// than kMaxJsonDepth stop the file.
class JsonRecordReader {
public:
    JsonRecordReader(ReceivedFrames& frames, FileOutcome& outcome) : frames_(frames), outcome_(outcome) {}

    // False once the rest of the input need not be fed.
    bool done() const { return state_ == State::Finished; }

    void feed(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size() && state_ != State::Finished) {
            // Most of a file is plain ASCII inside strings: taken a run at a time.
            if (const std::size_t run = plainRun(bytes.substr(i)); run > 0) {
                if (!cut_) {
                    const std::size_t kept = stringLength_ < kMaxJsonString ? std::min(run, kMaxJsonString - stringLength_) : 0;
                    record_.append(bytes.substr(i, kept));
                    stringLength_ += kept;
                    if (kept < run) {
                        i += kept;
                        offset_ += kept;
                        take(static_cast<unsigned char>(bytes[i++]));  // cuts the string here
                        ++offset_;
                        continue;
                    }
                }
                i += run;
                offset_ += run;
                continue;
            }
            take(static_cast<unsigned char>(bytes[i++]));
            ++offset_;
        }
    }

    // The end of the input; stopped: a cancel cut it there.
    void finish(bool stopped) {
        if (state_ == State::Finished) return;
        if (stopped) {
            outcome_.stoppedAt = "after record " + std::to_string(records_);
            state_ = State::Finished;
            return;
        }
        if (state_ == State::Start) {
            outcome_.notes.push_back("holds no frames: the file is empty");
        } else if (state_ != State::AfterArray) {
            broken(offset_);
        }
        state_ = State::Finished;
    }

    long records() const { return records_; }

private:
    enum class State { Start, BeforeValue, InValue, AfterValue, AfterArray, Finished };

    static bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // How many bytes from the start of bytes are plain ASCII characters of the
    // current string (no quote, backslash, zero byte or byte of a sequence).
    std::size_t plainRun(std::string_view bytes) const {
        if (state_ != State::InValue || !inString_ || utf8Left_ > 0 || escapeLeft_ > 0) return 0;
        std::size_t n = 0;
        while (n < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[n]);
            if (c == '"' || c == '\\' || c == 0 || c >= 0x80) break;
            ++n;
        }
        return n;
    }

    void take(unsigned char c) {
        switch (state_) {
            case State::Start:
                if (space(c) || skipBom(c)) return;
                if (c != '[') return notAnArray();
                state_ = State::BeforeValue;
                emptyArrayAllowed_ = true;
                return;
            case State::BeforeValue:
                if (space(c)) return;
                if (c == ']' && emptyArrayAllowed_) {
                    state_ = State::AfterArray;
                    return;
                }
                if (c == ',' || c == ']') return broken(offset_ + 1);
                state_ = State::InValue;
                recordStart_ = offset_;
                record_.clear();
                depth_ = 0;
                [[fallthrough]];
            case State::InValue: return valueByte(c);
            case State::AfterValue:
                if (space(c)) return;
                if (c == ',') {
                    state_ = State::BeforeValue;
                    emptyArrayAllowed_ = false;
                } else if (c == ']') {
                    state_ = State::AfterArray;
                } else {
                    broken(offset_ + 1);
                }
                return;
            case State::AfterArray:
                if (!space(c)) broken(offset_ + 1);
                return;
            case State::Finished: return;
        }
    }

    bool skipBom(unsigned char c) {
        static constexpr unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
        if (offset_ < 3 && offset_ == bomSeen_ && c == kBom[offset_]) {
            ++bomSeen_;
            return true;
        }
        return false;
    }

    void valueByte(unsigned char c) {
        if (c == 0) return broken(offset_ + 1);  // never JSON; a sparse file's hole starts so
        if (inString_) return stringByte(c);
        if (depth_ == 0 && (c == ',' || c == ']')) {
            endRecord();
            if (state_ != State::Finished) take(c);
            return;
        }
        if (c == '"') {
            inString_ = true;
            stringLength_ = 0;
            cut_ = false;
        } else if (c == '{' || c == '[') {
            if (++depth_ > kMaxJsonDepth) {
                outcome_.unreadRest = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels at byte " +
                                      std::to_string(offset_ + 1) + ": nothing after record " +
                                      std::to_string(records_) + " was read";
                state_ = State::Finished;
                return;
            }
        } else if (c == '}' || c == ']') {
            if (--depth_ < 0) return broken(offset_ + 1);
            if (depth_ == 0) {
                record_.push_back(static_cast<char>(c));
                endRecord();
                if (state_ != State::Finished) state_ = State::AfterValue;
                return;
            }
        }
        record_.push_back(static_cast<char>(c));
    }

    void stringByte(unsigned char c) {
        if (utf8Left_ > 0) {
            if ((c & 0xC0) == 0x80 && (c >= utf8Low_ && c <= utf8High_)) {
                utf8_.push_back(static_cast<char>(c));
                utf8Low_ = 0x80;
                utf8High_ = 0xBF;
                if (--utf8Left_ == 0) keep(utf8_, true);
                return;
            }
            utf8Left_ = 0;
            keep(kReplacement, true);  // a sequence cut short; c is looked at anew
        }
        if (escapeLeft_ > 0) {
            --escapeLeft_;
            if (c == 'u' && escapeLeft_ == 0 && escapeStart_) escapeLeft_ = 4;
            escapeStart_ = false;
            return keep(std::string_view(reinterpret_cast<const char*>(&c), 1), false);
        }
        if (c == '\\') {
            escapeLeft_ = 1;
            escapeStart_ = true;
            return keep("\\", true);
        }
        if (c == '"') {
            inString_ = false;
            record_.push_back('"');
            return;
        }
        if (c < 0x80) return keep(std::string_view(reinterpret_cast<const char*>(&c), 1), true);
        // The lead byte of a UTF-8 sequence and the range its next byte must be in.
        utf8_.assign(1, static_cast<char>(c));
        utf8Low_ = 0x80;
        utf8High_ = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) utf8Left_ = 1;
        else if (c >= 0xE0 && c <= 0xEF) utf8Left_ = 2;
        else if (c >= 0xF0 && c <= 0xF4) utf8Left_ = 3;
        else return keep(kReplacement, true);
        if (c == 0xE0) utf8Low_ = 0xA0;
        if (c == 0xED) utf8High_ = 0x9F;
        if (c == 0xF0) utf8Low_ = 0x90;
        if (c == 0xF4) utf8High_ = 0x8F;
    }

    // Appends a piece of a string, up to its limit; the string is cut only
    // where a character or an escape begins.
    void keep(std::string_view piece, bool begins) {
        if (cut_) return;
        if (stringLength_ >= kMaxJsonString && begins) {
            // Cut between two characters; a high surrogate left alone would
            // break the text, so one before the cut goes too.
            cut_ = true;
            if (record_.size() >= 6) {
                const std::string_view last(record_.data() + record_.size() - 6, 6);
                if (last[0] == '\\' && (last[1] == 'u') && (last[2] == 'd' || last[2] == 'D') &&
                    std::strchr("89abAB", last[3]) != nullptr)
                    record_.resize(record_.size() - 6);
            }
            return;
        }
        record_.append(piece);
        stringLength_ += piece.size();
    }

    void endRecord() {
        ++records_;
        RecordFields fields;
        RecordSax sax(fields);
        const bool ok = Json::sax_parse(record_.begin(), record_.end(), &sax);
        if (!fields.stopReason.empty()) {
            outcome_.unreadRest = "the JSON text could not be read on (" + printableText(fields.stopReason) +
                                  "): nothing after record " + std::to_string(records_ - 1) + " was read";
            state_ = State::Finished;
        } else if (!ok) {
            --records_;
            broken(recordStart_ + std::max<std::size_t>(sax.errorAt, 1));
        } else {
            readJsonRecord(fields, records_, frames_, outcome_);
            state_ = State::AfterValue;
        }
        // A huge record leaves no huge buffer behind.
        if (record_.capacity() > (std::size_t{1} << 20)) std::string().swap(record_);
        record_.clear();
    }

    void notAnArray() {
        outcome_.unreadRest = "not read: not a JSON array of telemetry records";
        state_ = State::Finished;
    }

    void broken(std::uint64_t byte) {
        outcome_.unreadRest = "the JSON text is cut short or broken at byte " + std::to_string(byte) +
                              ": nothing after record " + std::to_string(records_) + " was read";
        state_ = State::Finished;
    }

    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

    ReceivedFrames& frames_;
    FileOutcome& outcome_;
    State state_ = State::Start;
    std::uint64_t offset_ = 0;  // bytes taken before the current one
    std::uint64_t bomSeen_ = 0;
    bool emptyArrayAllowed_ = false;
    std::string record_;
    std::uint64_t recordStart_ = 0;
    long records_ = 0;
    int depth_ = 0;
    bool inString_ = false;
    bool cut_ = false;
    std::size_t stringLength_ = 0;
    int escapeLeft_ = 0;
    bool escapeStart_ = false;
    int utf8Left_ = 0;
    unsigned char utf8Low_ = 0x80, utf8High_ = 0xBF;
    std::string utf8_;
};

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

// Why an entry named as a demoddata file holds no frame to read, or empty for
// a regular file (a link to one included). Looked at without opening it: a
// FIFO would wait for a writer.
std::string notAFrameFile(const std::filesystem::path& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        const int err = errno;
        struct stat link {};
        const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        if (err == ELOOP) return "a link loop";
        if (isLink && err == ENOENT) return "a link to nothing";
        return std::strerror(err);
    }
    const char* what = nullptr;
    switch (fileKindOf(target.st_mode)) {
        case FileKind::Regular: return {};
        case FileKind::Folder: what = "a folder"; break;
        case FileKind::Fifo: what = "a FIFO"; break;
        case FileKind::Device: what = "a device"; break;
        case FileKind::Socket: what = "a socket"; break;
        case FileKind::Other: what = "something other than a file"; break;
    }
    struct stat link {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return isLink ? std::string("a link to ") + what : std::string(what) + ", not a file";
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

// One SatNOGS file read alone: its frames gathered, then decoded oldest first.
FileOutcome readGathered(FrameDecoder& decoder, const std::string& path, FrameLog& log, ReadProgress* progress,
                         void (*gather)(const std::string&, ReceivedFrames&, FileOutcome&, ReadProgress*)) {
    FileOutcome outcome;
    outcome.path = path;
    ReceivedFrames frames;
    gather(path, frames, outcome, progress);
    if (outcome.readable) frames.decodeInTimeOrder(decoder, log, outcome, progress);
    return outcome;
}

// The same for a text already in memory.
void readGatheredText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome,
                      ReadProgress* progress,
                      void (*gather)(std::string_view, ReceivedFrames&, FileOutcome&, ReadProgress*)) {
    ReceivedFrames frames;
    gather(text, frames, outcome, progress);
    frames.decodeInTimeOrder(decoder, log, outcome, progress);
}

// Reads the file into sink; when it cannot be read, the file is unreadable
// and none of the frames gathered from it (those after before) are kept.
bool readGatheringFile(const std::string& path, const ByteSink& sink, ReceivedFrames& frames, std::size_t before,
                       FileOutcome& outcome, ReadProgress* progress) {
    if (readFileInPieces(path, sink, outcome.error, progress)) return true;
    outcome.readable = false;
    frames.keepFirst(before);
    return false;
}

}  // namespace

std::optional<SatnogsCsvLine> splitSatnogsCsvLine(std::string_view line) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    const auto trimmed = [](std::string_view s) {
        const std::size_t first = s.find_first_not_of(" \t\r");
        if (first == std::string_view::npos) return std::string_view();
        return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
    };
    return SatnogsCsvLine{trimmed(line.substr(0, bar)), trimmed(line.substr(bar + 1))};
}

void gatherSatnogsCsvText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome) {
    const std::size_t before = frames.size();
    CsvReader reader(frames, outcome);
    reader.feed(text);
    reader.finish();
    noteEmpty(outcome, frames, before);
}

void readSatnogsCsvText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome,
                        ReadProgress* progress) {
    // The text is gathered at once; only its decoding tells progress.
    readGatheredText(decoder, text, log, outcome, progress,
                     [](std::string_view t, ReceivedFrames& frames, FileOutcome& o, ReadProgress*) {
                         gatherSatnogsCsvText(t, frames, o);
                     });
}

void gatherSatnogsCsv(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome, ReadProgress* progress) {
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
    if (!readGatheringFile(path, sink, frames, before, outcome, progress)) return;
    if (readingStopped(progress)) return reader.stop();
    reader.finish();
    noteEmpty(outcome, frames, before);
}

FileOutcome readSatnogsCsv(FrameDecoder& decoder, const std::string& path, FrameLog& log, ReadProgress* progress) {
    return readGathered(decoder, path, log, progress, gatherSatnogsCsv);
}

void gatherSatnogsJsonText(std::string_view text, ReceivedFrames& frames, FileOutcome& outcome,
                           ReadProgress* progress) {
    const std::size_t before = frames.size();
    JsonRecordReader reader(frames, outcome);
    // Fed in pieces so that an open command that shows its progress may stop it.
    for (std::size_t at = 0; at < text.size() && !reader.done(); at += kReadPieceSize) {
        reader.feed(text.substr(at, kReadPieceSize));
        if (!keepReading(progress, std::min<std::uint64_t>(at + kReadPieceSize, text.size()), text.size())) break;
    }
    reader.finish(readingStopped(progress));
    noteEmpty(outcome, frames, before);
}

void readSatnogsJsonText(FrameDecoder& decoder, std::string_view text, FrameLog& log, FileOutcome& outcome,
                         ReadProgress* progress) {
    readGatheredText(decoder, text, log, outcome, progress, gatherSatnogsJsonText);
}

void gatherSatnogsJson(const std::string& path, ReceivedFrames& frames, FileOutcome& outcome, ReadProgress* progress) {
    const std::size_t before = frames.size();
    JsonRecordReader reader(frames, outcome);
    // A hole of a sparse file is zero bytes, never JSON: the reader stops at
    // its first byte, so the hole is never held in memory.
    const ByteSink sink{[&](std::string_view bytes) { reader.feed(bytes); },
                        [&](std::uint64_t n) {
                            if (n > 0) reader.feed(std::string_view("\0", 1));
                        }};
    if (!readGatheringFile(path, sink, frames, before, outcome, progress)) return;
    reader.finish(readingStopped(progress));
    noteEmpty(outcome, frames, before);
}

FileOutcome readSatnogsJson(FrameDecoder& decoder, const std::string& path, FrameLog& log, ReadProgress* progress) {
    return readGathered(decoder, path, log, progress, gatherSatnogsJson);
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

void gatherSatnogsFolder(const std::string& folder, ReceivedFrames& frames, FileOutcome& outcome,
                         ReadProgress* progress) {
    const std::size_t before = frames.size();
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder, ec)) return gatherDemoddataFile(folder, frames, outcome);
    std::vector<std::filesystem::path> names;
    if (!listFolder(folder, names, outcome)) return;
    int others = 0, notFiles = 0;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!keepReading(progress, i, names.size())) break;
        const auto& path = names[i];
        const std::string name = path.filename().string();
        const auto at = demoddataTime(name);
        if (!at) {
            ++others;
            continue;
        }
        if (const std::string why = notAFrameFile(path); !why.empty()) {
            // Named as a frame file, yet no file to read: told with what it is.
            if (notFiles++ < 20) outcome.notes.push_back(name + " left alone: " + why);
            continue;
        }
        std::string error;
        if (!readFrameFile(path, bytes, error)) {
            noteSkipped(outcome, name + " skipped: " + error);
            continue;
        }
        frames.add(*at, bytes.data(), bytes.size());
    }
    if (notFiles > 20)
        outcome.notes.push_back(std::to_string(notFiles - 20) + " more named as demoddata files left alone: not files");
    if (frames.size() == before && outcome.skippedEntries == 0) outcome.notes.push_back("holds no demoddata files");
    if (others > 0)
        outcome.notes.push_back(std::to_string(others) + (others == 1 ? " other file" : " other files") +
                                " left alone (not named data_<observation>_<YYYY-MM-DDTHH-MM-SS>)");
}

FileOutcome readSatnogsFolder(FrameDecoder& decoder, const std::string& folder, FrameLog& log, ReadProgress* progress) {
    FileOutcome outcome;
    outcome.path = folder;
    ReceivedFrames frames;
    gatherSatnogsFolder(folder, frames, outcome, progress);
    if (outcome.readable && outcome.recognised) frames.decodeInTimeOrder(decoder, log, outcome, progress);
    return outcome;
}

}  // namespace orvek
