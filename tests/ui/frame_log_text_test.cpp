// Text5 keeps the frame log as lines and shows the ones in view: what can be
// selected, copied and scrolled, and what FrameLogView keeps in it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "input/frame_log.h"
#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"
#include "ui_test_support.h"

namespace {

using orvek::ui::FrameLogText;
using orvek::ui::FrameLogView;
using Position = FrameLogText::Position;

// Lines of different lengths: "line 0 ..." up to "line <count-1> ...".
std::vector<std::string> numberedLines(int count, int from = 0) {
    std::vector<std::string> lines;
    for (int i = from; i < from + count; ++i) lines.push_back("line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 7), 'x'));
    return lines;
}

QStringList asQt(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& l : lines) out << QString::fromStdString(l);
    return out;
}

class FrameLogTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        text = std::make_unique<FrameLogText>();
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        text->setFont(mono);
        text->resize(300, 200);
        text->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(text.get()));
    }
    // The point of the viewport just after the left edge of a character cell
    // of a line in view (beyond its end, cells of the text's fixed-pitch font).
    QPoint at(qsizetype line, qsizetype column) const {
        const QFontMetrics fm(text->font());
        const QString s = text->line(line);
        const int x = FrameLogText::kMargin + fm.horizontalAdvance(s.left(column)) +
                      static_cast<int>(std::max<qsizetype>(0, column - s.size())) * fm.horizontalAdvance(QLatin1Char('0')) -
                      text->horizontalScrollBar()->value() + 1;
        const int y = FrameLogText::kMargin + static_cast<int>(line - text->firstLineInView()) * fm.lineSpacing() +
                      fm.lineSpacing() / 2;
        return {x, y};
    }
    std::unique_ptr<FrameLogText> text;
};

TEST_F(FrameLogTextTest, SelectionGivesTheTextBetweenTwoPlaces) {
    text->appendLines(orvek::frameLogLines(numberedLines(5)));
    ASSERT_EQ(orvek::test::plainText(text.get()), asQt(numberedLines(5)).join('\n'));
    const struct {
        Position anchor, cursor;
        const char* selected;
    } cases[] = {
        {{1, 0}, {1, 6}, "line 1"},
        {{1, 6}, {1, 0}, "line 1"},                 // backwards
        {{0, 5}, {2, 4}, "0\nline 1x\nline"},       // across lines, line ends included
        {{3, 2}, {3, 99}, "ne 3xxx"},               // beyond the line's end
        {{4, 9}, {4, 9}, ""},                       // none
    };
    for (const auto& c : cases) {
        text->setSelection(c.anchor, c.cursor);
        EXPECT_EQ(text->selectedText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(text->hasSelection(), *c.selected != '\0');
    }
}

TEST_F(FrameLogTextTest, MouseSelectsAndKeysCopy) {
    text->appendLines(orvek::frameLogLines(numberedLines(5)));
    text->verticalScrollBar()->setValue(0);
    // A drag from line 1, column 2 to line 2, column 4.
    QTest::mousePress(text->viewport(), Qt::LeftButton, {}, at(1, 2));
    QTest::mouseMove(text->viewport(), at(2, 4));
    QTest::mouseRelease(text->viewport(), Qt::LeftButton, {}, at(2, 4));
    EXPECT_EQ(text->selectedText(), "ne 1x\nline");

    // Ctrl+C copies even where the window has a shortcut on the same keys.
    bool shortcutTaken = false;
    QAction elsewhere(text.get());
    elsewhere.setShortcut(QKeySequence::Copy);
    text->addAction(&elsewhere);
    QObject::connect(&elsewhere, &QAction::triggered, [&] { shortcutTaken = true; });
    QApplication::clipboard()->clear();
    text->setFocus();
    QTest::keyClick(text.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ne 1x\nline");
    EXPECT_FALSE(shortcutTaken);

    // A double click selects the word under the mouse, a press right after it
    // the line; Ctrl+A all of them.
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(3, 1));
    EXPECT_EQ(text->selectedText(), "line");
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(3, 1));
    EXPECT_EQ(text->selectedText(), "line 3xxx");
    QTest::keyClick(text.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), orvek::test::plainText(text.get()));
}

// A frame log line, a short one, an empty one and a last one.
const std::vector<std::string> kCaretLines = {
    "2024-03-01 10:00:07 | 0A1B2C3D ff",
    "line one",
    "",
    "last line here",
};

