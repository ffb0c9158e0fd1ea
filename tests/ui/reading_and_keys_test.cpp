// Reading that the user can follow and stop, the frame log's scroll-back, and
// browsing with the keyboard and the chart: real widgets, real files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QChartView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QButtonGroup>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "input/frame_log.h"
#include "input/open_command.h"
#include "ui/frame_log_text.h"
#include "ui/frame_log_view.h"
#include "ui/go_to_record.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;
using orvek::test::writeFile;

constexpr int kObdh = 5;  // type bytes
constexpr int kPower = 4;
constexpr int kAocs = 6;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<orvek::ui::MainWindow>(".");
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QString put(const QString& name, const std::string& bytes) {
        writeFile(dir.filePath(name), bytes);
        return dir.filePath(name);
    }
    QStringList logLines() const {
        const QString text = orvek::test::plainText(window->parameterTabs().frameLog());
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    QListWidget* summary() const { return child<QListWidget>(window.get(), "List1"); }

    QTemporaryDir dir;
    std::unique_ptr<orvek::ui::MainWindow> window;
};

// Cancel in the second of three files: the first file and what was read of
// the second stay, exactly as the engine reads those bytes; the third is not
// read; the summary, the frame log and the status box say so.
TEST_F(WindowTest, CancelKeepsWhatWasRead) {
    const std::string second = kissFrames(kPower, 900, 1);  // several read pieces
    ASSERT_GT(second.size(), 2 * orvek::kReadPieceSize);
    const QString a = put("a.kss", kissFrames(kObdh, 12, 1));
    const QString b = put("b.kss", second);
    const QString c = put("c.kss", kissFrames(kAocs, 3, 1));
    const QString head = put("b-head.kss", second.substr(0, orvek::kReadPieceSize));

    window->openCommands().setProgressDelay(0);
    int clicks = 0;
    QStringList labels;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* dialog = window->findChild<QProgressDialog*>("ReadingProgress");
        if (!dialog || !dialog->isVisible()) return;
        if (labels.isEmpty() || labels.back() != dialog->labelText()) labels << dialog->labelText();
        if (clicks == 0 && dialog->labelText().contains("b.kss")) {
            ++clicks;
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    clicker.start(0);
    window->openFiles({a, b, c});
    clicker.stop();
    ASSERT_EQ(clicks, 1);
    EXPECT_EQ(labels.first(), "Reading a.kss   (file 1 of 3)");
    EXPECT_EQ(labels.last(), "Reading b.kss   (file 2 of 3)");

    // The engine on a.kss and the first piece of b.kss.
    orvek::TelemetryStore expected;
    orvek::OpenState expectedState(expected);
    orvek::TextFrameLog expectedLog;
    const orvek::OpenResult reference = orvek::runOpenCommand(
        expectedState, orvek::InputKind::Kiss, {a.toStdString(), head.toStdString()}, expectedLog);
    const orvek::TelemetryStore& store = window->store();
    int records = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) records += expected.count(type);
    EXPECT_GT(records, 12);  // some of b.kss
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        EXPECT_EQ(store.count(type), expected.count(type)) << "type " << orvek::typeNumber(type);
        for (int n = 1; n <= expected.count(type); ++n)
            ASSERT_EQ(store.record(type, n).values, expected.record(type, n).values) << orvek::typeNumber(type) << " #" << n;
    }

    const QString note = QStringLiteral("reading cancelled: 1 of 3 files read, b.kss in part");
    ASSERT_GE(summary()->count(), 8);
    EXPECT_EQ(summary()->item(summary()->count() - 1)->text(), note);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(summary()->item(summary()->count() - 8 + i)->text(),
                  QString::fromStdString(reference.summaryLines[static_cast<std::size_t>(i)]));
    EXPECT_EQ(window->statusBox()->text(), note);
    const QStringList lines = logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), note);
    std::string log = expectedLog.text;
    std::erase(log, '\r');
    EXPECT_EQ(lines.mid(0, lines.size() - 1).join('\n') + '\n', QString::fromLatin1(log));

    // The dialog is gone and the window takes commands again.
    EXPECT_EQ(window->openCommands().readingProgress(), nullptr);
    EXPECT_EQ(window->findChild<QProgressDialog*>("ReadingProgress"), nullptr);
    EXPECT_FALSE(window->openCommands().busy());
    window->openFiles({c});
    orvek::TelemetryStore again;
    orvek::OpenState againState(again);
    orvek::NullFrameLog none;
    orvek::runOpenCommand(againState, orvek::InputKind::Kiss, {c.toStdString()}, none);
    for (const orvek::FrameType type : orvek::kAllFrameTypes) EXPECT_EQ(store.count(type), again.count(type));
    EXPECT_EQ(summary()->item(summary()->count() - 1)->text(), "type 7: 0");
}

