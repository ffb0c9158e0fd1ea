// The caret and selection rules of the frame log's text, without a widget:
// which key makes which move, where each move takes the caret from a given
// place, the word rules and how a selection follows lines put in and taken
// out. A view of fixed-width cells stands in for the font: x is the column.
#include <gtest/gtest.h>

#include <QStringList>
#include <optional>
#include <vector>

#include "ui/frame_log_selection.h"

namespace {

using orvek::ui::CaretKey;
using orvek::ui::caretKey;
using orvek::ui::CaretMove;
using orvek::ui::CaretView;
using orvek::ui::TextLines;
using orvek::ui::TextPosition;
using orvek::ui::TextSelection;

// Serves the selection its text from a QStringList. An index outside the list gives an empty
// QString, so a position past the end reads as an empty line.
struct Lines : TextLines {
    QStringList lines;
    qsizetype lineCount() const override { return lines.size(); }
    QString line(qsizetype i) const override { return i >= 0 && i < lines.size() ? lines.at(i) : QString(); }
};

// first: the first line in view; shown: how many lines it shows.
CaretView cellView(const Lines& text, qsizetype first = 0, int shown = 100) {
    // The x of a position is its column. An x maps back to a column clamped to the line's length,
    // so x 8 on "x=1, y" (6 characters) gives column 6. The second lambda holds `text` by
    // reference, so the view must not outlive it.
    return {first, shown, [](TextPosition p) { return static_cast<int>(p.column); },
            [&text](qsizetype l, int x) { return std::min<qsizetype>(x, text.line(l).size()); }};
}

TEST(FrameLogSelectionTest, KeysAndTheMovesTheyMake) {
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<CaretKey> expected;
    };
    // Ctrl+Up and Ctrl+Down scroll without Shift but select a line with it. The keypad modifier
    // changes nothing, while Ctrl+PageUp and Ctrl+PageDown give no move at all.
    const Case cases[] = {
        {Qt::Key_Left, none, CaretKey{CaretMove::CharLeft, false}},
        {Qt::Key_Left, shift, CaretKey{CaretMove::CharLeft, true}},
        {Qt::Key_Left, ctrl, CaretKey{CaretMove::WordLeft, false}},
        {Qt::Key_Right, ctrlShift, CaretKey{CaretMove::WordRight, true}},
        {Qt::Key_Right, Qt::KeypadModifier, CaretKey{CaretMove::CharRight, false}},
        {Qt::Key_Up, none, CaretKey{CaretMove::LineUp, false}},
        {Qt::Key_Up, ctrl, CaretKey{CaretMove::ScrollUp, false}},
        {Qt::Key_Down, ctrl, CaretKey{CaretMove::ScrollDown, false}},
        // With Shift, Ctrl+Up and Ctrl+Down select a line as Shift+Up and Shift+Down do.
        {Qt::Key_Up, ctrlShift, CaretKey{CaretMove::LineUp, true}},
        {Qt::Key_Down, ctrlShift, CaretKey{CaretMove::LineDown, true}},
        {Qt::Key_PageUp, shift, CaretKey{CaretMove::PageUp, true}},
        {Qt::Key_PageDown, none, CaretKey{CaretMove::PageDown, false}},
        {Qt::Key_Home, none, CaretKey{CaretMove::LineStart, false}},
        {Qt::Key_Home, ctrl, CaretKey{CaretMove::TextStart, false}},
        {Qt::Key_End, shift, CaretKey{CaretMove::LineEnd, true}},
        {Qt::Key_End, ctrlShift, CaretKey{CaretMove::TextEnd, true}},
        // The window's tab keys and anything with Alt or Meta are not the text's.
        {Qt::Key_PageUp, ctrl, std::nullopt},
        {Qt::Key_PageDown, ctrlShift, std::nullopt},
        {Qt::Key_Left, Qt::AltModifier, std::nullopt},
        {Qt::Key_Home, Qt::MetaModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_A, ctrl, std::nullopt},
        {Qt::Key_Tab, none, std::nullopt},
    };
    // Every key and modifier pair goes through caretKey; a nullopt means the text does not handle
    // the key.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << Qt::Key(c.key) << " modifiers " << c.modifiers.toInt());
        EXPECT_EQ(caretKey(c.key, c.modifiers), c.expected);
    }
}

