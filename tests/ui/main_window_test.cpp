// The window right after start-up: menus, tabs, the slot controls built
// from the catalogue, the empty record view, the layout and the exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QKeySequence>
#include <QTest>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <map>
#include <memory>

#include "core/catalogue.h"
#include "ui/frame_log_text.h"
#include "ui/main_window.h"
#include "ui/window_archive.h"
#include "ui/pictures.h"
#include "ui/widget_support.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;

// Builds a QString from a string_view as Latin-1 with the view's explicit size, so the view need
// not end in a null; the catalogue's texts are compared to widget texts through it.
QString q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Each test gets a fresh MainWindow constructed with ".", shown, and with pending events handled,
// so layout and geometry are settled before any check runs.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<orvek::ui::MainWindow>(".");
        window->show();
        // Without this the show and layout events are still queued, and sizes and scroll ranges
        // read in the tests would be those of an unlaid-out window.
        QApplication::processEvents();
    }
    std::unique_ptr<orvek::ui::MainWindow> window;
};

// Checks the icon, the 808x751 client area at start and the title-bar buttons.
TEST_F(StartUpTest, WindowHasItsCaptionAndItsClientAreaWithoutMaximiseOrMinimise) {
    EXPECT_EQ(window->objectName(), "Form1");
    EXPECT_EQ(window->windowTitle(), "ORVEK Telemetry Decoder");
    // The program's icon, drawn from its SVG file.
    ASSERT_FALSE(window->windowIcon().isNull());
    // The icons are compared by their 64x64 renderings, and the centre pixel must not be
    // transparent, so an icon that renders blank fails.
    EXPECT_EQ(window->windowIcon().pixmap(64, 64).toImage(), orvek::ui::programIcon().pixmap(64, 64).toImage());
    EXPECT_NE(window->windowIcon().pixmap(64, 64).toImage().pixelColor(32, 32).alpha(), 0);
    EXPECT_EQ(window->clientArea()->size(), QSize(808, 751));
    EXPECT_EQ(window->clientScroller()->verticalScrollBar()->maximum(), 0);  // all of it in view
    EXPECT_EQ(window->clientScroller()->horizontalScrollBar()->maximum(), 0);
    // Only the close box is wanted in the title bar: the maximise and minimise hints must both be
    // clear.
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(StartUpTest, MenusCarryTheirItemsInOrder) {
    // Captions with their mnemonics; standard shortcuts where there is one.
    struct Item {
        const char* menu;
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    };
    // An empty QKeySequence in the last field means the item has no shortcut. The loop checks
    // membership, caption and shortcut, not the position inside the menu, so the table's order
    // need not match the menus.
    const Item items[] = {
        {"MnuFile", "MnuOpenText", "Open &Text File (gr-satellies)", {}},
        {"MnuFile", "MenuFileOpen", "Open &KISS File", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"MnuFile", "MnuOpenOther", "Open &SatNOGS / Other File\u2026", {}},
        {"MnuFile", "MenuFileExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"MnuSettings", "WriteCSVFile", "Write &CSV File", {}},
        {"MnuSettings", "WriteTLMFile", "Write T&LM File", {}},
        {"MnuBrowse", "MnuGoToRecord", "&Go to record\u2026", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"MnuBrowse", "MnuPreviousRecord", "&Previous Record", QKeySequence(Qt::Key_Left)},
        {"MnuBrowse", "MnuNextRecord", "&Next Record", QKeySequence(Qt::Key_Right)},
        {"MnuBrowse", "MnuPageBack", "&Back 10 Records", QKeySequence(Qt::Key_PageUp)},
        {"MnuBrowse", "MnuPageOn", "&On 10 Records", QKeySequence(Qt::Key_PageDown)},
        {"MnuBrowse", "MnuFirstRecord", "&First Record", QKeySequence(Qt::Key_Home)},
        {"MnuBrowse", "MnuLastRecord", "&Last Record", QKeySequence(Qt::Key_End)},
        {"MnuFile", "MnuReloadLimits", "&Reload Limits", {}},
        {"MnuLimits", "MnuLimitsView", "Show &Limits\u2026", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"MnuLimits", "MnuEditLimits", "&Edit Limits\u2026", {}},
        {"MnuLimits", "MnuLimitsSound", "&Sound on New Red (Live)", {}},
    };
    for (const Item& item : items) {
        auto* menu = child<QMenu>(window.get(), item.menu);
        auto* action = child<QAction>(window.get(), item.name);
        // Stops at the first name that finds no menu or action, so the lines below never
        // dereference a null pointer.
        ASSERT_TRUE(menu && action);
        EXPECT_TRUE(menu->actions().contains(action)) << item.name;
        EXPECT_EQ(action->text(), item.caption);
        EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
    }
    EXPECT_EQ(child<QMenu>(window.get(), "MnuFile")->title(), "&File");
    EXPECT_EQ(child<QMenu>(window.get(), "MnuSettings")->title(), "&TLM File");
    EXPECT_EQ(child<QMenu>(window.get(), "MnuBrowse")->title(), "&Browse");
    EXPECT_EQ(child<QMenu>(window.get(), "MnuLimits")->title(), "&Limits");

    // "Info" is a command of the menu bar itself, with no menu under it.
    auto* info = child<QAction>(window.get(), "MnuInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text(), "&Info");
    EXPECT_EQ(info->menu(), nullptr);
    // The bar holds exactly five entries: the four menus, matched by their titles, and then the
    // Info action itself.
    const QList<QAction*> bar = window->menuBar()->actions();
    ASSERT_EQ(bar.size(), 5);
    EXPECT_EQ(bar[0]->text(), "&File");
    EXPECT_EQ(bar[1]->text(), "&TLM File");
    EXPECT_EQ(bar[2]->text(), "&Browse");
    EXPECT_EQ(bar[3]->text(), "&Limits");
    EXPECT_EQ(bar[4], info);

    // Counts infoRequested; triggering in the same thread delivers the signal at once, so the
    // count is already 1 on the next line.
    int infos = 0;
    QObject::connect(window.get(), &orvek::ui::MainWindow::infoRequested, [&] { ++infos; });
    info->trigger();
    EXPECT_EQ(infos, 1);
}

// A control whose caption is a letter says what it does when hovered.
TEST_F(StartUpTest, EveryButtonTheUserSeesHasAToolTip) {
    window->show();
    int seen = 0;
    // Buttons hidden relative to the window, such as the unused slot's option, are skipped, since
    // no one can hover them.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window.get())) continue;
        ++seen;
        EXPECT_FALSE(button->toolTip().isEmpty()) << button->objectName().toStdString();
    }
    // Guards against the loop passing without ever looking at a button.
    EXPECT_GT(seen, 2);
    EXPECT_FALSE(child<QCheckBox>(window.get(), "Check1")->toolTip().isEmpty());
    EXPECT_FALSE(child<QPushButton>(window.get(), "Command1")->toolTip().isEmpty());
}

TEST_F(StartUpTest, EightTabsInOrderWithPowerInFront) {
    auto* tabs = child<QTabWidget>(window.get(), "SSTab1");
    ASSERT_NE(tabs, nullptr);
    const QStringList captions{"OBDH", "Power", "AOCS", "FDIR/TMTC", "Payload", "Emergency", "General", "debug"};
    ASSERT_EQ(tabs->count(), captions.size());
    for (int t = 0; t < tabs->count(); ++t) EXPECT_EQ(tabs->tabText(t), captions[t]);
    // Index 1 is Power, so the window opens on the second tab, not the first.
    EXPECT_EQ(tabs->currentIndex(), 1);

    // Label6_t sits on tab t and names its frame type, e.g. tab 0 (OBDH) shows "type 3"; the debug
    // tab, index 7, has no such label.
    const QStringList types{"type 3", "type 2", "type 4", "type 5", "type 6", "type 7", "type 1"};
    for (int t = 0; t < types.size(); ++t) {
        auto* label = child<QLabel>(window.get(), QStringLiteral("Label6_%1").arg(t));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), types[t]);
        EXPECT_TRUE(tabs->widget(t)->isAncestorOf(label));
    }
    // The Payload and Emergency tabs carry only fixed placeholder texts.
    EXPECT_EQ(child<QLabel>(window.get(), "Label5_2")->text(), "Payload data = 00 00 00 00 ....");
    EXPECT_EQ(child<QLabel>(window.get(), "Label5_3")->text(), "coming soon ...");
    EXPECT_TRUE(tabs->widget(4)->isAncestorOf(child<QLabel>(window.get(), "Label5_2")));
    EXPECT_TRUE(tabs->widget(5)->isAncestorOf(child<QLabel>(window.get(), "Label5_3")));
}

