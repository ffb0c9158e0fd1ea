// Selection and browsing: chart frame caption, record indicator, scroll bar
// range and clamping, value box colours and texts, the record labels, the
// chart calls and the "newly held" test of Shift and the right button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/value_text.h"
#include "ui/held_keys.h"
#include "ui/main_window.h"
#include "ui/open_commands.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissFrames;

constexpr QColor kWhite(255, 255, 255);
constexpr QColor kStart(240, 240, 240);

// 12 OBDH records (markers 1 to 12), 8 Power records (markers 51 to 58) and
// 3 AOCS records, read through the KISS open command.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window = orvek::test::windowWithStandIn(services);
        window->show();
        const QString file = dir.filePath("pass.kss");
        orvek::test::writeFile(file, kissFrames(5, 12, 1, 1) + kissFrames(4, 8, 51, 2) + kissFrames(6, 3, 71, 3));
        services->onMessage = [](orvek::ui::MessageKind, const QString&, const QString& text) {
            ADD_FAILURE() << text.toStdString();
        };
        window->openFiles({file});
        QObject::connect(&browser(), &orvek::ui::RecordBrowser::singleChartWanted, [this](int s) { singles.push_back(s); });
        QObject::connect(&browser(), &orvek::ui::RecordBrowser::tripleChartWanted,
                         [this](int a, int b, int c) { triples.push_back({a, b, c}); });
    }

    orvek::ui::RecordBrowser& browser() { return window->browser(); }
    QScrollBar* scroll() { return child<QScrollBar>(window.get(), "HScroll1"); }
    QString indicator() { return child<QLineEdit>(window.get(), "Text2")->text(); }
    QString caption() { return child<QGroupBox>(window.get(), "Frame1")->title(); }
    QLineEdit* box(int slot) { return child<QLineEdit>(window.get(), QStringLiteral("Text1_%1").arg(slot)); }
    QRadioButton* option(int slot) { return child<QRadioButton>(window.get(), QStringLiteral("Option1_%1").arg(slot)); }
    QColor background(int slot) { return box(slot)->palette().color(QPalette::Base); }

    QTemporaryDir dir;
    std::unique_ptr<orvek::ui::MainWindow> window;
    orvek::test::StandInServices* services = nullptr;
    std::vector<int> singles;
    std::vector<std::array<int, 3>> triples;
};

TEST_F(BrowserTest, ChartFrameNamesTheSlotWithItsUnit) {
    browser().selectSlot(16);
    EXPECT_EQ(caption(), "OBD_TEMP1_PDU1 (C)");
    browser().selectSlot(0);
    EXPECT_EQ(caption(), "OBD_MODE");
    browser().selectSlot(152);
    EXPECT_EQ(caption(), "ACS_OMEGA_P (deg/s)");
}

TEST_F(BrowserTest, RecordIndicatorAndRangeFollowTheSelectedType) {
    browser().selectSlot(0);
    EXPECT_EQ(scroll()->maximum(), 12);
    scroll()->setValue(3);
    browser().selectSlot(1);
    EXPECT_EQ(indicator(), "#3 / 12");

    // A type with fewer records pulls the position down to its count.
    scroll()->setValue(12);
    browser().selectSlot(90);  // Power, 8 records
    EXPECT_EQ(scroll()->value(), 8);
    EXPECT_EQ(scroll()->maximum(), 8);
    EXPECT_EQ(indicator(), "#8 / 8");
    EXPECT_EQ(box(86)->text(), QString::number(58 * 257));

    // A type without records: the indicator names the count 0.
    browser().selectSlot(40);  // General
    EXPECT_EQ(scroll()->minimum(), 1);
    EXPECT_EQ(scroll()->value(), 1);
    EXPECT_EQ(indicator(), "#1 / 0");
}

