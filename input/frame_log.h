// The frame log: one line per data frame (two per text dump block), appended
// and never cleared. The window keeps it as text with CR LF line ends; the
// command line prints it or drops it.
#pragma once

#include <string>
#include <string_view>

namespace orvek {

class FrameLog {
public:
    virtual ~FrameLog() = default;
    // When false the readers do not even build the lines.
    virtual bool enabled() const { return true; }
    // One line, without its line end.
    virtual void appendLine(std::string_view line) = 0;
};

// The log as the window holds it: every line ended by CR LF.
class TextFrameLog : public FrameLog {
public:
    void appendLine(std::string_view line) override {
        text.append(line);
        text.append("\r\n");
    }
    std::string text;
};

class NullFrameLog : public FrameLog {
public:
    bool enabled() const override { return false; }
    void appendLine(std::string_view) override {}
};

// A count in the "000" picture: at least three digits, zero-filled.
std::string countPicture(int count);

}  // namespace orvek