TEST(FrameLogSelectionTest, MovesFromAPlace) {
    Lines text;
    // The line lengths are 19, 0, 6 and 9. The empty second line and the short third line are what
    // the line-end, word and kept-column cases depend on.
    text.lines = {"alpha beta_2  gamma", "", "x=1, y", "last line"};
    struct Case {
        const char* what;
        TextPosition anchor;
        TextPosition cursor;
        std::vector<CaretKey> keys;
        TextPosition expectedAnchor;
        TextPosition expectedCursor;
    };
    const auto key = [](CaretMove m, bool extend = false) { return CaretKey{m, extend}; };
    // A worked case is "a move across the line forgets the kept column". From (0,8), LineDown
    // reaches (1,0) on the empty line. CharRight at that line's end goes on to (2,0) and drops x
    // 8, so the next LineDown lands on (3,0) instead of (3,8).
    const Case cases[] = {
        {"left within a line", {0, 3}, {0, 3}, {key(CaretMove::CharLeft)}, {0, 2}, {0, 2}},
        {"left at a line's start goes to the end of the one before", {2, 0}, {2, 0}, {key(CaretMove::CharLeft)}, {1, 0}, {1, 0}},
        {"left at the text's start stays", {0, 0}, {0, 0}, {key(CaretMove::CharLeft)}, {0, 0}, {0, 0}},
        {"right at a line's end goes to the next line", {0, 19}, {0, 19}, {key(CaretMove::CharRight)}, {1, 0}, {1, 0}},
        {"right at the text's end stays", {3, 9}, {3, 9}, {key(CaretMove::CharRight)}, {3, 9}, {3, 9}},
        {"left lets a selection go at its start", {0, 2}, {0, 8}, {key(CaretMove::CharLeft)}, {0, 2}, {0, 2}},
        {"right lets a backwards selection go at its end", {2, 4}, {0, 1}, {key(CaretMove::CharRight)}, {2, 4}, {2, 4}},
        {"shift+left grows the selection", {0, 5}, {0, 5}, {key(CaretMove::CharLeft, true), key(CaretMove::CharLeft, true)}, {0, 5}, {0, 3}},
        {"ctrl+left moves from a selection by a word", {0, 2}, {0, 8}, {key(CaretMove::WordLeft)}, {0, 6}, {0, 6}},
        {"word right skips the word and the blanks after it", {0, 0}, {0, 0}, {key(CaretMove::WordRight)}, {0, 6}, {0, 6}},
        {"word right takes '_' and digits as word characters", {0, 6}, {0, 6}, {key(CaretMove::WordRight)}, {0, 14}, {0, 14}},
        {"word right stops at each other character", {2, 0}, {2, 0}, {key(CaretMove::WordRight), key(CaretMove::WordRight)}, {2, 2}, {2, 2}},
        {"word right from a line's end goes to the next line", {0, 19}, {0, 19}, {key(CaretMove::WordRight)}, {1, 0}, {1, 0}},
        {"word left from inside a word goes to its start", {0, 9}, {0, 9}, {key(CaretMove::WordLeft)}, {0, 6}, {0, 6}},
        {"word left over blanks goes to the word before them", {0, 14}, {0, 14}, {key(CaretMove::WordLeft)}, {0, 6}, {0, 6}},
        {"word left from a line's start goes to the end of the one before", {3, 0}, {3, 0}, {key(CaretMove::WordLeft)}, {2, 6}, {2, 6}},
        {"up and down keep the column over a shorter line", {0, 8}, {0, 8}, {key(CaretMove::LineDown), key(CaretMove::LineDown), key(CaretMove::LineDown)}, {3, 8}, {3, 8}},
        {"a move across the line forgets the kept column", {0, 8}, {0, 8}, {key(CaretMove::LineDown), key(CaretMove::CharRight), key(CaretMove::LineDown)}, {3, 0}, {3, 0}},
        {"up on the first line goes to its start", {0, 8}, {0, 8}, {key(CaretMove::LineUp)}, {0, 0}, {0, 0}},
        {"down on the last line goes to its end", {3, 2}, {3, 2}, {key(CaretMove::LineDown)}, {3, 9}, {3, 9}},
        {"shift+down selects to the same column", {0, 3}, {0, 3}, {key(CaretMove::LineDown, true), key(CaretMove::LineDown, true)}, {0, 3}, {2, 3}},
        {"home and end of a line", {2, 3}, {2, 3}, {key(CaretMove::LineEnd), key(CaretMove::LineStart, true)}, {2, 6}, {2, 0}},
        {"start and end of the text", {2, 3}, {2, 3}, {key(CaretMove::TextEnd), key(CaretMove::TextStart, true)}, {3, 9}, {0, 0}},
        {"a page down stops at the last line", {0, 4}, {0, 4}, {key(CaretMove::PageDown)}, {3, 4}, {3, 4}},
        {"scrolls leave the caret and the selection", {0, 1}, {0, 4}, {key(CaretMove::ScrollDown), key(CaretMove::ScrollUp)}, {0, 1}, {0, 4}},
        {"a place past the text is brought onto it first", {9, 40}, {9, 40}, {key(CaretMove::CharLeft)}, {3, 8}, {3, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextSelection selection(text);
        selection.set(c.anchor, c.cursor);
        for (const CaretKey& k : c.keys) selection.move(k.move, k.extend, cellView(text));
        EXPECT_EQ(selection.anchor(), c.expectedAnchor);
        EXPECT_EQ(selection.cursor(), c.expectedCursor);
    }
}

TEST(FrameLogSelectionTest, KeysMoveFromTheViewWhenTheCaretIsOutOfIt) {
    Lines text;
    for (int i = 0; i < 30; ++i) text.lines << QStringLiteral("line %1").arg(i);
    TextSelection selection(text);
    selection.set({2, 3}, {2, 3});
    // The view shows lines 10 to 19: the caret comes in at the top, then moves.
    EXPECT_EQ(selection.caretInView(cellView(text, 10, 10)), (TextPosition{10, 3}));
    selection.move(CaretMove::LineDown, false, cellView(text, 10, 10));
    EXPECT_EQ(selection.cursor(), (TextPosition{11, 3}));
    // From below the view it comes in at the bottom; a page turns the view with it.
    selection.set({25, 1}, {25, 1});
    // Caret (25,1) is below the view, so it comes in on the last line shown, (19,1). The page up
    // then takes it 10 lines to (9,1), and the view scrolls with it by -10.
    selection.forgetCaretX();  // as a click there does
    const TextSelection::Moved moved = selection.move(CaretMove::PageUp, false, cellView(text, 10, 10));
    EXPECT_EQ(moved.scrollLines, -10);
    EXPECT_TRUE(moved.changed);
    EXPECT_EQ(selection.cursor(), (TextPosition{9, 1}));
    // No lines: nothing moves, nothing scrolls.
    Lines empty;
    TextSelection none(empty);
    const TextSelection::Moved nothing = none.move(CaretMove::PageDown, true, cellView(empty));
    EXPECT_FALSE(nothing.changed);
    EXPECT_EQ(nothing.scrollLines, 0);
    EXPECT_FALSE(none.selectAll());
}

// In the first line, columns 0 and 1 are blanks, 2 to 5 are "ab_1", 6 is a blank, and 7 to 9 are
// '+', '-' and 'x'.
TEST(FrameLogSelectionTest, WordsLinesAndSelectedText) {
    Lines text;
    text.lines = {"  ab_1 +-x", "second", ""};
    TextSelection selection(text);
    struct WordCase {
        qsizetype column;
        std::pair<qsizetype, qsizetype> word;
    };
    // Blanks run together, word characters run together, other characters stand alone.
    for (const WordCase& c : {WordCase{0, {0, 2}}, WordCase{3, {2, 6}}, WordCase{7, {7, 8}}, WordCase{8, {8, 9}},
                              WordCase{9, {9, 10}}, WordCase{40, {9, 10}}})
        EXPECT_EQ(selection.wordAt(0, c.column), c.word) << "column " << c.column;
    // wordAt gives a half-open column range: column 3 gives {2, 6}. Column 40 is clamped to the
    // last character, and the empty third line gives {0, 0}.
    EXPECT_EQ(selection.wordAt(2, 0), (std::pair<qsizetype, qsizetype>{0, 0}));

    // selectWord reports whether the selection changed. Column 2 is the start of "ab_1", which is
    // already selected, so the second call reports false.
    EXPECT_TRUE(selection.selectWord(0, 4));
    EXPECT_EQ(selection.selectedText(), QStringLiteral("ab_1"));
    EXPECT_FALSE(selection.selectWord(0, 2));  // the same word again
    EXPECT_TRUE(selection.selectLine(1));
    EXPECT_EQ(selection.selectedText(), QStringLiteral("second"));
    // Across lines, backwards: the text between in reading order, line ends as '\n'.
    selection.set({2, 0}, {0, 7});
    EXPECT_EQ(selection.selectedText(), QStringLiteral("+-x\nsecond\n"));
    // selectAll ends at (2,0), the end of the empty last line. ordered gives start then end
    // whichever way round anchor and cursor are.
    EXPECT_TRUE(selection.selectAll());
    EXPECT_EQ(selection.selectedText(), QStringLiteral("  ab_1 +-x\nsecond\n"));
    EXPECT_EQ(selection.ordered(), (std::pair<TextPosition, TextPosition>{{0, 0}, {2, 0}}));
}

TEST(FrameLogSelectionTest, SelectionFollowsLinesPutInAndTakenOut) {
    struct Case {
        const char* what;
        bool insert;
        qsizetype first;
        qsizetype count;
        TextPosition anchor;
        TextPosition cursor;
        TextPosition expectedAnchor;
        TextPosition expectedCursor;
    };
    const Case cases[] = {
        {"a line put in above moves the selection down", true, 1, 1, {2, 1}, {3, 2}, {3, 1}, {4, 2}},
        {"a line put in below leaves it", true, 5, 1, {2, 1}, {3, 2}, {2, 1}, {3, 2}},
        {"lines taken out above move it up", false, 0, 2, {3, 1}, {4, 2}, {1, 1}, {2, 2}},
        {"lines taken out below leave it", false, 5, 2, {3, 1}, {4, 2}, {3, 1}, {4, 2}},
        {"a selection that lost text is let go at the caret", false, 3, 1, {2, 1}, {4, 2}, {3, 2}, {3, 2}},
        {"a caret on a removed line goes to the line in its place", false, 4, 2, {4, 3}, {4, 3}, {4, 0}, {4, 0}},
        {"the last lines removed: to the new last line", false, 6, 2, {7, 3}, {7, 3}, {5, 0}, {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines text;
        for (int i = 0; i < 8; ++i) text.lines << QStringLiteral("line %1").arg(i);
        TextSelection selection(text);
        selection.set(c.anchor, c.cursor);
        if (c.insert) {
            text.lines.insert(c.first, QStringLiteral("new"));
            selection.lineInserted(c.first, true);
        } else {
            text.lines.remove(c.first, c.count);
            selection.linesRemoved(c.first, c.count);
        }
        EXPECT_EQ(selection.anchor(), c.expectedAnchor);
        EXPECT_EQ(selection.cursor(), c.expectedCursor);
    }
    // The first line of an empty text does not move the caret.
    Lines empty;
    TextSelection selection(empty);
    empty.lines << QStringLiteral("first");
    selection.lineInserted(0, false);
    EXPECT_EQ(selection.cursor(), (TextPosition{0, 0}));
}

}  // namespace
