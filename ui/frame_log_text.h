// The frame log's text box Text5: a read-only, multi-line text with both
// scroll bars that keeps its lines as data and lays out only the lines in
// view. Thousands of lines of a few hundred characters each cost their
// bytes, not a text document's blocks and layouts, so adding a file's lines
// takes about as long as moving them in.
//
// Text can be selected with the mouse (a double click selects a line) and
// copied (Ctrl+C, the context menu); Ctrl+A selects all. The keys scroll the
// text. What lines it holds and how many is decided by FrameLogView.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <deque>
#include <string>
#include <vector>

namespace orvek::ui {

class FrameLogText : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit FrameLogText(QWidget* parent = nullptr);

    // Room between the frame and the text, as a text document leaves it.
    static constexpr int kMargin = 4;

    // Lines are kept in UTF-8, each without its line end.
    qsizetype lineCount() const { return static_cast<qsizetype>(lines_.size()); }
    QString line(qsizetype i) const;
    // Every line, joined by '\n' (no line end after the last).
    QString toPlainText() const;

    void appendLines(std::vector<std::string>&& lines);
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
    struct Position {
        qsizetype line = 0;
        qsizetype column = 0;
        friend bool operator==(const Position&, const Position&) = default;
    };
    // The selection runs from anchor to the cursor (either way round).
    void setSelection(Position anchor, Position cursor);
    bool hasSelection() const { return !(anchor_ == cursor_); }
    QString selectedText() const;
    void selectAll();
    void clearSelection() { setSelection({}, {}); }
    // The selected text to the clipboard.
    void copy() const;
    // The place under a point of the viewport.
    Position positionAt(const QPoint& point) const;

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
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void noteWidth(const std::string& line);
    void updateScrollBars();
    int lineHeight() const;
    // The selection in reading order.
    std::pair<Position, Position> orderedSelection() const;
    void selectionToPrimary() const;

    std::deque<std::string> lines_;
    std::string widest_;  // the longest line seen since the last clear, which sets the text's width
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
};

}  // namespace orvek::ui