TEST_F(BrowserTest, ClickingAnOptionSelectsItsSlotAndOnlyItIsChosen) {
    ASSERT_TRUE(option(5)->isChecked());
    window->parameterTabs().tabs()->setCurrentIndex(1);
    QTest::mouseClick(option(100), Qt::LeftButton, Qt::NoModifier, QPoint(6, option(100)->height() / 2));
    EXPECT_EQ(browser().selectedSlot(), 100);
    EXPECT_EQ(caption(), "PM_Temp_Sp3_Sens_1 (C)");
    EXPECT_EQ(indicator(), "#1 / 8");
    for (int s = 0; s < orvek::kSlotCount; ++s) EXPECT_EQ(option(s)->isChecked(), s == 100) << s;

    // Selected from code, no option stays chosen.
    browser().selectSlot(7);
    for (int s = 0; s < orvek::kSlotCount; ++s) EXPECT_FALSE(option(s)->isChecked()) << s;
}

TEST_F(BrowserTest, TheFirstSelectionLeavesOnlyTheSelectedBoxInItsStartingColour) {
    // A fresh window: nothing selected yet.
    orvek::ui::MainWindow fresh(".");
    fresh.browser().selectSlot(16);
    for (int s = 0; s < orvek::kSlotCount; ++s) {
        const QColor c = fresh.parameterTabs().valueBox(s)->palette().color(QPalette::Base);
        EXPECT_EQ(c, s == 16 ? kStart : kWhite) << s;
    }
    fresh.browser().selectSlot(20);
    for (int s = 0; s < orvek::kSlotCount; ++s)
        EXPECT_EQ(fresh.parameterTabs().valueBox(s)->palette().color(QPalette::Base), kWhite) << s;
}

TEST_F(BrowserTest, ScrollingShowsRecordNOfEveryType) {
    browser().selectSlot(0);
    for (int n : {5, 12, 2}) {
        scroll()->setValue(n);
        EXPECT_EQ(indicator(), QStringLiteral("#%1 / 12").arg(n));
        EXPECT_EQ(box(0)->text(), QString::number(n));                    // OBDH u8
        EXPECT_EQ(box(0)->toolTip(), box(0)->text());
        EXPECT_EQ(box(145)->text(), QString::number(n <= 3 ? 70 + n : 0));  // AOCS: fresh above its count
        EXPECT_EQ(box(39)->text(), "0");                                  // General: never read
        EXPECT_EQ(child<QLabel>(window.get(), "Label10")->text(),
                  QStringLiteral("RX Timestamp: 2024-03-01 10:00:%1").arg(n, 2, 10, QChar('0')));
    }
    EXPECT_EQ(child<QLabel>(window.get(), "Label3")->text(), "time span: 2024-03-01 10:00:01 -> 2024-03-01 10:00:12");
    const std::string link = window->store().record(orvek::FrameType::Obdh, 2).link.str();
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(child<QLabel>(window.get(), "Label4")->text(), QString::fromStdString(link));

    // Dragging the thumb refreshes on every move, not only on release.
    scroll()->setSliderDown(true);
    scroll()->setSliderPosition(9);
    EXPECT_EQ(indicator(), "#9 / 12");
    EXPECT_EQ(box(0)->text(), "9");
    scroll()->setSliderDown(false);

    // Browsing never draws the chart.
    const std::size_t charts = singles.size();
    scroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(indicator(), "#10 / 12");
    EXPECT_EQ(singles.size(), charts);
}

