// The frame log: one line per data frame (two per text dump block). The
// command line prints every line or drops them all; the window shows the most
// recent lines only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvek {

class FrameLog {
public:
    virtual ~FrameLog() = default;
    // When false the readers do not even build the lines.
    virtual bool enabled() const { return true; }
    // One line, without its line end.
    virtual void appendLine(std::string_view line) = 0;
};

// The whole log as text, every line ended by CR LF.
class TextFrameLog : public FrameLog {
public:
    void appendLine(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

// Keeps the most recent `capacity` lines only, reusing their storage, and
// counts the earlier ones it let go: memory stays bounded however many lines
// a file gives.
class RecentFrameLog : public FrameLog {
public:
    explicit RecentFrameLog(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    void appendLine(std::string_view line) override {
        if (kept_ == capacity_) ++dropped_;
        else ++kept_;
        if (next_ < lines_.size()) lines_[next_].assign(line);
        else lines_.emplace_back(line);
        next_ = (next_ + 1) % capacity_;
    }
    std::size_t keptLines() const { return kept_; }
    std::uint64_t droppedLines() const { return dropped_; }
    // The kept lines, oldest first, each ended by '\n'; then starts afresh.
    std::string take() {
        std::string text;
        std::size_t i = (next_ + capacity_ - kept_) % capacity_;
        for (std::size_t n = 0; n < kept_; ++n, i = (i + 1) % capacity_) {
            text += lines_[i];
            text += '\n';
        }
        kept_ = 0;
        dropped_ = 0;
        next_ = 0;
        return text;
    }
    // The kept lines, oldest first, each without a line end, handed over
    // as they are (the window takes them without copying); then starts afresh.
    std::vector<std::string> takeLines() {
        // Once the ring is full the oldest line is where the next one goes.
        if (kept_ == capacity_) std::rotate(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(next_), lines_.end());
        lines_.resize(kept_);
        std::vector<std::string> taken = std::move(lines_);
        lines_.clear();
        kept_ = 0;
        dropped_ = 0;
        next_ = 0;
        return taken;
    }

private:
    std::size_t capacity_;
    std::vector<std::string> lines_;  // grows up to capacity_, then reused in a ring
    std::size_t next_ = 0;            // where the next line goes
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
