// The frame log: one line per data frame (two per text dump block). The
// command line prints every line or drops them all; the window shows the most
// recent lines only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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
    explicit RecentFrameLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    void appendLine(std::string_view line) override {
        Entry& entry = nextEntry();
        entry.frame = false;
        entry.text.assign(line);
    }
    void appendFrame(std::string_view timestamp, std::span<const std::uint8_t> bytes) override {
        Entry& entry = nextEntry();
        entry.frame = true;
        entry.timestampSize = timestamp.size();
        entry.text.assign(timestamp);
        entry.text.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::size_t keptLines() const { return kept_; }
    std::uint64_t droppedLines() const { return dropped_; }
    // The kept lines, oldest first, each ended by '\n'; then starts afresh
    // (the storage stays for the next lines).
    std::string take() {
        std::string text;
        forEachKept([&](Entry& entry) {
            if (entry.frame) appendLineOf(text, entry);
            else text += entry.text;
            text += '\n';
        });
        restart();
        return text;
    }
    // The kept lines, oldest first, each without a line end, handed over
    // (the window takes them without copying); then starts afresh.
    std::vector<std::string> takeLines() {
        std::vector<std::string> taken;
        taken.reserve(kept_);
        forEachKept([&](Entry& entry) {
            if (entry.frame) appendLineOf(taken.emplace_back(), entry);
            else taken.push_back(std::move(entry.text));
        });
        restart();
        return taken;
    }

private:
    // A kept line, or a kept frame: its receive time text followed by its bytes.
    struct Entry {
        std::string text;
        std::size_t timestampSize = 0;
        bool frame = false;
    };

    // Where the next line goes; the oldest is let go once the ring is full.
    Entry& nextEntry() {
        if (kept_ == capacity_) ++dropped_;
        else ++kept_;
        if (next_ == entries_.size()) entries_.emplace_back();
        Entry& entry = entries_[next_];
        next_ = (next_ + 1) % capacity_;
        return entry;
    }
    template <class F>
    void forEachKept(F f) {
        std::size_t i = (next_ + capacity_ - kept_) % capacity_;
        for (std::size_t n = 0; n < kept_; ++n, i = (i + 1) % capacity_) f(entries_[i]);
    }
    static void appendLineOf(std::string& out, const Entry& entry) {
        const std::string_view text = entry.text;
        const std::string_view bytes = text.substr(entry.timestampSize);
        appendFrameLine(out, text.substr(0, entry.timestampSize),
                        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    void restart() {
        kept_ = 0;
        dropped_ = 0;
        next_ = 0;
    }

    std::size_t capacity_;
    std::vector<Entry> entries_;  // grows up to capacity_, then reused in a ring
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
std::string countPicture(int count);

}  // namespace orvek