// Text5 keeps the most recent lines, after one that counts the dropped ones,
// whether they come as many small files or one file longer than the
// scroll-back; its size does not grow from one reopen to the next.
TEST_F(WindowTest, FrameLogKeepsTheLastLines) {
    orvek::ui::FrameLogView* view = window->parameterTabs().frameLogView();
    view->setScrollBack(50);
    const QString small = put("small.kss", kissFrames(kObdh, 12, 1));
    const QString big = put("big.kss", kissFrames(kPower, 80, 1));
    orvek::TelemetryStore engine;
    orvek::OpenState engineState(engine);
    orvek::TextFrameLog engineLog;

    // Small files below the scroll-back, one file longer than it, and reopens.
    const QStringList steps[] = {{small}, {small, small}, {big}, {small, big}, {small, big}};
    for (const QStringList& files : steps) {
        window->openFiles(files);
        std::vector<std::string> paths;
        for (const QString& f : files) paths.push_back(f.toStdString());
        orvek::runOpenCommand(engineState, orvek::InputKind::Kiss, orvek::sortedPaths(paths), engineLog);

        std::string all = engineLog.text;
        std::erase(all, '\r');
        QStringList expected = QString::fromLatin1(all).split('\n');
        expected.removeLast();  // after the last line end
        const auto dropped = static_cast<std::uint64_t>(std::max<qsizetype>(0, expected.size() - 50));
        expected = expected.mid(static_cast<qsizetype>(dropped));
        if (dropped > 0) expected.prepend(orvek::ui::FrameLogView::droppedNote(dropped, 50));
        EXPECT_EQ(logLines(), expected);
        EXPECT_EQ(view->droppedLines(), dropped);
        EXPECT_EQ(window->parameterTabs().frameLog()->lineCount(), expected.size());
    }
    EXPECT_GT(view->droppedLines(), 200u);  // the runs above did drop lines
    EXPECT_EQ(orvek::ui::FrameLogView::droppedNote(250, 50),
              "(250 earlier lines dropped: the window keeps the last 50)");
}

// ---------------------------------------------------------------- keyboard and chart

class BrowseTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->openFiles({put("obdh.kss", kissFrames(kObdh, 12, 1))});
        ASSERT_EQ(window->browser().scrollBar()->maximum(), 12);
    }
    orvek::ui::RecordBrowser& browser() { return window->browser(); }
    int position() { return browser().browsePosition(); }
    void expectAt(int n) {
        EXPECT_EQ(position(), n);
        EXPECT_EQ(browser().recordIndicator()->text(), QStringLiteral("#%1 / 12").arg(n));
        EXPECT_EQ(window->trendChart()->markedRecord(), n);
    }
};

TEST_F(BrowseTest, KeysBrowseFromAnywhereButTheFrameLog) {
    const struct {
        Qt::Key key;
        int after;
    } steps[] = {
        {Qt::Key_Right, 2}, {Qt::Key_Right, 3},     {Qt::Key_Left, 2},  {Qt::Key_End, 12},
        {Qt::Key_Right, 12}, {Qt::Key_PageUp, 2},   {Qt::Key_PageUp, 1}, {Qt::Key_Left, 1},
        {Qt::Key_PageDown, 11}, {Qt::Key_PageDown, 12}, {Qt::Key_Home, 1},
    };
    // Focus on the selected slot's option button (a click selects it), on
    // the tab bar and on the "B" box: the keys browse from each.
    QRadioButton* option = window->parameterTabs().option(orvek::ui::kSlotSelectedAfterReading);
    auto* tabs = window->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count() && !option->isVisible(); ++i) tabs->setCurrentIndex(i);
    QWidget* places[] = {option, tabs->tabBar(), browser().barChartBox()};
    for (QWidget* place : places) {
        ASSERT_NE(place, nullptr);
        place->setFocus();
        ASSERT_TRUE(place->hasFocus());
        for (const auto& s : steps) {
            QTest::keyClick(place, s.key);
            SCOPED_TRACE(place->metaObject()->className());
            expectAt(s.after);
        }
    }

    // The frame log keeps the keys that scroll it.
    browser().browseTo(5);
    orvek::ui::FrameLogText* log = window->parameterTabs().frameLog();
    log->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End}) QTest::keyClick(log, key);
    expectAt(5);
}

