// The frame log Text5 as the window shows it: the most recent lines only (a
// scroll-back of kFrameLogScrollBack lines), appended in blocks, with a first
// line that says how many earlier lines were dropped and the newest line in
// view. orvek-decode --log prints every line.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/frame_log.h"

namespace orvek::ui {

class FrameLogText;

inline constexpr int kFrameLogScrollBack = 5000;

// The most recent lines of a file as a reader gives them (Latin-1), kept in
// a ring that reuses its strings, with a count of the earlier ones let go:
// no more are kept than Text5 shows.
class RecentFrameLines : public FrameLog {
public:
    explicit RecentFrameLines(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    void appendLine(std::string_view line) override;
    std::size_t keptLines() const { return kept_; }
    std::uint64_t droppedLines() const { return dropped_; }
    // The kept lines, oldest first, in UTF-8; then starts afresh.
    std::vector<std::string> takeLines();

private:
    std::size_t capacity_;
    std::vector<std::string> lines_;  // grows up to capacity_, then reused in a ring
    std::size_t next_ = 0;            // where the next line goes
    std::size_t kept_ = 0;
    std::uint64_t dropped_ = 0;
};

class FrameLogView : public QObject {
    Q_OBJECT
public:
    explicit FrameLogView(FrameLogText* text, int scrollBack = kFrameLogScrollBack);

    // Appends the lines (UTF-8, without line ends); earlierDropped: lines
    // that came before them and were already let go. Lines beyond the
    // scroll-back are dropped from the top.
    void appendLines(std::vector<std::string>&& lines, std::uint64_t earlierDropped = 0);
    // The same for lineCount lines joined by '\n' (without a last line end).
    void appendLines(const QString& text, qsizetype lineCount, std::uint64_t earlierDropped = 0);

    int scrollBack() const { return scrollBack_; }
    void setScrollBack(int lines);
    // Lines shown, the dropped-lines line not counted.
    qsizetype shownLines() const { return shown_; }
    std::uint64_t droppedLines() const { return dropped_; }
    // The first line once lines were dropped.
    static QString droppedNote(std::uint64_t dropped, int scrollBack);

signals:
    void scrollBackChanged(int lines);

protected:
    // Text5 with focus keeps the keys that scroll it, which otherwise browse records.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trim();

    FrameLogText* text_;
    int scrollBack_;
    qsizetype shown_ = 0;
    std::uint64_t dropped_ = 0;
    bool hasNote_ = false;
};

}  // namespace orvek::ui
