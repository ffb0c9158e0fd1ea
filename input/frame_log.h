// The frame log: one line per data frame (two per text dump block). The
// command line prints every line or drops them all; the window shows the most
// recent lines only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/hex_digits.h"

namespace orvek {

// Appends the log line of a KISS data frame to out: its receive time text,
// its byte count in the "000" picture and its bytes in upper-case hex,
// "TIME | COUNT | HEX". bytes are the frame's bytes after its command byte.
inline void appendFrameLine(std::string& out, std::string_view timestamp, std::span<const std::uint8_t> bytes) {
    // The count as countPicture writes it: at least three digits, zero-filled.
    char digits[24];
    std::size_t n = 0;
    std::size_t count = bytes.size();
    do {
        digits[n++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count != 0);
    while (n < 3) digits[n++] = '0';
    const std::size_t at = out.size();
    out.resize(at + timestamp.size() + 3 + n + 3 + 2 * bytes.size());
    char* p = out.data() + at;
    p = std::copy(timestamp.begin(), timestamp.end(), p);
    p = std::copy_n(" | ", 3, p);
    while (n > 0) *p++ = digits[--n];
    p = std::copy_n(" | ", 3, p);
    writeUpperHex(bytes.data(), bytes.size(), p);
}

// One line of the frame log as it is kept: a finished line, or a KISS data
// frame (its receive time text and bytes) whose line is written only when
// it is read. A day's file gives many more frames than are ever shown, and
// the few shown are written as they are looked at.
class FrameLogLine {
public:
    FrameLogLine() = default;
    FrameLogLine(std::string line) : data_(std::move(line)) {}

    void assignLine(std::string_view line) {
        frame_ = false;
        timestampSize_ = 0;
        data_.assign(line);
    }
    void assignFrame(std::string_view timestamp, std::span<const std::uint8_t> bytes) {
        frame_ = true;
        timestampSize_ = timestamp.size();
        data_.assign(timestamp);
        data_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    bool isFrame() const { return frame_; }
    // The line's length in bytes, without writing it.
    std::size_t size() const {
        if (!frame_) return data_.size();
        std::size_t digits = 3;
        for (std::size_t count = frameBytes().size(); count >= 1000; count /= 10) ++digits;
        return timestampSize_ + 3 + digits + 3 + 2 * frameBytes().size();
    }
    // The receive time text of a frame; for a finished line, the line.
    std::string_view timestamp() const { return frame_ ? std::string_view(data_).substr(0, timestampSize_) : std::string_view(data_); }
    // Appends the line to out.
    void appendTo(std::string& out) const {
        if (frame_) appendFrameLine(out, timestamp(), frameBytes());
        else out.append(data_);
    }
    std::string text() const {
        if (!frame_) return data_;
        std::string line;
        appendTo(line);
        return line;
    }
    // The finished line, handed over (a frame's line is written first).
    std::string takeText() {
        if (frame_) return text();
        return std::move(data_);
    }

private:
    std::span<const std::uint8_t> frameBytes() const {
        const std::string_view bytes = std::string_view(data_).substr(timestampSize_);
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    }

    std::string data_;  // the line, or a frame's receive time text followed by its bytes
    std::size_t timestampSize_ = 0;
    bool frame_ = false;
};

// Finished lines as kept lines.
inline std::vector<FrameLogLine> frameLogLines(std::vector<std::string>&& lines) {
    std::vector<FrameLogLine> kept;
    kept.reserve(lines.size());
    for (std::string& line : lines) kept.emplace_back(std::move(line));
    lines.clear();
    return kept;
}

class FrameLog {
public:
    virtual ~FrameLog() = default;
    // When false the readers do not even build the lines.
    virtual bool enabled() const { return true; }
    // One line, without its line end.
    virtual void appendLine(std::string_view line) = 0;
    // A KISS data frame: its receive time text and its bytes after the
    // command byte. Its line is the one appendFrameLine writes, handed to
    // appendLine; a log that keeps few lines may keep the frame and write
    // the line only when it is asked for.
    virtual void appendFrame(std::string_view timestamp, std::span<const std::uint8_t> bytes) {
        line_.clear();
        appendFrameLine(line_, timestamp, bytes);
        appendLine(line_);
    }

private:
    std::string line_;  // reused from frame to frame
};

// The whole log as text, every line ended by CR LF.
class TextFrameLog : public FrameLog {
public:
    void appendLine(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    void appendFrame(std::string_view timestamp, std::span<const std::uint8_t> bytes) override {
        appendFrameLine(text, timestamp, bytes);
        text.append("\r\n");
    }
    std::string text;
};

// Keeps the most recent `capacity` lines only, reusing their storage, and
// counts the earlier ones it let go: memory stays bounded however many lines
// a file gives. A KISS data frame is kept as its receive time and bytes, and
// its line is written only if it is still kept when the lines are taken: a
// day's file gives many more frames than the window shows.
class RecentFrameLog : public FrameLog {
public:
    explicit RecentFrameLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {
        // The ring's places are made once, not moved at every growth.
        entries_.reserve(std::min<std::size_t>(capacity_, 1 << 16));
    }
    void appendLine(std::string_view line) override { nextEntry().assignLine(line); }
    void appendFrame(std::string_view timestamp, std::span<const std::uint8_t> bytes) override {
        nextEntry().assignFrame(timestamp, bytes);
    }

    std::uint64_t droppedLines() const { return dropped_; }
    // The kept lines, oldest first, handed over (frames kept as frames: the
    // window writes the lines it shows); then starts afresh.
    std::vector<FrameLogLine> takeKept() {
        std::vector<FrameLogLine> taken;
        taken.reserve(kept_);
        forEachKept([&](FrameLogLine& entry) { taken.push_back(std::move(entry)); });
        restart();
        return taken;
    }

private:
    // Where the next line goes; the oldest is let go once the ring is full.
    FrameLogLine& nextEntry() {
        if (kept_ == capacity_) ++dropped_;
        else ++kept_;
        if (next_ == entries_.size()) entries_.emplace_back();
        FrameLogLine& entry = entries_[next_];
        next_ = (next_ + 1) % capacity_;
        return entry;
    }
    template <class F>
    void forEachKept(F f) {
        std::size_t i = (next_ + capacity_ - kept_) % capacity_;
        for (std::size_t n = 0; n < kept_; ++n, i = (i + 1) % capacity_) f(entries_[i]);
    }
    void restart() {
        kept_ = 0;
        dropped_ = 0;
        next_ = 0;
    }

    std::size_t capacity_;
    std::vector<FrameLogLine> entries_;  // grows up to capacity_, then reused in a ring
    std::size_t next_ = 0;        // where the next line goes
    std::size_t kept_ = 0;
    std::uint64_t dropped_ = 0;
};

class NullFrameLog : public FrameLog {
public:
    bool enabled() const override { return false; }
    void appendLine(std::string_view) override {}
};

// A count in the "000" picture: at least three digits, zero-filled.
inline std::string countPicture(int count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return count < 0 ? "-" + digits : digits;
}

}  // namespace orvek