TEST_F(StartUpTest, EverySlotShowsItsCatalogueTextsAndAnEmptyValueBox) {
    auto* tabs = child<QTabWidget>(window.get(), "SSTab1");
    // Tab of each frame type: General, Power, OBDH, AOCS, FDIR/TMTC.
    const int tabOfType[] = {6, 1, 0, 2, 3};
    QButtonGroup* group = nullptr;
    // Each slot s has three controls named by its number: Option1_s, Text1_s and Label2_s.
    for (int s = 0; s < orvek::kSlotCount; ++s) {
        SCOPED_TRACE("slot " + std::to_string(s));
        auto* option = child<QRadioButton>(window.get(), QStringLiteral("Option1_%1").arg(s));
        auto* value = child<QLineEdit>(window.get(), QStringLiteral("Text1_%1").arg(s));
        auto* unit = child<QLabel>(window.get(), QStringLiteral("Label2_%1").arg(s));
        ASSERT_TRUE(option && value && unit);
        EXPECT_EQ(option->text(), q(orvek::slotName(s)));
        EXPECT_EQ(unit->text(), q(orvek::slotUnit(s)));
        EXPECT_FALSE(option->isChecked());
        EXPECT_TRUE(value->text().isEmpty());
        EXPECT_TRUE(value->isReadOnly());
        // Before any record, the value boxes are empty, read-only and have a grey base of (240,
        // 240, 240).
        EXPECT_EQ(value->palette().color(QPalette::Base), QColor(240, 240, 240));
        // All option buttons form one group.
        if (!group) group = option->group();
        EXPECT_EQ(option->group(), group);
        // The unused slot has blank texts and hidden controls, and no tab to check, so the loop
        // moves on.
        if (s == orvek::kUnusedSlot) {
            EXPECT_TRUE(option->text().isEmpty());
            EXPECT_TRUE(option->toolTip().isEmpty());
            EXPECT_FALSE(option->isVisibleTo(window.get()));
            EXPECT_FALSE(value->isVisibleTo(window.get()));
            continue;
        }
        EXPECT_EQ(option->toolTip(), q(orvek::slotDescription(s)));
        EXPECT_FALSE(option->text().isEmpty());
        // The slot's type, through typeIndex and the table above, picks the tab page that must
        // hold all three of its controls.
        QWidget* page = tabs->widget(tabOfType[orvek::typeIndex(orvek::typeOfSlot(s).value())]);
        EXPECT_TRUE(page->isAncestorOf(option) && page->isAncestorOf(value) && page->isAncestorOf(unit));
    }
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->exclusive());
    EXPECT_EQ(group->buttons().size(), orvek::kSlotCount);
}

