// The frame log Text5 as the window shows it: the most recent lines only (a
// scroll-back of kFrameLogScrollBack lines), appended in blocks, with a first
// line that says how many earlier lines were dropped and the newest line in
// view. orvek-decode --log prints every line.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "input/frame_log.h"

namespace orvek::ui {

class FrameLogText;

inline constexpr int kFrameLogScrollBack = 5000;

class FrameLogView : public QObject {
    Q_OBJECT
public:
    explicit FrameLogView(FrameLogText* text, int scrollBack = kFrameLogScrollBack);

    // Appends the lines (UTF-8, without line ends); earlierDropped: lines
    // that came before them and were already let go. Lines beyond the
    // scroll-back are dropped from the top.
    void appendLines(std::vector<std::string>&& lines, std::uint64_t earlierDropped = 0);
    void appendLines(std::vector<FrameLogLine>&& lines, std::uint64_t earlierDropped = 0);
    // The same for lineCount lines joined by '\n' (without a last line end).
    void appendLines(const QString& text, qsizetype lineCount, std::uint64_t earlierDropped = 0);
    // The same for lines as the readers write them (Latin-1), KISS frames
    // kept as frames.
    void appendReaderLines(std::vector<FrameLogLine>&& lines, std::uint64_t earlierDropped = 0);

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
    // Text5 with focus keeps the keys that move its caret and scroll it, which otherwise browse records.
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
