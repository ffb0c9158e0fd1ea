// The caret and selection of the frame log's text (Text5), apart from how it
// is painted: places in the text, the word and line rules of a double click
// and of Ctrl+Left/Right, which key moves the caret where, and how a
// selection follows lines put in or taken out. Nothing here knows pixels;
// where a move needs them (Up and Down keep the caret's x across lines of
// any font), the view answers through CaretView.
#pragma once

#include <QString>
#include <Qt>
#include <functional>
#include <optional>
#include <utility>

namespace orvek::ui {

// A place in the text: a line and a character within its text.
struct TextPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

// The lines the selection is made in.
class TextLines {
public:
    virtual ~TextLines() = default;
    virtual qsizetype lineCount() const = 0;
    virtual QString line(qsizetype i) const = 0;
};

// Where the keys send the caret.
enum class CaretMove {
    CharLeft,
    CharRight,
    WordLeft,
    WordRight,
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    // Ctrl+Up and Ctrl+Down scroll the view and leave the caret where it is.
    ScrollUp,
    ScrollDown,
};

struct CaretKey {
    CaretMove move;
    bool extend = false;  // Shift: the selection grows with the caret
    friend bool operator==(const CaretKey&, const CaretKey&) = default;
};

// The move a key makes, or none for a key the text leaves to others.
std::optional<CaretKey> caretKey(int key, Qt::KeyboardModifiers modifiers);

// What a move needs to know of the view: the lines in it and, for Up, Down
// and the pages, the x of a place and the place on a line nearest to an x
// (in whatever unit the view measures; the selection only keeps the number).
struct CaretView {
    qsizetype firstLine = 0;
    int lines = 1;
    std::function<int(TextPosition)> xOf;
    std::function<qsizetype(qsizetype line, int x)> columnAt;
};

class TextSelection {
public:
    explicit TextSelection(const TextLines& lines) : lines_(lines) {}

    TextPosition anchor() const { return anchor_; }
    // The caret that the keys move; the selection runs from the anchor to it.
    TextPosition cursor() const { return cursor_; }
    bool hasSelection() const { return !(anchor_ == cursor_); }
    // The selection in reading order.
    std::pair<TextPosition, TextPosition> ordered() const;
    // False when nothing changed.
    bool set(TextPosition anchor, TextPosition cursor);
    QString selectedText() const;
    // These too say whether the selection changed (selectAll: not without lines).
    bool selectAll();
    bool selectLine(qsizetype line);
    // The word (see wordAt) at a character of a line.
    bool selectWord(qsizetype line, qsizetype column);

    // A place on an existing line and within its text (the first place when there are no lines).
    TextPosition clamped(TextPosition p) const;
    // The run of word characters (letters, digits, '_'), of blanks, or the
    // single other character at column of a line, as [first, last) columns.
    std::pair<qsizetype, qsizetype> wordAt(qsizetype line, qsizetype column) const;
    // Ctrl+Right: to the start of the next word (past the blanks after this
    // one), from a line's end to the next line.
    TextPosition wordRight(TextPosition p) const;
    // Ctrl+Left: to the start of this or the previous word, from a line's
    // start to the end of the line before.
    TextPosition wordLeft(TextPosition p) const;
    // Where a key moves the caret from: the caret, brought into the view
    // when the view was scrolled away from it.
    TextPosition caretInView(const CaretView& view) const;

    // Moves the caret, the anchor with it unless the selection is extended.
    // Up, Down and the pages keep the x the caret had when the first of them
    // was pressed; any other move forgets it. Without lines, and for the
    // scrolls, nothing moves. Says whether the selection changed and by how
    // many lines the view turns first (the pages).
    struct Moved {
        bool changed = false;
        int scrollLines = 0;
    };
    Moved move(CaretMove move, bool extend, const CaretView& view);
    // A mouse press or double click forgets the x that Up and Down keep.
    void forgetCaretX() { caretX_.reset(); }

    // Follow a line put in at a position (before the lines are counted with it, after they are).
    void lineInserted(qsizetype at, bool hadLines);
    // Follow count lines taken out from first on (after they were): a
    // selection that lost text is let go; one below them moves up with them;
    // a caret on a removed line goes to the line now in its place.
    void linesRemoved(qsizetype first, qsizetype count);

private:
    const TextLines& lines_;
    TextPosition anchor_;
    TextPosition cursor_;
    std::optional<int> caretX_;  // where Up/Down/PageUp/PageDown keep the caret across lines
};

}  // namespace orvek::ui