// Running applyCatalogue on an already built window must leave the texts as they were; slot 16 is
// the sample, and slot 0's unit stays blank.
TEST_F(StartUpTest, ApplyingTheCatalogueAgainChangesNothing) {
    auto* unit = child<QLabel>(window.get(), "Label2_16");
    auto* option = child<QRadioButton>(window.get(), "Option1_16");
    window->applyCatalogue();
    EXPECT_EQ(option->text(), "OBD_TEMP1_PDU1");
    EXPECT_EQ(unit->text(), "C");
    EXPECT_EQ(child<QLabel>(window.get(), "Label2_0")->text(), "");
}

TEST_F(StartUpTest, RecordViewDebugTabAndStatusAreEmpty) {
    // The status box says only where frames will be archived.
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text4")->text(), "Frames are archived in " + orvek::ui::defaultArchivePath());
    EXPECT_TRUE(child<QLineEdit>(window.get(), "Text4")->isReadOnly());
    EXPECT_TRUE(child<QLineEdit>(window.get(), "Text2")->text().isEmpty());
    // The record indicator uses the same grey base as the slot value boxes.
    EXPECT_EQ(child<QLineEdit>(window.get(), "Text2")->palette().color(QPalette::Base), QColor(240, 240, 240));
    EXPECT_TRUE(child<QLabel>(window.get(), "Label3")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(window.get(), "Label3")->font().bold());
    EXPECT_TRUE(child<QLabel>(window.get(), "Label4")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>(window.get(), "Label10")->text().isEmpty());
    EXPECT_TRUE(child<QGroupBox>(window.get(), "Frame1")->title().isEmpty());
    EXPECT_EQ(child<QCheckBox>(window.get(), "Check1")->text(), "B");
    EXPECT_EQ(child<QCheckBox>(window.get(), "Check1")->parentWidget()->objectName(), "Frame1");
    EXPECT_EQ(child<QPushButton>(window.get(), "Command1")->text(), "S");

    auto* scroll = child<QScrollBar>(window.get(), "HScroll1");
    EXPECT_EQ(scroll->orientation(), Qt::Horizontal);
    // The record scroll bar's range starts at 1, and with no record loaded it rests at that
    // minimum.
    EXPECT_EQ(scroll->minimum(), 1);
    EXPECT_EQ(scroll->value(), 1);

    auto* log = child<orvek::ui::FrameLogText>(window.get(), "Text5");
    EXPECT_TRUE(orvek::test::plainText(log).isEmpty());
    // Nothing can be typed into it.
    log->setFocus();
    // Typed letters and Return must leave the log empty, which covers both plain typing and
    // inserting a line.
    QTest::keyClicks(log, "typed");
    QTest::keyClick(log, Qt::Key_Return);
    EXPECT_TRUE(orvek::test::plainText(log).isEmpty());
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A fixed-pitch font: every character as wide as every other (asked of
    // the metrics, since not every monospace font says so of itself to Qt).
    const QFontMetrics metrics(log->font());
    // Two pairs of narrow and wide glyphs must advance equally; a proportional font fails at least
    // one of the two.
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('M')));
    EXPECT_EQ(child<QListWidget>(window.get(), "List1")->count(), 0);

    // The file list and the file statistics label are never seen.
    EXPECT_FALSE(child<QListWidget>(window.get(), "List3")->isVisibleTo(window.get()));
    EXPECT_FALSE(child<QLabel>(window.get(), "Label1")->isVisibleTo(window.get()));
}

