// Text5 keeps the frame log as lines and shows the ones in view: what can be
// selected, copied and scrolled, and what FrameLogView keeps in it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>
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
    // The point of the viewport at the left edge of a character cell of a
    // line in view (the text's font is fixed-pitch).
    QPoint at(qsizetype line, qsizetype column) const {
        const QFontMetrics fm(text->font());
        const int x = FrameLogText::kMargin + static_cast<int>(column) * fm.horizontalAdvance(QLatin1Char('0')) -
                      text->horizontalScrollBar()->value() + 1;
        const int y = FrameLogText::kMargin + static_cast<int>(line - text->firstLineInView()) * fm.lineSpacing() +
                      fm.lineSpacing() / 2;
        return {x, y};
    }
    std::unique_ptr<FrameLogText> text;
};

TEST_F(FrameLogTextTest, SelectionGivesTheTextBetweenTwoPlaces) {
    text->appendLines(numberedLines(5));
    ASSERT_EQ(text->toPlainText(), asQt(numberedLines(5)).join('\n'));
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
    text->appendLines(numberedLines(5));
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

    // A double click selects its line; Ctrl+A all of them.
    QTest::mouseDClick(text->viewport(), Qt::LeftButton, {}, at(3, 1));
    EXPECT_EQ(text->selectedText(), "line 3xxx");
    QTest::keyClick(text.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(text.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text->toPlainText());
}

// The view shows a window of the lines: the scroll bars cover the rest, the
// last line is at the bottom after showLastLine, and a long line gives a
// horizontal range instead of wrapping.
TEST_F(FrameLogTextTest, ScrollBarsCoverTheLinesOutOfView) {
    std::vector<std::string> lines = numberedLines(5000);
    lines[2500] = std::string(600, 'W');
    text->appendLines(std::move(lines));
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
    text->appendLines(numberedLines(10));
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
        EXPECT_EQ(text->toPlainText(), expected.join('\n'));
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

// A reader's lines (Latin-1) go through the ring of the open command to
// Text5 oldest first, shown as the same characters, the earlier ones counted.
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
        // A joined take first: the ring keeps its strings for the next file.
        for (int i = 0; i < 6; ++i) log.appendLine("earlier file");
        ASSERT_FALSE(log.take().empty());
        std::vector<std::string> given;
        for (int i = 0; i < c.lines; ++i) {
            given.push_back("2024-03-01 10:00:0" + std::to_string(i % 10) + " | 00" + std::to_string(i) + " | \xE9" + std::to_string(i));
            log.appendLine(given.back());
        }
        const std::size_t kept = std::min<std::size_t>(given.size(), c.capacity);
        const std::uint64_t dropped = log.droppedLines();
        EXPECT_EQ(dropped, given.size() - kept);
        std::vector<std::string> taken = log.takeLines();
        ASSERT_EQ(taken.size(), kept);
        view.appendReaderLines(std::move(taken), dropped);
        QStringList expected;
        if (dropped > 0) expected << FrameLogView::droppedNote(dropped, 100);
        for (std::size_t i = given.size() - kept; i < given.size(); ++i) expected << QString::fromLatin1(given[i]);
        EXPECT_EQ(text->toPlainText(), expected.join('\n'));
        // The ring starts afresh.
        EXPECT_EQ(log.keptLines(), 0u);
        EXPECT_EQ(log.droppedLines(), 0u);
        log.appendLine("next");
        EXPECT_EQ(log.takeLines(), std::vector<std::string>{"next"});
    }
}

}  // namespace