// The keys move a caret put down by a click; with Shift they select from
// where it was, as in a read-only text box.
TEST_F(FrameLogTextTest, KeysMoveTheCaretAndShiftSelects) {
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ShiftModifier | Qt::ControlModifier;
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const struct {
        const char* name;
        Position click;
        std::vector<Key> keys;
        const char* selected;
        Position caret;
    } cases[] = {
        {"shift right", {0, 0}, {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, "2024", {0, 4}},
        {"shift left", {0, 4}, {{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}}, "2024", {0, 0}},
        {"shift end", {0, 22}, {{Qt::Key_End, shift}}, "0A1B2C3D ff", {0, 33}},
        {"shift home", {1, 4}, {{Qt::Key_Home, shift}}, "line", {1, 0}},
        {"shift right over a line end", {0, 33}, {{Qt::Key_Right, shift}}, "\n", {1, 0}},
        {"shift left over a line end", {1, 0}, {{Qt::Key_Left, shift}, {Qt::Key_Left, shift}}, "f\n", {0, 32}},
        {"shift down to a shorter line", {0, 30}, {{Qt::Key_Down, shift}}, " ff\nline one", {1, 8}},
        // The caret keeps its column over an empty line.
        {"shift down twice", {1, 2}, {{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}, "ne one\n\nla", {3, 2}},
        {"shift up twice", {3, 5}, {{Qt::Key_Up, shift}, {Qt::Key_Up, shift}}, "one\n\nlast ", {1, 5}},
        {"shift up on the first line", {0, 5}, {{Qt::Key_Up, shift}}, "2024-", {0, 0}},
        {"shift down on the last line", {3, 10}, {{Qt::Key_Down, shift}}, "here", {3, 14}},
        {"shift page down", {0, 2}, {{Qt::Key_PageDown, shift}}, "24-03-01 10:00:07 | 0A1B2C3D ff\nline one\n\nla", {3, 2}},
        {"shift page up", {3, 9}, {{Qt::Key_PageUp, shift}}, "1 10:00:07 | 0A1B2C3D ff\nline one\n\nlast line", {0, 9}},
        {"ctrl shift end", {1, 0}, {{Qt::Key_End, ctrlShift}}, "line one\n\nlast line here", {3, 14}},
        {"ctrl shift home", {1, 3}, {{Qt::Key_Home, ctrlShift}}, "2024-03-01 10:00:07 | 0A1B2C3D ff\nlin", {0, 0}},
        // Ctrl+Right: 2024|-|03|-|01 |10 ...
        {"ctrl shift right by words", {0, 0},
         {{Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrl}, {Qt::Key_Right, ctrlShift}},
         "01 ", {0, 11}},
        {"ctrl shift left by words", {0, 30}, {{Qt::Key_Left, ctrlShift}, {Qt::Key_Left, ctrlShift}}, "| 0A1B2C3D", {0, 20}},
        {"ctrl shift left over a line start", {1, 0}, {{Qt::Key_Left, ctrlShift}}, "\n", {0, 33}},
        // Keys without Shift let the selection go; Left/Right at its edge.
        {"right ends a selection at its end", {0, 0},
         {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, {}}, {Qt::Key_Right, shift}},
         "4", {0, 4}},
        {"left ends a selection at its start", {0, 6}, {{Qt::Key_Left, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, {}}, {Qt::Key_Left, shift}},
         "4", {0, 3}},
        {"down lets it go", {0, 0}, {{Qt::Key_End, shift}, {Qt::Key_Down, {}}}, "", {1, 8}},
        {"shift right from a click", {1, 1}, {{Qt::Key_Right, shift}}, "i", {1, 2}},
    };
    text->appendLines(orvek::frameLogLines(std::vector<std::string>(kCaretLines)));
    text->setFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(c.click.line, c.click.column));
        ASSERT_EQ(text->caret(), c.click);
        ASSERT_FALSE(text->hasSelection());
        for (const Key& k : c.keys) QTest::keyClick(text.get(), k.key, k.modifiers);
        EXPECT_EQ(text->selectedText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(text->caret(), c.caret);
    }
    // A Shift+click extends what the keys selected.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(1, 5));
    QTest::keyClick(text.get(), Qt::Key_Right, shift);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, shift, at(3, 4));
    EXPECT_EQ(text->selectedText(), "one\n\nlast");
}