// On a screen smaller than the window, the window stays inside the available
// area and the client area scrolls so that every control can be reached.
TEST_F(StartUpTest, WindowFitsASmallScreenAndItsClientAreaScrolls) {
    // Each area is smaller than the client area in at least one dimension (640x480 in both,
    // 1280x600 in height, 700x720 in both), and two have offset origins, so placement must use x
    // and y as well as the size.
    const QRect screens[] = {{0, 0, 640, 480}, {100, 40, 1280, 600}, {300, 200, 700, 720}};
    for (const QRect& available : screens) {
        SCOPED_TRACE(testing::Message() << available.x() << "," << available.y() << " " << available.width() << "x"
                                        << available.height());
        // The area is given explicitly, so the result does not depend on the screen of the machine
        // running the test.
        window->fitToScreen(available);
        QApplication::processEvents();
        // The frame geometry includes the title bar, so all of the window's chrome must also lie
        // inside the area.
        EXPECT_TRUE(available.contains(window->frameGeometry())) << window->frameGeometry().x() << ","
                                                                 << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        QScrollArea* scroller = window->clientScroller();
        // The client area keeps at least its design size; the room it lacks on screen is made up
        // by the scroller, not by shrinking controls.
        EXPECT_GE(window->clientArea()->width(), 808);
        EXPECT_GE(window->clientArea()->height(), 751);
        // The status row and the record browser can be brought into view.
        for (const char* name : {"Text4", "HScroll1", "Text2", "Command1", "SSTab1"}) {
            QWidget* w = child<QWidget>(window.get(), name);
            scroller->ensureWidgetVisible(w);
            QApplication::processEvents();
            // The widget's origin is mapped into viewport coordinates. A widget that fits the
            // viewport must be wholly visible; one larger than it, such as the 793x361 tab set on
            // a short screen, need only overlap it.
            const QRect inViewport(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
            const QRect viewport = scroller->viewport()->rect();
            if (w->width() <= viewport.width() && w->height() <= viewport.height())
                EXPECT_TRUE(viewport.contains(inViewport)) << name;
            else
                EXPECT_TRUE(viewport.intersects(inViewport)) << name;
        }
        // Scrolled to the far corner, the client area's corner is in view.
        scroller->horizontalScrollBar()->setValue(scroller->horizontalScrollBar()->maximum());
        scroller->verticalScrollBar()->setValue(scroller->verticalScrollBar()->maximum());
        // With both bars at their maximum, the client area's bottom-right corner must land exactly
        // on the viewport's, so nothing is cut off and no gap is left at the end.
        const QPoint corner = window->clientArea()->mapTo(scroller->viewport(), QPoint(window->clientArea()->width(), window->clientArea()->height()));
        EXPECT_EQ(corner, QPoint(scroller->viewport()->width(), scroller->viewport()->height()));
        // The window's placement must not push the menu bar above the top of the window.
        EXPECT_TRUE(window->menuBar()->geometry().top() >= 0);
    }
    // A screen large enough shows the whole client area without scrolling.
    window->fitToScreen(QRect(0, 0, 1920, 1080));
    QApplication::processEvents();
    EXPECT_EQ(window->clientArea()->size(), QSize(808, 751));
    EXPECT_EQ(window->clientScroller()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(window->frameGeometry()));
}

// With a fractional scale the screen's size in window pixels is rounded; a
// window filling the area the fit uses must still end on the screen's
// device pixels, at the bottom and right edges as at the top and left. The
// mapping is modelled as Qt makes it: position and size each scaled and
// rounded. (1280x1024 at a font DPI of 144, scale 1.5, once gave a window
// 1025 device pixels tall.)
TEST(WholePixelArea, AWindowFillingItEndsOnTheScreen) {
    // Native screen rectangles in device pixels, including an offset origin (y = 27) and odd
    // sizes, each tried at six scale factors.
    const QRect natives[] = {{0, 0, 1280, 1024}, {0, 0, 1366, 768}, {0, 0, 1920, 1080},
                             {0, 27, 1280, 997}, {0, 0, 801, 601},  {0, 0, 3840, 2160}};
    for (const QRect& native : natives) {
        for (const qreal dpr : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << native.width() << "x" << native.height() << "+" << native.y()
                                            << " at " << dpr);
            // Window-pixel rectangle as Qt makes it. Example: 1280x1024 at 1.5 gives a height of
            // qRound(682.67) = 683, and 683 * 1.5 = 1024.5 rounds back to 1025, one more than the
            // screen has; wholePixelArea must return a smaller area for that case.
            const QRect logical(qRound(native.x() / dpr), qRound(native.y() / dpr), qRound(native.width() / dpr),
                                qRound(native.height() / dpr));
            const QRect area = orvek::ui::wholePixelArea(logical, dpr);
            // The area is mapped back the same way. Its left and top edges may not precede the
            // native origin, and its right and bottom edges may not pass the native end.
            const int left = qRound(area.x() * dpr), top = qRound(area.y() * dpr);
            EXPECT_GE(left, native.x());
            EXPECT_GE(top, native.y());
            EXPECT_LE(left + qRound(area.width() * dpr), native.x() + native.width());
            EXPECT_LE(top + qRound(area.height() * dpr), native.y() + native.height());
            // At most a pixel is given up at each edge.
            EXPECT_GE(area.width(), logical.width() - 2);
            EXPECT_GE(area.height(), logical.height() - 2);
            // At scale 1 every rounding is exact, so nothing may be given up.
            if (dpr == 1.0) {
                EXPECT_EQ(area, logical);
            }
        }
    }
}