TEST_F(BrowserTest, TabsWithoutARecordAtThePositionAreGreyedAndSayWhy) {
    const auto tabs = [this](int tab) { return window->parameterTabs().typeLabel(tab)->text(); };
    const auto greyed = [this](int slot) { return box(slot)->palette().color(QPalette::Text) != QApplication::palette().color(QPalette::Text); };
    using Tabs = orvek::ui::ParameterTabs;
    browser().selectSlot(0);
    scroll()->setValue(8);
    const struct {
        int tab, slot;
        QString label;
    } first[] = {
        {Tabs::ObdhTab, 0, "type 3"},
        {Tabs::PowerTab, 86, "type 2"},
        {Tabs::AocsTab, 145, "no record #8 (3 records)"},
        {Tabs::FdirTmtcTab, 188, "no record #8 (0 records)"},
        {Tabs::GeneralTab, 39, "no record #8 (0 records)"},
    };
    for (const auto& c : first) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(tabs(c.tab), c.label);
        EXPECT_EQ(greyed(c.slot), c.label.startsWith("no record"));
    }
    // The label stays inside the tab set and shows its whole text.
    QLabel* aocs = window->parameterTabs().typeLabel(Tabs::AocsTab);
    EXPECT_GE(aocs->width(), aocs->fontMetrics().horizontalAdvance(aocs->text()));
    EXPECT_LE(aocs->geometry().right(), window->parameterTabs().tabs()->width());
    scroll()->setValue(2);
    EXPECT_EQ(tabs(Tabs::AocsTab), "type 4");
    EXPECT_FALSE(greyed(145));

    // A second open command with fewer records: nothing of the first one
    // shows above the new counts.
    const QString second = dir.filePath("second.kss");
    orvek::test::writeFile(second, kissFrames(5, 12, 101, 4) + kissFrames(6, 1, 91, 4));
    window->openFiles({second});
    browser().selectSlot(0);
    scroll()->setValue(8);
    EXPECT_EQ(box(0)->text(), "108");
    EXPECT_EQ(box(86)->text(), "0");  // Power record 8 of the first command held 58
    EXPECT_EQ(box(145)->text(), "0");
    EXPECT_EQ(tabs(Tabs::PowerTab), "no record #8 (0 records)");
    EXPECT_EQ(tabs(Tabs::AocsTab), "no record #8 (1 record)");
    EXPECT_TRUE(greyed(86));
    EXPECT_TRUE(greyed(145));
    EXPECT_FALSE(greyed(0));
}

// Whether a line edit shows its whole text: the text's width within the
// room that the style leaves inside the frame (2 pixels each side and the
// cursor's pixel are the line edit's own).
bool showsWholeText(const QLineEdit* box) {
    QStyleOptionFrame opt;
    opt.initFrom(box);
    opt.rect = box->rect();
    opt.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
    const QRect inside = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box);
    return box->fontMetrics().horizontalAdvance(box->text()) + 1 <= inside.width() - 4;
}

// The shown text is the whole text, or the same number rounded to the
// significant digits it shows (a cut text, "1677721" for 16777215, is not).
void expectSameNumber(const QLineEdit* box) {
    const QString text = QString(box->text()).replace(',', '.');
    bool shownOk = false, wholeOk = false;
    const double shown = text.toDouble(&shownOk);
    const double whole = QString(box->toolTip()).replace(',', '.').toDouble(&wholeOk);
    ASSERT_TRUE(shownOk && wholeOk) << box->text().toStdString() << " / " << box->toolTip().toStdString();
    if (whole == 0) {
        EXPECT_EQ(shown, 0);
        return;
    }
    QString mantissa = text.section('E', 0, 0);
    mantissa.remove('-').remove('.');
    while (mantissa.startsWith('0')) mantissa.remove(0, 1);
    const int digits = std::max<int>(static_cast<int>(mantissa.size()), 1);
    const double unit = std::pow(10.0, std::floor(std::log10(std::abs(whole))) - digits + 1);
    // At an exact tie ("2876.90625" to 8 digits) the shown text's own binary
    // rounding may put it a hair beyond half a unit.
    const double representation = std::abs(whole) * 4 * std::numeric_limits<double>::epsilon();
    EXPECT_LE(std::abs(shown - whole), unit / 2 * (1 + 1e-9) + representation)
        << box->text().toStdString() << " / " << box->toolTip().toStdString();
}