// A double click selects the run of word characters under the mouse (a
// hex run, a part of a time stamp) or one other character.
TEST_F(FrameLogTextTest, DoubleClickSelectsTheWordUnderTheMouse) {
    text->appendLines(orvek::frameLogLines(std::vector<std::string>(kCaretLines)));
    const struct {
        Position at;
        const char* selected;
    } cases[] = {
        {{0, 25}, "0A1B2C3D"}, {{0, 22}, "0A1B2C3D"}, {{0, 29}, "0A1B2C3D"}, {{0, 0}, "2024"}, {{0, 5}, "03"},
        {{0, 14}, "00"},       {{0, 16}, ":"},        {{0, 20}, "|"},        {{0, 32}, "ff"}, {{1, 6}, "one"},
        {{1, 30}, "one"},  // beyond the line's end: its last word
        {{3, 4}, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(c.at.line, c.at.column));
        EXPECT_EQ(text->selectedText(), QString::fromLatin1(c.selected));
        EXPECT_EQ(text->caret().line, c.at.line);
    }
    // A press right after a double click selects the line; one far from it is a plain click.
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(0, 25));
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(0, 25));
    EXPECT_EQ(text->selectedText(), QString::fromStdString(kCaretLines[0]));
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(0, 25));
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(3, 2));
    EXPECT_FALSE(text->hasSelection());
    EXPECT_EQ(text->caret(), (Position{3, 2}));
    // An empty line has no word.
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(2, 3));
    EXPECT_FALSE(text->hasSelection());
}