// The window's place is remembered on exit and restored at the next start,
// kept inside the available area.
TEST(WindowPlace, RememberedAndKeptInsideTheScreen) {
    // The settings live in a temporary directory, which is removed with dir at the end, so the
    // test never reads or writes the user's own settings.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("settings.ini");
    const QRect large(0, 0, 1920, 1080);
    {
        // With nothing stored, placeOnScreen centres the window horizontally; moving it to 300,200
        // and closing it stores that place.
        orvek::ui::MainWindow first(".");
        first.setSettingsFile(file);
        first.show();
        first.placeOnScreen(large);  // nothing remembered yet: in the middle
        EXPECT_EQ(first.frameGeometry().center().x(), large.center().x());
        first.move(300, 200);
        first.close();
    }
    // On the large area the stored 300,200 comes back exactly. On 900x700 the window cannot stand
    // at 300,200, so only containment is checked. On the area starting at 400,300 the stored place
    // lies above and left of it, and the window is pushed to that area's top-left corner.
    const struct {
        QRect available;
        QPoint expected;  // the frame's top-left corner; (-1, -1): just inside
    } cases[] = {
        {large, {300, 200}},
        {{0, 0, 900, 700}, {-1, -1}},
        {{400, 300, 1280, 1024}, {400, 300}},
    };
    for (const auto& c : cases) {
        orvek::ui::MainWindow next(".");
        next.setSettingsFile(file);
        next.show();
        next.placeOnScreen(c.available);
        QApplication::processEvents();
        if (c.expected != QPoint(-1, -1)) {
            EXPECT_EQ(next.frameGeometry().topLeft(), c.expected);
        }
        EXPECT_TRUE(c.available.contains(next.frameGeometry())) << next.frameGeometry().x() << "," << next.frameGeometry().y();
    }
    // A window never placed at start-up (tests, for one) remembers nothing.
    {
        // This window is shown, moved and closed without placeOnScreen.
        orvek::ui::MainWindow other(".");
        other.setSettingsFile(file);
        other.show();
        other.move(10, 10);
        other.close();
    }
    orvek::ui::MainWindow last(".");
    last.setSettingsFile(file);
    last.show();
    last.placeOnScreen(large);
    // The place must still be the 300,200 stored by the first window; the move to 10,10 above must
    // not have overwritten it.
    EXPECT_EQ(last.frameGeometry().topLeft(), QPoint(300, 200));
}