TEST_F(BrowserTest, RefreshShowsTheValueTextAndTheWholeOfALongValueAsToolTip) {
    orvek::TelemetryStore& store = window->store();
    const struct {
        int slot;
        double value;
        QString whole;
    } cases[] = {
        {16, -1234567.0625, "-1234567.0625"},
        {17, 0.1 * 3, "0.3"},
        {18, 3.65976520697586E-05, "3.65976520697586E-05"},
        {19, 16777215, "16777215"},
        {20, 4294967295.0, "4294967295"},
    };
    for (const auto& c : cases) const_cast<orvek::TelemetryRecord&>(store.record(orvek::FrameType::Obdh, 4)).values[static_cast<std::size_t>(c.slot)] = c.value;
    browser().refreshRecordView(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole.toStdString());
        EXPECT_EQ(box(c.slot)->toolTip(), c.whole);
        EXPECT_TRUE(showsWholeText(box(c.slot))) << box(c.slot)->text().toStdString();
        expectSameNumber(box(c.slot));
        if (box(c.slot)->text() != c.whole) {
            EXPECT_EQ(box(c.slot)->cursorPosition(), 0);  // its first digits in view
        }
    }
    EXPECT_EQ(box(17)->text(), "0.3");
    EXPECT_NE(box(18)->text(), "3.659765");  // never the whole text cut
    EXPECT_TRUE(box(85)->text().isEmpty());

    // A record that does not exist leaves every box as it is.
    browser().refreshRecordView(1001);
    EXPECT_EQ(box(16)->toolTip(), "-1234567.0625");
}

TEST(ValueBoxes, NoValueOfTheSamplePassIsCut) {
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        auto standIn = std::make_unique<orvek::test::StandInServices>();
        standIn->onMessage = [](orvek::ui::MessageKind, const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); };
        orvek::ui::MainWindow window(separator, std::move(standIn));
        window.show();
        window.openFiles({QStringLiteral(ORVEK_TEST_DATA "/../../examples/sample-pass.kss")});
        int most = 0;
        orvek::FrameType mostType = orvek::FrameType::General;
        for (const orvek::FrameType t : orvek::kAllFrameTypes)
            if (window.store().count(t) > most) most = window.store().count(t), mostType = t;
        ASSERT_GT(most, 0);
        window.browser().selectSlot(orvek::slotRange(mostType).first);
        int rounded = 0;
        for (int n = 1; n <= most; ++n) {
            window.browser().scrollBar()->setValue(n);
            for (int s = 0; s < orvek::kSlotCount; ++s) {
                if (s == orvek::kUnusedSlot) continue;
                const QLineEdit* b = window.parameterTabs().valueBox(s);
                ASSERT_TRUE(showsWholeText(b)) << "slot " << s << " record " << n << ": " << b->text().toStdString();
                expectSameNumber(b);
                if (b->text() != b->toolTip()) ++rounded;
            }
        }
        EXPECT_GT(rounded, 0);  // the pass has values too long for their boxes
    }
}

TEST_F(BrowserTest, ValueTextsUseTheGivenDecimalSeparator) {
    orvek::ui::MainWindow comma(",");
    orvek::TelemetryStore& store = comma.store();
    store.append(orvek::FrameType::Obdh)->values[16] = 1.5;
    comma.browser().selectSlot(16);
    EXPECT_EQ(comma.parameterTabs().valueBox(16)->text(), "1,5");
}

TEST_F(BrowserTest, NewlyHeldShiftOrRightButtonDrawsTheThreeComponents) {
    singles.clear();
    services->held = true;
    browser().selectSlot(153);
    browser().selectSlot(157);
    browser().selectSlot(158);
    browser().selectSlot(10);  // no triple: the chart stays as it is
    ASSERT_EQ(triples.size(), 3u);
    EXPECT_EQ(triples[0], (std::array<int, 3>{152, 153, 154}));
    EXPECT_EQ(triples[1], (std::array<int, 3>{155, 156, 157}));
    EXPECT_EQ(triples[2], (std::array<int, 3>{158, 159, 160}));
    EXPECT_TRUE(singles.empty());

    services->held = false;
    browser().selectSlot(153);
    EXPECT_EQ(singles, std::vector<int>{153});
    EXPECT_EQ(triples.size(), 3u);
}