// The view follows the caret, down, up, across a long line and by pages; a
// caret the view was scrolled away from is brought into it by the next key.
TEST_F(FrameLogTextTest, TheViewFollowsTheCaret) {
    std::vector<std::string> lines = numberedLines(300);
    lines[150] = std::string(200, 'W') + " end";
    text->appendLines(orvek::frameLogLines(std::move(lines)));
    text->setFocus();
    const int shown = text->linesInView();
    ASSERT_GT(shown, 3);
    ASSERT_LT(shown, 100);
    const auto inView = [&] {
        const Position c = text->caret();
        const int x = QFontMetrics(text->font()).horizontalAdvance(text->line(c.line).left(c.column));
        const int h = text->horizontalScrollBar()->value();
        return c.line >= text->firstLineInView() && c.line < text->firstLineInView() + shown && x >= h &&
               x <= h + text->viewport()->width() - 2 * FrameLogText::kMargin;
    };
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(shown - 1, 2));
    QTest::keyClick(text.get(), Qt::Key_Down);
    EXPECT_EQ(text->caret(), (Position{shown, 2}));
    EXPECT_EQ(text->firstLineInView(), 1);
    EXPECT_TRUE(inView());
    for (int i = 0; i < shown + 2; ++i) QTest::keyClick(text.get(), Qt::Key_Up);
    EXPECT_EQ(text->caret(), (Position{0, 0}));
    EXPECT_EQ(text->firstLineInView(), 0);

    // A page turns the view and the caret together.
    QTest::keyClick(text.get(), Qt::Key_Down);
    QTest::keyClick(text.get(), Qt::Key_PageDown);
    EXPECT_EQ(text->caret().line, 1 + shown);
    EXPECT_EQ(text->firstLineInView(), shown);
    QTest::keyClick(text.get(), Qt::Key_PageUp);
    EXPECT_EQ(text->caret().line, 1);
    EXPECT_EQ(text->firstLineInView(), 0);

    // Across the long line: End scrolls to its end, Home back.
    text->verticalScrollBar()->setValue(150);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(150, 0));
    QTest::keyClick(text.get(), Qt::Key_End);
    EXPECT_EQ(text->caret(), (Position{150, 204}));
    EXPECT_GT(text->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(inView());
    QTest::keyClick(text.get(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(text->caret(), (Position{150, 201}));
    EXPECT_TRUE(inView());
    QTest::keyClick(text.get(), Qt::Key_Home);
    EXPECT_EQ(text->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(inView());
    QTest::keyClick(text.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text->caret(), (Position{299, text->line(299).size()}));
    EXPECT_EQ(text->firstLineInView() + shown, 300);
    EXPECT_TRUE(inView());

    // Ctrl+Up scrolls and leaves the caret; the next key brings it into the view.
    QTest::keyClick(text.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(text->firstLineInView() + shown, 299);
    EXPECT_EQ(text->caret().line, 299);
    text->verticalScrollBar()->setValue(100);
    QTest::keyClick(text.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(text->caret().line, 100 + shown - 2);
    EXPECT_EQ(text->firstLineInView(), 100);
    EXPECT_TRUE(inView());
}

// A keyboard selection and the caret stay with their text when the oldest
// lines are dropped and the dropped-lines line comes in above them.
TEST_F(FrameLogTextTest, CaretAndSelectionStayWithTheirTextWhenOldLinesGo) {
    FrameLogView view(text.get(), 8);
    view.appendLines(numberedLines(8));
    text->verticalScrollBar()->setValue(0);
    text->setFocus();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, at(5, 2));
    view.appendLines(numberedLines(2, 8));  // lines 0 and 1 dropped, the note above
    ASSERT_EQ(text->line(0), FrameLogView::droppedNote(2, 8));
    QTest::keyClick(text.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), "ne 5xxxxx");
    QTest::keyClick(text.get(), Qt::Key_Down, Qt::ShiftModifier);
    view.appendLines(numberedLines(3, 10));
    EXPECT_EQ(text->selectedText(), "ne 5xxxxx\nline 6xxxxx");
    QTest::keyClick(text.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(text.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), "ne 5xxxxx\nline 6xxxxxx\n");
    // Once the selection's text is dropped the caret is on the first line kept.
    view.appendLines(numberedLines(4, 13));
    EXPECT_FALSE(text->hasSelection());
    QTest::keyClick(text.get(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(text->selectedText(), text->line(1));
    EXPECT_EQ(text->line(1), "line 9xx");
}

// The view shows a window of the lines: the scroll bars cover the rest, the
// last line is at the bottom after showLastLine, and a long line gives a
// horizontal range instead of wrapping.
TEST_F(FrameLogTextTest, ScrollBarsCoverTheLinesOutOfView) {
    std::vector<std::string> lines = numberedLines(5000);
    lines[2500] = std::string(600, 'W');
    text->appendLines(orvek::frameLogLines(std::move(lines)));
    text->showLastLine();
    const int shown = text->linesInView();
    ASSERT_GT(shown, 2);
    ASSERT_LT(shown, 5000);
    EXPECT_EQ(text->lineCount(), 5000);
    EXPECT_EQ(text->verticalScrollBar()->maximum(), 5000 - shown);
    EXPECT_EQ(text->firstLineInView() + shown, 5000);
    EXPECT_EQ(text->positionAt(at(4999, 0)).line, 4999);
    const QFontMetrics fm(text->font());
    EXPECT_EQ(text->horizontalScrollBar()->maximum(),
              fm.horizontalAdvance(QString(600, QLatin1Char('W'))) + 2 * FrameLogText::kMargin - text->viewport()->width());

    // Keys scroll: a page up, Ctrl+Home to the first line, Ctrl+End to the last.
    text->setFocus();
    QTest::keyClick(text.get(), Qt::Key_PageUp);
    EXPECT_EQ(text->firstLineInView(), 5000 - 2 * shown);
    QTest::keyClick(text.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(text->firstLineInView(), 0);
    EXPECT_EQ(text->positionAt(at(0, 3)), (Position{0, 3}));
    QTest::keyClick(text.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(text->firstLineInView() + shown, 5000);
}

// Lines removed above a selection move it up with its text; a selection
// that lost text is let go.
TEST_F(FrameLogTextTest, SelectionFollowsItsTextWhenLinesGo) {
    text->appendLines(orvek::frameLogLines(numberedLines(10)));
    text->setSelection({6, 1}, {7, 3});
    const QString selected = text->selectedText();
    text->removeLines(1, 3);
    EXPECT_EQ(text->selectedText(), selected);
    text->insertLine(0, "note");
    EXPECT_EQ(text->selectedText(), selected);
    text->removeLines(4, 1);  // the selection's first line
    EXPECT_FALSE(text->hasSelection());
}

// The view keeps the last scroll-back lines after a line that counts the
// dropped ones, however the lines come, and counts them.
TEST_F(FrameLogTextTest, ViewKeepsTheScrollBackAndCountsTheRest) {
    FrameLogView view(text.get(), 8);
    std::vector<std::string> all;
    const struct {
        int lines;
        std::uint64_t droppedBefore;  // let go by the reader already
    } blocks[] = {{3, 0}, {4, 0}, {20, 5}, {1, 0}, {8, 0}, {0, 2}};
    int next = 0;
    std::uint64_t dropped = 0;
    for (const auto& b : blocks) {
        std::vector<std::string> lines = numberedLines(b.lines, next);
        next += b.lines;
        dropped += b.droppedBefore;
        all.insert(all.end(), lines.begin(), lines.end());
        view.appendLines(std::move(lines), b.droppedBefore);
        const auto kept = std::min<std::size_t>(all.size(), 8);
        const std::uint64_t expectedDropped = dropped + (all.size() - kept);
        QStringList expected = asQt({all.end() - static_cast<std::ptrdiff_t>(kept), all.end()});
        if (expectedDropped > 0) expected.prepend(FrameLogView::droppedNote(expectedDropped, 8));
        EXPECT_EQ(orvek::test::plainText(text.get()), expected.join('\n'));
        EXPECT_EQ(view.droppedLines(), expectedDropped);
        EXPECT_EQ(view.shownLines(), static_cast<qsizetype>(kept));
        EXPECT_EQ(text->firstLineInView() + std::min(text->linesInView(), static_cast<int>(text->lineCount())),
                  text->lineCount());  // the newest line in view
    }
    // A smaller scroll-back drops from the top at once.
    view.setScrollBack(2);
    EXPECT_EQ(text->lineCount(), 3);
    EXPECT_EQ(text->line(2), QString::fromStdString(all.back()));
    EXPECT_EQ(text->line(0), FrameLogView::droppedNote(view.droppedLines(), 2));

    // Text given as one string: a note with a name that is not Latin-1.
    view.appendLines(QStringLiteral("reading cancelled: \u041e\u0420\u0412\u0415\u041a.kss in part"), 1);
    EXPECT_EQ(text->line(text->lineCount() - 1), QStringLiteral("reading cancelled: \u041e\u0420\u0412\u0415\u041a.kss in part"));
}

// A reader's lines (Latin-1) and KISS frames go through the ring of the
// open command to Text5 oldest first, shown as the same characters (a frame
// as the line the command line would print), the earlier ones counted.
TEST_F(FrameLogTextTest, ReaderLinesReachTheViewOldestFirst) {
    const struct {
        std::size_t capacity;
        int lines;
    } cases[] = {{4, 0}, {4, 3}, {4, 4}, {4, 5}, {4, 11}, {1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        FrameLogView view(text.get(), 100);
        text->clear();
        orvek::RecentFrameLog log(c.capacity);
        // An earlier file's lines taken first: the ring starts afresh.
        for (int i = 0; i < 6; ++i) log.appendLine("earlier file");
        ASSERT_FALSE(log.takeKept().empty());
        std::vector<std::string> given;
        for (int i = 0; i < c.lines; ++i) {
            if (i % 2 == 0) {
                given.push_back("2024-03-01 10:00:0" + std::to_string(i % 10) + " | 00" + std::to_string(i) + " | \xE9" + std::to_string(i));
                log.appendLine(given.back());
            } else {
                // A receive time from a text frame may hold any byte.
                const std::string time = "2024-03-01 10:00:0" + std::to_string(i % 10) + "\xB0";
                const std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(i), 0xAB, 0x0F};
                log.appendFrame(time, bytes);
                given.push_back(time + " | 003 | 0" + std::to_string(i) + "AB0F");
            }
        }
        const std::size_t kept = std::min<std::size_t>(given.size(), c.capacity);
        const std::uint64_t dropped = log.droppedLines();
        EXPECT_EQ(dropped, given.size() - kept);
        std::vector<orvek::FrameLogLine> taken = log.takeKept();
        ASSERT_EQ(taken.size(), kept);
        view.appendReaderLines(std::move(taken), dropped);
        QStringList expected;
        if (dropped > 0) expected << FrameLogView::droppedNote(dropped, 100);
        for (std::size_t i = given.size() - kept; i < given.size(); ++i) expected << QString::fromLatin1(given[i]);
        EXPECT_EQ(orvek::test::plainText(text.get()), expected.join('\n'));
        // The ring starts afresh.
        EXPECT_EQ(log.droppedLines(), 0u);
        log.appendLine("next");
        const std::vector<orvek::FrameLogLine> next = log.takeKept();
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(next[0].text(), "next");
    }
}

}  // namespace