// A larger window gives the room to the chart; the status row stays at the
// bottom and the record browser at the right.
TEST_F(StartUpTest, ALargerWindowGrowsTheChart) {
    // Geometry in client-area coordinates, so the window frame and the scroller play no part in
    // the comparison.
    const auto rectOf = [this](const char* name) {
        QWidget* w = child<QWidget>(window.get(), name);
        return QRect(w->mapTo(window->clientArea(), QPoint(0, 0)), w->size());
    };
    const char* names[] = {"Frame1", "MSChart1", "Check1", "Text4", "Text2", "HScroll1", "Command1", "SSTab1", "Label3"};
    std::map<std::string, QRect> before;
    for (const char* n : names) before[n] = rectOf(n);
    // The window grows by 300x200, and the client area must grow by the same amount, so every
    // extra pixel reaches the layout.
    window->resize(window->width() + 300, window->height() + 200);
    QApplication::processEvents();
    EXPECT_EQ(window->clientArea()->size(), QSize(808 + 300, 751 + 200));
    // Frame1 and the chart take all of the growth. Check1, Text2 and HScroll1 move by the full
    // amount and keep their size. Text4 moves down and widens. Command1 only moves down. The tab
    // set and Label3 stay fixed.
    const struct {
        const char* name;
        QPoint moved;
        QSize grown;
    } cases[] = {
        {"Frame1", {0, 0}, {300, 200}},   {"MSChart1", {0, 0}, {300, 200}}, {"Check1", {300, 200}, {0, 0}},
        {"Text4", {0, 200}, {300, 0}},    {"Text2", {300, 200}, {0, 0}},    {"HScroll1", {300, 200}, {0, 0}},
        {"Command1", {0, 200}, {0, 0}},   {"SSTab1", {0, 0}, {0, 0}},       {"Label3", {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect was = before[c.name];
        const QRect now = rectOf(c.name);
        EXPECT_EQ(now.topLeft(), was.topLeft() + c.moved);
        EXPECT_EQ(now.size(), was.size() + c.grown);
    }
    // Back to the least size: every control where it was.
    window->resize(window->width() - 300, window->height() - 200);
    QApplication::processEvents();
    for (const char* n : names) EXPECT_EQ(rectOf(n), before[n]) << n;
}

// Places that are fixed in pixels of the client area (twips / 15).
TEST_F(StartUpTest, ControlsStandWhereTheGridPutsThem) {
    QWidget* client = window->clientArea();
    auto* tabs = child<QTabWidget>(window.get(), "SSTab1");
    // Finds the control named "prefix_slot" and gives its origin in the coordinates of relativeTo.
    auto posIn = [&](const char* prefix, int slot, QWidget* relativeTo) {
        QWidget* w = window->findChild<QWidget*>(QStringLiteral("%1_%2").arg(prefix).arg(slot));
        return w->mapTo(relativeTo, QPoint(0, 0));
    };
    // In twips, 8 px is 120 (8 * 15); the tab set spans 793 px, from x 8 to 801.
    EXPECT_EQ(tabs->geometry(), QRect(8, 8, 793, 361));
    struct Cell {
        int slot;
        QPoint option;  // within the tab set
    };
    // Option buttons sit in columns at x 8, 272 and 536, with rows 16 px apart starting at y 32;
    // AOCS's middle column is at 280 instead.
    const Cell cells[] = {
        {0, {8, 32}},     {1, {272, 32}},   {2, {536, 32}},   {3, {8, 48}},  // OBDH, three to a row
        {142, {8, 32}},   {86, {272, 32}},  {87, {536, 32}},  {88, {8, 48}},  // Power's top-left is 142
        {141, {536, 320}}, {143, {8, 336}}, {144, {272, 336}},                // and its last row 143, 144
        {145, {8, 32}},   {146, {280, 32}}, {147, {536, 32}},                // AOCS's middle column
        {188, {8, 32}},   {236, {8, 288}},  {39, {8, 32}},    {84, {8, 272}},
        {56, {536, 112}}, {57, {8, 128}}, {58, {272, 128}},                  // wider unit labels
        {55, {272, 112}}, {152, {280, 64}},                                   // but not these
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        EXPECT_EQ(posIn("Option1", c.slot, tabs), c.option);
        // Each value box sits 168 px right of its option.
        EXPECT_EQ(posIn("Text1", c.slot, tabs), c.option + QPoint(168, 0));
        // Units sit 224 px right of the option, or 216 px for slots 56 to 58, whose labels start 8
        // px earlier; e.g. slot 56's unit lands at (752, 112).
        const int unitOffset = (c.slot >= 56 && c.slot <= 58) ? 216 : 224;
        EXPECT_EQ(posIn("Label2", c.slot, tabs), c.option + QPoint(unitOffset, 0));
    }

    auto place = [&](const char* name) {
        QWidget* w = window->findChild<QWidget*>(name);
        return QRect(w->mapTo(client, QPoint(0, 0)), w->size());
    };
    // The status row is at y 720: Command1 spans 8 to 41, Text4 48 to 617, Text2 640 to 713, and
    // HScroll1 720 to 801, ending where the tab set and Frame1 end.
    EXPECT_EQ(place("Text4"), QRect(48, 720, 569, 19));
    EXPECT_EQ(place("Text2"), QRect(640, 720, 73, 19));
    EXPECT_EQ(place("HScroll1"), QRect(720, 720, 81, 25));
    EXPECT_EQ(place("Command1"), QRect(8, 720, 33, 21));
    EXPECT_EQ(place("Frame1"), QRect(8, 400, 793, 313));
    EXPECT_EQ(place("Label3").topLeft(), QPoint(8, 376));
}

// With the fonts of this machine every caption, unit and fixed text fits
// its control, and every control lies inside the tab set.
TEST_F(StartUpTest, NothingIsClipped) {
    auto* tabs = child<QTabWidget>(window.get(), "SSTab1");
    // Shrunk by a pixel on each side, so a control lying on the tab set's border counts as
    // clipped.
    const QRect inner = tabs->rect().adjusted(1, 1, -1, -1);
    for (int s = 0; s < orvek::kSlotCount; ++s) {
        if (s == orvek::kUnusedSlot) continue;
        SCOPED_TRACE("slot " + std::to_string(s));
        auto* option = window->findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(s));
        auto* unit = window->findChild<QLabel*>(QStringLiteral("Label2_%1").arg(s));
        auto* value = window->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(s));
        EXPECT_LE(option->sizeHint().width(), option->width());
        EXPECT_LE(option->fontMetrics().height(), option->height());
        EXPECT_LE(unit->sizeHint().width(), unit->width());
        // Four pixels of the box's height are left for its frame around the text.
        EXPECT_LE(value->fontMetrics().height(), value->height() - 4);
        for (QWidget* w : {static_cast<QWidget*>(option), static_cast<QWidget*>(unit), static_cast<QWidget*>(value)})
            EXPECT_TRUE(inner.contains(QRect(w->mapTo(tabs, QPoint(0, 0)), w->size())))
                << w->objectName().toStdString();
    }
    for (const char* name : {"Label5_2", "Label5_3", "Check1"}) {
        auto* w = window->findChild<QWidget*>(name);
        EXPECT_LE(w->sizeHint().width(), w->width()) << name;
    }
    auto* button = child<QPushButton>(window.get(), "Command1");
    // Eight pixels of the button's width are left around its single-letter caption.
    EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
    // The longest texts the record labels and the indicator can show.
    auto* span = child<QLabel>(window.get(), "Label3");
    // The longest texts the two record labels can show, measured in the labels' own fonts.
    EXPECT_LE(span->fontMetrics().horizontalAdvance("time span: 2000-00-00 00:00:00 -> 2000-00-00 00:00:00"),
              span->width());
    auto* rx = child<QLabel>(window.get(), "Label10");
    EXPECT_LE(rx->fontMetrics().horizontalAdvance("RX Timestamp: 2000-00-00 00:00:00"), rx->width());
    auto* indicator = child<QLineEdit>(window.get(), "Text2");
    // The widest indicator text checked here, plus eight pixels for the line edit's frame.
    EXPECT_LE(indicator->fontMetrics().horizontalAdvance("#1000 / 1000") + 8, indicator->width());
}

TEST_F(StartUpTest, ScreenshotButtonClickIsPassedOn) {
    int clicks = 0;
    // A click on the S button must emit screenshotRequested exactly once.
    QObject::connect(window.get(), &orvek::ui::MainWindow::screenshotRequested, [&] { ++clicks; });
    child<QPushButton>(window.get(), "Command1")->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(StartUpTest, ExitClosesTheWindowAndEveryOtherWindow) {
    // A plain top-level window stands in for any other open window, such as an info window.
    QWidget other;
    other.setWindowTitle("Info");
    other.show();
    ASSERT_TRUE(other.isVisible());
    // Exit must close the main window and every other visible window as well.
    child<QAction>(window.get(), "MenuFileExit")->trigger();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(other.isVisible());
}

TEST_F(StartUpTest, CloseBoxClosesEveryOtherWindowToo) {
    // The close box must have the same effect as Exit: here the other window has no title, and it
    // must still close.
    QWidget other;
    other.show();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(other.isVisible());
}

}  // namespace