TEST_F(BrowserTest, ChartSwitchAndChartPlace) {
    int clicks = 0;
    QObject::connect(&browser(), &orvek::ui::RecordBrowser::barChartBoxClicked, [&] { ++clicks; });
    child<QCheckBox>(window.get(), "Check1")->click();
    EXPECT_EQ(clicks, 1);

    auto* chart = new QWidget;
    browser().setChartWidget(chart);
    EXPECT_EQ(chart->parentWidget(), child<QGroupBox>(window.get(), "Frame1"));
    // The chart fills the frame below its caption: from 16 px down, or lower
    // when the bold caption needs more room, always ending at the same edge.
    const QRect area = chart->geometry();
    const QGroupBox* frame = child<QGroupBox>(window.get(), "Frame1");
    EXPECT_EQ(area.left(), 8);
    EXPECT_EQ(area.width(), 777);
    EXPECT_EQ(area.bottom(), 16 + 289 - 1);
    EXPECT_GE(area.top(), 16);
    EXPECT_GT(area.top(), QFontMetrics(frame->font()).height());
    // The "B" box stays above the chart.
    const QList<QObject*> order = chart->parentWidget()->children();
    EXPECT_GT(order.indexOf(child<QCheckBox>(window.get(), "Check1")), order.indexOf(chart));
}

TEST(HeldKeyProbe, ShiftCountsOnceForEachPress) {
    orvek::ui::HeldKeyProbe probe;
    QWidget target;
    EXPECT_FALSE(probe.shiftOrRightButtonNewlyHeld());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&target, &press);
    EXPECT_TRUE(probe.shiftOrRightButtonNewlyHeld());
    // Still held, but not pressed since the previous query.
    EXPECT_FALSE(probe.shiftOrRightButtonNewlyHeld());

    // Pressed and released again before the query: no longer down.
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_FALSE(probe.shiftOrRightButtonNewlyHeld());
}

TEST(HeldKeyProbe, RightButtonAndBothAskedEveryTime) {
    orvek::ui::HeldKeyProbe probe;
    QWidget target;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&target, &shift);
    // Both keys are asked, so both presses are used up by one query.
    EXPECT_TRUE(probe.shiftOrRightButtonNewlyHeld());
    EXPECT_FALSE(probe.shiftNewlyHeld());
    EXPECT_FALSE(probe.rightButtonNewlyHeld());

    QApplication::sendEvent(&target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&target, &release);
    EXPECT_FALSE(probe.rightButtonNewlyHeld());
}

TEST(HeldKeyProbe, ShiftClickOnAnAocsRateDrawsTheThreeRates) {
    orvek::ui::MainWindow window(".");
    window.show();
    window.store().append(orvek::FrameType::Aocs);
    std::vector<int> singles;
    std::vector<int> triples;
    QObject::connect(&window.browser(), &orvek::ui::RecordBrowser::singleChartWanted, [&](int s) { singles.push_back(s); });
    QObject::connect(&window.browser(), &orvek::ui::RecordBrowser::tripleChartWanted,
                     [&](int a, int, int) { triples.push_back(a); });
    window.parameterTabs().tabs()->setCurrentIndex(2);
    QRadioButton* rate = window.findChild<QRadioButton*>("Option1_153");
    ASSERT_NE(rate, nullptr);

    QTest::keyPress(rate, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::mouseClick(rate, Qt::LeftButton, Qt::ShiftModifier, QPoint(6, rate->height() / 2));
    EXPECT_EQ(triples, std::vector<int>{152});
    // Shift still down, but not pressed again: the single chart.
    QTest::mouseClick(rate, Qt::LeftButton, Qt::ShiftModifier, QPoint(6, rate->height() / 2));
    QTest::keyRelease(rate, Qt::Key_Shift);
    EXPECT_EQ(singles, std::vector<int>{153});
}

}  // namespace