// Up and Down on a parameter's button select the nearest parameter of the
// tab in view, never one of a hidden tab; at a column's end they stay.
TEST_F(BrowseTest, ArrowKeysStayOnTheTabInView) {
    orvek::ui::ParameterTabs& tabs = window->parameterTabs();
    for (int tab = 0; tab < orvek::ui::ParameterTabs::TabCount; ++tab) {
        std::vector<orvek::SlotIndex> ofTab;
        for (orvek::SlotIndex s = 0; s < orvek::kSlotCount; ++s)
            if (orvek::ui::ParameterTabs::tabOfSlot(s) == tab) ofTab.push_back(s);
        if (ofTab.empty()) continue;
        SCOPED_TRACE(tab);
        tabs.tabs()->setCurrentIndex(tab);
        QRadioButton* start = tabs.option(ofTab.front());
        start->click();
        start->setFocus();
        ASSERT_TRUE(start->hasFocus());
        int moves = 0;
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            for (int i = 0; i < 40; ++i) {
                QWidget* before = QApplication::focusWidget();
                QTest::keyClick(before, key);
                auto* now = qobject_cast<QRadioButton*>(QApplication::focusWidget());
                ASSERT_NE(now, nullptr);
                EXPECT_TRUE(now->isVisible());
                EXPECT_TRUE(now->isChecked());
                EXPECT_EQ(tabs.tabs()->currentIndex(), tab);
                const int slot = tabs.optionGroup()->id(now);
                EXPECT_EQ(orvek::ui::ParameterTabs::tabOfSlot(slot), tab) << slot;
                EXPECT_EQ(browser().selectedSlot(), slot);
                if (now != before) {
                    ++moves;
                    // Down goes down the column, Up goes up.
                    EXPECT_EQ(now->x(), static_cast<QWidget*>(before)->x());
                    EXPECT_EQ(now->y() > before->y(), key == Qt::Key_Down);
                }
            }
        }
        EXPECT_GT(moves, 0);
        // Down went to the column's foot and Up back to its head.
        EXPECT_EQ(QApplication::focusWidget(), start);
    }
}

// Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp change the tab
// wherever the focus is, round the ends.
TEST_F(BrowseTest, TabKeysChangeTabsFromAnywhere) {
    QTabWidget* tabs = window->parameterTabs().tabs();
    const int count = tabs->count();
    QWidget* places[] = {
        window->parameterTabs().option(orvek::ui::kSlotSelectedAfterReading),
        tabs->tabBar(),
        browser().barChartBox(),
        browser().recordIndicator(),
        browser().scrollBar(),
        window->findChild<QLineEdit*>("Text4"),
        window->parameterTabs().frameLog(),
    };
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    for (QWidget* place : places) {
        ASSERT_NE(place, nullptr);
        SCOPED_TRACE(place->objectName().toStdString());
        for (const auto& k : keys) {
            SCOPED_TRACE(static_cast<int>(k.key));
            for (int from : {0, 3, count - 1}) {
                tabs->setCurrentIndex(from);
                // A place on a tab page is looked at from that page.
                const int own = window->parameterTabs().frameLog() == place ? orvek::ui::ParameterTabs::DebugTab
                                : tabs->widget(0)->parentWidget()->isAncestorOf(place)
                                    ? orvek::ui::ParameterTabs::tabOfSlot(orvek::ui::kSlotSelectedAfterReading)
                                    : -1;
                if (own >= 0) tabs->setCurrentIndex(own);
                place->setFocus();
                ASSERT_TRUE(place->hasFocus());
                const int before = tabs->currentIndex();
                QTest::keyClick(place, k.key, k.modifiers);
                EXPECT_EQ(tabs->currentIndex(), ((before + k.step) % count + count) % count);
                if (own >= 0) break;
            }
        }
    }
    // The browse position is left alone.
    expectAt(1);
}

