// The frame log Text5 as the window shows it: the most recent lines only (a
// scroll-back of kFrameLogScrollBack lines), appended in blocks, with a first
// line that says how many earlier lines were dropped and the newest line in
// view. orvek-decode --log prints every line.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QPlainTextEdit;

namespace orvek::ui {

inline constexpr int kFrameLogScrollBack = 5000;

class FrameLogView : public QObject {
    Q_OBJECT
public:
    explicit FrameLogView(QPlainTextEdit* edit, int scrollBack = kFrameLogScrollBack);

    // Appends lineCount lines (text holds them joined by '\n', without a last
    // line end); earlierDropped: lines that came before them and were already
    // let go. Lines beyond the scroll-back are dropped from the top.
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
    void showNewest();

    QPlainTextEdit* edit_;
    int scrollBack_;
    qsizetype shown_ = 0;
    std::uint64_t dropped_ = 0;
    bool hasNote_ = false;
};

}  // namespace orvek::ui
