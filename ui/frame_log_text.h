// The frame log's text box Text5: a read-only, multi-line text with both
// scroll bars that keeps its lines as data and lays out only the lines in
// view. Thousands of lines of a few hundred characters each cost their
// bytes, not a text document's blocks and layouts, so adding a file's lines
// takes about as long as moving them in.
//
// Text can be selected with the mouse (a double click selects a word, a
// triple click a line) and with the keys from a caret, as in a read-only text
// box: the arrows, Home/End and PageUp/PageDown move the caret, with Shift
// they extend the selection, with Ctrl they go by words or to the first and
// last line; the view follows the caret. Ctrl+Up and Ctrl+Down scroll without
// moving it. The selection can be copied (Ctrl+C, the context menu); Ctrl+A
// selects all. What lines it holds and how many is decided by FrameLogView;
// where the caret goes and what is selected, by its TextSelection: this
// class keeps the lines, paints them and turns points into places.
#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QString>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "input/frame_log.h"
#include "ui/frame_log_selection.h"

namespace orvek::ui {

// A line as the readers write it (Latin-1) in UTF-8; lines of plain ASCII,
// nearly all of them, stay as they are.
void latin1ToUtf8(std::string& line);

class FrameLogText : public QAbstractScrollArea, public TextLines {
    Q_OBJECT
public:
    explicit FrameLogText(QWidget* parent = nullptr);

    // Room between the frame and the text, as a text document leaves it.
    static constexpr int kMargin = 4;

    // Lines are kept in UTF-8, each without its line end; a KISS frame is
    // kept as its receive time (Latin-1) and bytes, and its line is written
    // when it is shown.
    qsizetype lineCount() const override { return static_cast<qsizetype>(lines_.size()); }
    QString line(qsizetype i) const override;

    void appendLines(std::vector<FrameLogLine>&& lines);
    void insertLine(qsizetype at, std::string line);
    void replaceLine(qsizetype at, std::string line);
    // count lines from position first on.
    void removeLines(qsizetype first, qsizetype count);
    void clear();

    // The first line of the view (the vertical scroll bar's value).
    qsizetype firstLineInView() const;
    // How many whole lines the view shows.
    int linesInView() const;
    // The beginning of the last line at the bottom of the view.
    void showLastLine();

    // A place in the text: a line and a character within its text.
    using Position = TextPosition;
    // The selection runs from anchor to the cursor (either way round); the
    // cursor is the caret that the keys move.
    void setSelection(Position anchor, Position cursor);
    Position caret() const { return selection_.cursor(); }
    bool hasSelection() const { return selection_.hasSelection(); }
    QString selectedText() const { return selection_.selectedText(); }
    void selectAll();
    void clearSelection() { setSelection({}, {}); }
    // The selected text to the clipboard.
    void copy() const;
    // The place under a point of the viewport: the character boundary nearest to it.
    Position positionAt(const QPoint& point) const;
    // The run of word characters (letters, digits, '_'), of blanks, or the
    // single other character at column of a line, as [first, last) columns.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype line, qsizetype column) const { return selection_.wordAt(line, column); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The line's text in UTF-8.
    static std::string textOf(const FrameLogLine& line);
    void noteWidth(const FrameLogLine& line);
    void updateScrollBars();
    int lineHeight() const;
    void selectionToPrimary() const;
    // The column of a line at x (text coordinates): the nearest character
    // boundary, or the character that x is on.
    qsizetype columnAtX(const QString& s, int x, bool nearest) const;
    int xOf(Position p) const;
    // The view as a caret move sees it.
    CaretView caretView() const;
    void ensureCaretVisible();

    std::deque<FrameLogLine> lines_;
    std::string widest_;  // the longest line seen since the last clear, which sets the text's width
    std::size_t widestSize_ = 0;
    TextSelection selection_{*this};
    bool selecting_ = false;
    QElapsedTimer sinceDoubleClick_;  // a press soon after a double click is a triple click
    QPoint doubleClickAt_;
};

}  // namespace orvek::ui