// What is typed is taken whole: out of range or no number, it is refused
// with the range named and the box stays open; a correction is then taken.
TEST_F(BrowseTest, GoToRecordAsksForANumber) {
    const struct {
        const char* typed;
        bool accept;
        const char* refusal;  // nullptr: the number is taken
        int after;
    } cases[] = {
        {"7", true, nullptr, 7},
        {"3", false, nullptr, 7},  // cancelled
        {"99", true, "There is no record 99: the records are 1 to 12.", 7},
        {"13", true, "There is no record 13: the records are 1 to 12.", 7},
        {"-5", true, "There is no record -5: the records are 1 to 12.", 7},
        {"0", true, "There is no record 0: the records are 1 to 12.", 7},
        {"99999999999999999999", true, "There is no record 99999999999999999999: the records are 1 to 12.", 7},
        {"x1", true, "\"x1\" is not a record number: the records are 1 to 12.", 7},
        {"", true, "Type a record number: the records are 1 to 12.", 7},
        {" 12 ", true, nullptr, 12},
        {"1", true, nullptr, 1},
    };
    browser().browseTo(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The window is active again after a dialog, as a window manager makes it.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        bool asked = false;
        QTimer answer;  // gone with this case, whatever happens
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<orvek::ui::GoToRecordDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            asked = true;
            QLineEdit* box = dialog->numberBox();
            EXPECT_EQ(box->text(), QString::number(position()));  // starts at the record in view
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            EXPECT_EQ(box->text(), QString::fromLatin1(c.typed));  // nothing cut off
            if (!c.accept) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            QTest::keyClick(box, Qt::Key_Return);
            if (c.refusal) {
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(dialog->refusal(), QString::fromLatin1(c.refusal));
                dialog->reject();
            } else {
                EXPECT_TRUE(dialog->refusal().isEmpty());
            }
        });
        answer.start(0);
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        EXPECT_TRUE(asked);
        expectAt(c.after);
    }
}

// A refused number leaves the box open; the corrected one is taken.
TEST_F(BrowseTest, GoToRecordTakesTheCorrectionAfterARefusal) {
    orvek::ui::GoToRecordDialog dialog(window.get(), 4, 300);
    dialog.show();
    QLineEdit* box = dialog.numberBox();
    box->setText("999");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.refusal(), "There is no record 999: the records are 1 to 300.");
    QTest::keyClick(box, Qt::Key_Backspace);  // typing again takes the refusal away
    EXPECT_TRUE(dialog.refusal().isEmpty());
    box->setText("300");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.record(), 300);
}

// A click on a point browses to its record; the chart draws a marker there.
TEST_F(BrowseTest, ClickOnAChartPointBrowsesToItsRecord) {
    orvek::ui::TrendChart* chart = window->trendChart();
    QChartView* view = chart->chartView();
    for (int record : {9, 2, 12}) {
        const QPoint pos = chart->viewPosOf(0, record);
        ASSERT_TRUE(view->viewport()->rect().contains(pos)) << record;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pos);
        expectAt(record);
    }
    // Away from any point: nothing changes.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    expectAt(12);

    // The marker: the marker colour in the column of the record in view only.
    browser().browseTo(4);
    const QImage image = view->viewport()->grab().toImage();
    auto markerInColumn = [&](int x) {  // a pixel either side for rounding
        for (int dx = -1; dx <= 1; ++dx)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x + dx, y) == orvek::ui::TrendChart::markerColour()) return true;
        return false;
    };
    EXPECT_TRUE(markerInColumn(chart->viewPosOf(0, 4).x()));
    EXPECT_FALSE(markerInColumn(chart->viewPosOf(0, 8).x()));
}

}  // namespace
