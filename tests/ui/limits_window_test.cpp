// Limits in the window: value boxes and tab captions carry the state of the
// record on view (colour and a text mark), the chart draws the selected
// parameter's limit lines inside its value axis, the Limits view lists what
// left GREEN and browses to it, the transitions go into the frame log, the
// editor writes a file a new window reads back, a file with errors (or too
// large, or missing) keeps the limits in force and the errors name their
// lines, an empty file or one with a byte-order mark and CR LF reads as any,
// a file changed on disk is taken only on reload, and in a live session a
// new RED says so (and sounds when chosen) while a file read after the fact
// does not.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

#include "core/catalogue.h"
#include "core/decoder.h"
#include "core/limits.h"
#include "core/value_text.h"
#include "ui/forward_commands.h"
#include "ui/frame_log_text.h"
#include "ui/limits_editor.h"
#include "ui/limits_view.h"
#include "ui/live_commands.h"
#include "ui/main_window.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui/window_limits.h"
#include "ui/window_settings.h"
#include "ui_test_support.h"

namespace {

using orvek::LimitState;
using orvek::test::child;
using orvek::SlotIndex;
using orvek::ui::ParameterTabs;

const QString kSamplePass = QStringLiteral(ORVEK_TEST_DATA "/../../examples/sample-pass.kss");
// In the sample pass PM_Voltage_Mb#65 (type 1, General) reads 8243 mV in
// record 8 and 8224 mV in record 9.
constexpr SlotIndex kVoltage = 65;

class LimitsWindowTest : public orvek::test::ScriptedWindowTest<> {
protected:
    void SetUp() override {
        // The user's default limits file is shared by the tests of this program.
        QFile::remove(defaultFile());
        ScriptedWindowTest::SetUp();
        window->setSettingsFile(path("settings.ini"));
    }
    void TearDown() override { QFile::remove(defaultFile()); }

    static QString defaultFile() { return orvek::ui::fromLocalPath(orvek::defaultLimitsPath()); }
    QString writeLimits(const QString& name, const std::string& text) {
        orvek::test::writeFile(path(name), text);
        return path(name);
    }
    orvek::ui::RecordBrowser& browser() { return window->browser(); }
    QLineEdit* box(SlotIndex s) { return window->parameterTabs().valueBox(s); }
    QString caption(int tab) { return window->parameterTabs().tabs()->tabText(tab); }
    static int tabOf(SlotIndex s) { return ParameterTabs::tabOfSlot(s); }
    QStringList frameLogLines() {
        QStringList lines;
        const orvek::ui::FrameLogText* log = window->parameterTabs().frameLog();
        for (qsizetype i = 0; i < log->lineCount(); ++i) lines << log->line(i);
        return lines;
    }
    QString valueText(SlotIndex s, int n) {
        return QString::fromStdString(
            orvek::valueText(window->store().record(*orvek::typeOfSlot(s), n).values[static_cast<std::size_t>(s)]));
    }
};

TEST_F(LimitsWindowTest, ValueBoxesAndTabCaptionsCarryTheStateOfTheRecordOnView) {
    const struct {
        const char* limits;
        int record;
        LimitState state;
        const char* mark;
        const char* tabSuffix;
    } cases[] = {
        {"PM_Voltage_Mb#65 - - 8240 8260", 8, LimitState::YellowHigh, "\u25B3", " [YELLOW]"},
        {"PM_Voltage_Mb#65 - - 8200 8240", 8, LimitState::RedHigh, "\u25B2", " [RED]"},
        {"PM_Voltage_Mb#65 8300 8400 - -", 8, LimitState::RedLow, "\u25BC", " [RED]"},
        {"PM_Voltage_Mb#65 8200 8250 - -", 8, LimitState::YellowLow, "\u25BD", " [YELLOW]"},
        {"PM_Voltage_Mb#65 8000 8100 8300 8400", 8, LimitState::Green, "", ""},
        {"PM_Voltage_Mb#65 - - 8240 8260", 9, LimitState::Green, "", ""},
        // A line that is off is not checked.
        {"PM_Voltage_Mb#65 - - 8200 8240 1 off", 8, LimitState::Green, "", ""},
    };
    window->openFiles({kSamplePass});
    ASSERT_GE(window->store().count(orvek::FrameType::General), 9);
    const QColor plain = box(kVoltage)->palette().color(QPalette::Base);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.limits) + " record " + std::to_string(c.record));
        ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", std::string(c.limits) + "\n")));
        browser().browseTo(c.record);
        EXPECT_EQ(browser().shownState(kVoltage), c.state);
        const QString value = valueText(kVoltage, c.record);
        EXPECT_EQ(box(kVoltage)->text(), QString::fromUtf8(c.mark) + value);
        if (c.state == LimitState::Green) {
            EXPECT_EQ(box(kVoltage)->palette().color(QPalette::Base), plain);
            EXPECT_EQ(box(kVoltage)->toolTip(), value);
        } else {
            EXPECT_EQ(box(kVoltage)->palette().color(QPalette::Base), orvek::ui::limitColour(c.state));
            EXPECT_TRUE(box(kVoltage)->toolTip().contains(QString::fromLatin1(orvek::limitStateName(c.state))))
                << box(kVoltage)->toolTip().toStdString();
        }
        EXPECT_EQ(caption(tabOf(kVoltage)), ParameterTabs::baseCaption(tabOf(kVoltage)) + QString::fromUtf8(c.tabSuffix));
        // The other tabs have no limits.
        EXPECT_EQ(caption(ParameterTabs::PowerTab), ParameterTabs::baseCaption(ParameterTabs::PowerTab));
    }

    // The worst state of a tab wins: one parameter yellow, one red.
    ASSERT_EQ(orvek::typeOfSlot(kVoltage + 1), orvek::typeOfSlot(kVoltage));
    ASSERT_TRUE(window->loadLimits(writeLimits(
        "limits.txt", "PM_Voltage_Mb#65 - - 8240 8260\n" + orvek::parameterAddress(kVoltage + 1) + " 1e300 1e300 - -\n")));
    browser().browseTo(8);
    EXPECT_EQ(caption(tabOf(kVoltage)), ParameterTabs::baseCaption(tabOf(kVoltage)) + " [RED]");
    // No limits: no state, and the box as before.
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", "")));
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::Green);
    EXPECT_EQ(caption(tabOf(kVoltage)), ParameterTabs::baseCaption(tabOf(kVoltage)));
}

TEST_F(LimitsWindowTest, ANotANumberIsShownAsInvalid) {
    // Every payload byte 0xFF: each 32-bit float field is a NaN.
    const orvek::FieldSpec* nanField = nullptr;
    const orvek::FrameTypeInfo* nanType = nullptr;
    for (const orvek::FrameTypeInfo& type : orvek::frameTypes())
        for (const orvek::FieldSpec& f : type.layout)
            if (!nanField && f.encoding == orvek::FieldEncoding::F32) {
                nanField = &f;
                nanType = &type;
            }
    ASSERT_NE(nanField, nullptr);
    const QString file = path("nan.kss");
    orvek::test::writeFile(file, orvek::test::kissFrames(nanType->typeByte, 2, 255));
    const std::string line = orvek::parameterAddress(nanField->slot) + " -1000 -100 100 1000\n";
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", line)));
    window->openFiles({file});
    const SlotIndex s = nanField->slot;
    ASSERT_TRUE(std::isnan(window->store().record(nanType->type, 1).values[static_cast<std::size_t>(s)]));
    browser().browseTo(1);
    EXPECT_EQ(browser().shownState(s), LimitState::Invalid);
    EXPECT_EQ(box(s)->palette().color(QPalette::Base), orvek::ui::limitColour(LimitState::Invalid));
    EXPECT_TRUE(box(s)->text().startsWith("?")) << box(s)->text().toStdString();
    EXPECT_EQ(caption(tabOf(s)), ParameterTabs::baseCaption(tabOf(s)) + " [INVALID]");
    // The change to INVALID is a transition of its own.
    EXPECT_TRUE(frameLogLines().join('\n').contains(QString::fromStdString(orvek::parameterAddress(s)) +
                                                    " GREEN \u2192 INVALID"));
}

TEST_F(LimitsWindowTest, TheChartDrawsTheLimitLinesInsideItsValueAxis) {
    window->openFiles({kSamplePass});
    const auto selectVoltage = [&] {
        window->parameterTabs().option(kVoltage)->click();
        return window->trendChart()->valueAxis();
    };
    // The values lie between 8200 and 8300 mV: the axis without limits stays near them.
    const orvek::ui::ValueAxisPlan without = selectVoltage();
    EXPECT_TRUE(window->trendChart()->limitLinesShown().isEmpty());
    EXPECT_GT(without.min, 6000);
    EXPECT_LT(without.max, 8600);

    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", "PM_Voltage_Mb#65 6000 6600 8400 8600\n")));
    const orvek::ui::ValueAxisPlan with = selectVoltage();
    const QList<orvek::ui::TrendChart::LimitLine>& lines = window->trendChart()->limitLinesShown();
    ASSERT_EQ(lines.size(), 4);
    const double expected[4] = {6000, 6600, 8400, 8600};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i].name.toStdString(), orvek::kLimitNames[static_cast<std::size_t>(i)]);
        EXPECT_EQ(lines[i].value, expected[i]);
        EXPECT_LE(with.min, lines[i].value);
        EXPECT_GE(with.max, lines[i].value);
    }
    // Another parameter, without limits, has no lines.
    window->parameterTabs().option(kVoltage + 1)->click();
    EXPECT_TRUE(window->trendChart()->limitLinesShown().isEmpty());
}

TEST_F(LimitsWindowTest, TheLimitsViewListsWhatLeftGreenAndBrowsesToIt) {
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", "PM_Voltage_Mb#65  - - 8240 8260\n"
                                                             "TT_RX_RSSI#219    - - -90 -80 2\n"
                                                             "OBD_TEMP2_BAT1    -20 -10 6.5 55\n")));
    window->openFiles({kSamplePass});
    const orvek::LimitChecker expected = orvek::checkStore(window->store(), window->windowLimits().limits());
    const std::vector<orvek::LimitSummary> summaries = expected.summaries();
    ASSERT_EQ(summaries.size(), 3u);

    child<QAction>(window.get(), "MnuLimitsView")->trigger();
    orvek::ui::LimitsView* view = window->limitsView();
    ASSERT_TRUE(view->isVisible());
    QTableWidget* table = child<QTableWidget>(view, "LimitsViewTable");
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const orvek::LimitSummary& s = summaries[static_cast<std::size_t>(r)];
        SCOPED_TRACE(orvek::parameterAddress(s.slot));
        EXPECT_EQ(table->item(r, 0)->text().toStdString(), orvek::parameterAddress(s.slot));
        EXPECT_TRUE(table->item(r, 1)->text().endsWith(QString::fromLatin1(orvek::limitStateName(s.worst))));
        EXPECT_TRUE(table->item(r, 2)->text().startsWith(QString::fromStdString(orvek::valueText(s.worstValue))));
        EXPECT_EQ(table->item(r, 3)->text().toStdString(),
                  std::string(s.limit.name) + " " + orvek::valueText(s.limit.value));
        EXPECT_EQ(table->item(r, 4)->text(), QString::number(s.records));
        EXPECT_EQ(table->item(r, 5)->text().toStdString(), s.firstTime);
        EXPECT_EQ(table->item(r, 6)->text().toStdString(), s.lastTime);
    }

    // A click on a row: the parameter's tab, the parameter selected, its worst record on view.
    for (int r = 0; r < 3; ++r) {
        const orvek::LimitSummary& s = summaries[static_cast<std::size_t>(r)];
        const QRect cell = table->visualItemRect(table->item(r, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_EQ(browser().selectedSlot(), s.slot);
        EXPECT_EQ(browser().browsePosition(), s.worstPlace.n);
        EXPECT_EQ(window->parameterTabs().tabs()->currentIndex(), tabOf(s.slot));
        EXPECT_EQ(browser().shownState(s.slot), s.worst);
    }

    // The transition log: the engine's lines, and a click on one browses to its record.
    QListWidget* log = child<QListWidget>(view, "LimitsViewLog");
    ASSERT_EQ(log->count(), static_cast<int>(expected.transitions().size()));
    EXPECT_EQ(log->item(0)->text(), "2026-11-28 14:05:15 type 1 record 8: PM_Voltage_Mb#65 GREEN \u2192 YELLOW_HIGH at "
                                     "8243 mV (yellow_high 8240)");
    const orvek::LimitTransition& third = expected.transitions()[2];
    log->scrollToItem(log->item(2));
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualItemRect(log->item(2)).center());
    EXPECT_EQ(browser().selectedSlot(), third.slot);
    EXPECT_EQ(browser().browsePosition(), third.place.n);
}

TEST_F(LimitsWindowTest, TransitionsGoIntoTheFrameLogInReceiveTimeOrder) {
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", "PM_Voltage_Mb#65  - - 8240 8260\n"
                                                             "TT_RX_RSSI#219    - - -90 -80 2\n"
                                                             "OBD_TEMP2_BAT1    -20 -10 6.5 55\n")));
    window->openFiles({kSamplePass});
    const QStringList log = frameLogLines();
    const orvek::ui::WindowLimits& limits = window->windowLimits();
    const QStringList expected = limits.transitionLines();
    ASSERT_EQ(static_cast<std::size_t>(expected.size()), orvek::checkStore(window->store(), limits.limits()).transitions().size());
    ASSERT_GT(expected.size(), 10);
    // The transitions follow the frame lines, all of them, in order.
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(log.mid(log.size() - expected.size()), expected);
    EXPECT_TRUE(log.contains("2026-11-28 14:05:15 type 1 record 8: PM_Voltage_Mb#65 GREEN \u2192 YELLOW_HIGH at 8243 mV "
                             "(yellow_high 8240)"));
    QString previous;
    for (const QString& line : expected) {
        const QString time = line.left(19);
        EXPECT_LE(previous, time);
        previous = time;
    }
    // A file read after the fact alerts nobody.
    EXPECT_EQ(services->alertsSounded, 0);
    EXPECT_FALSE(window->statusBox()->text().contains("RED"));
}

TEST_F(LimitsWindowTest, TheEditorWritesAFileANewWindowReadsBack) {
    ASSERT_TRUE(window->loadLimits());  // the default file: absent, no limits, no message
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->windowLimits().limits().empty());

    child<QAction>(window.get(), "MnuEditLimits")->trigger();
    orvek::ui::LimitsEditor* editor = window->findChild<orvek::ui::LimitsEditor*>("LimitsEditor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    QTableWidget* table = editor->table();
    const auto set = [&](const char* address, std::initializer_list<const char*> cells, bool on = true) {
        const std::optional<SlotIndex> slot = orvek::slotOfAddress(address).slot;
        const int row = slot ? editor->rowOfSlot(*slot) : -1;
        if (row < 0) {
            ADD_FAILURE() << "no row for " << address;
            return;
        }
        int column = orvek::ui::LimitsEditor::RedLowColumn;
        for (const char* c : cells) table->item(row, column++)->setText(QString::fromUtf8(c));
        table->item(row, orvek::ui::LimitsEditor::OnColumn)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    };
    // The filter shows the rows whose name holds its text.
    editor->filter()->setText("bat1");
    const int shownRows = [&] {
        int n = 0;
        for (int r = 0; r < table->rowCount(); ++r) n += table->isRowHidden(r) ? 0 : 1;
        return n;
    }();
    EXPECT_GT(shownRows, 0);
    EXPECT_LT(shownRows, 20);
    for (int r = 0; r < table->rowCount(); ++r)
        if (!table->isRowHidden(r)) {
            EXPECT_TRUE(table->item(r, 0)->text().contains("BAT1", Qt::CaseInsensitive));
        }

    // A wrong row: nothing is written, the row named.
    set("OBD_TEMP2_BAT1", {"-10", "-20", "45", "55"});
    EXPECT_FALSE(editor->save());
    EXPECT_FALSE(QFile::exists(defaultFile()));
    EXPECT_TRUE(editor->errors()->text().startsWith("OBD_TEMP2_BAT1: red_low -10 is above yellow_low -20"))
        << editor->errors()->text().toStdString();

    set("OBD_TEMP2_BAT1", {"-20", "-10", "45", "55"});
    set("PM_Voltage_Mb#65", {"6000", "6600", "8400", "8600", "2"});
    set("TT_RX_RSSI#219", {"-", "", "-60", "-40"}, false);
    child<QDialogButtonBox>(editor, "LimitsEditorButtons")->button(QDialogButtonBox::Save)->click();
    EXPECT_FALSE(editor->isVisible());
    ASSERT_TRUE(QFile::exists(defaultFile()));
    const orvek::LimitSet saved = window->windowLimits().limits();
    ASSERT_EQ(saved.entries.size(), 3u);

    // What a restart reads: the same limits, from the default file.
    orvek::test::StandInServices* otherServices = nullptr;
    auto other = orvek::test::windowWithStandIn(otherServices);
    ASSERT_TRUE(other->loadLimits());
    EXPECT_EQ(other->windowLimits().limits().entries, saved.entries);
    // Nothing read yet: the value boxes stay empty.
    EXPECT_EQ(other->parameterTabs().valueBox(kVoltage)->text(), QString());
    const orvek::LimitsLoad reread = orvek::loadLimitsFile(orvek::defaultLimitsPath());
    ASSERT_TRUE(reread.ok);
    std::vector<orvek::ParameterLimits> fromFile = reread.limits.entries;
    for (orvek::ParameterLimits& e : fromFile) e.line = 0;
    EXPECT_EQ(fromFile, saved.entries);
    const orvek::ParameterLimits* voltage = saved.find(kVoltage);
    ASSERT_NE(voltage, nullptr);
    EXPECT_EQ(voltage->persistence, 2);
    EXPECT_EQ(voltage->redHigh, 8600);
    const orvek::ParameterLimits* rssi = saved.find(*orvek::slotOfAddress("TT_RX_RSSI#219").slot);
    ASSERT_NE(rssi, nullptr);
    EXPECT_FALSE(rssi->enabled);
    EXPECT_EQ(rssi->redLow, orvek::kNoLowLimit);

    // The editor opened again shows the limits in force.
    child<QAction>(other.get(), "MnuEditLimits")->trigger();
    orvek::ui::LimitsEditor* again = other->findChild<orvek::ui::LimitsEditor*>("LimitsEditor");
    ASSERT_NE(again, nullptr);
    const int row = again->rowOfSlot(kVoltage);
    EXPECT_EQ(again->table()->item(row, orvek::ui::LimitsEditor::YellowHighColumn)->text(), "8400");
    EXPECT_EQ(again->table()->item(row, orvek::ui::LimitsEditor::PersistenceColumn)->text(), "2");
}

// A row's parameter is the slot kept with it: what its cell shows (here not
// a name at all) neither names the limits nor filters the row.
TEST_F(LimitsWindowTest, TheEditorTakesEachRowsParameterFromItsSlot) {
    orvek::ui::LimitsEditor* editor = window->openLimitsEditor();
    QTableWidget* table = editor->table();
    const int row = editor->rowOfSlot(kVoltage);
    ASSERT_GE(row, 0);
    table->item(row, orvek::ui::LimitsEditor::ParameterColumn)->setText(QStringLiteral("shown text"));
    table->item(row, orvek::ui::LimitsEditor::RedHighColumn)->setText(QStringLiteral("8600"));
    const orvek::ui::LimitsEditor::Collected collected = editor->collect();
    EXPECT_TRUE(collected.errors.isEmpty()) << collected.errors.join('\n').toStdString();
    ASSERT_EQ(collected.limits.entries.size(), 1u);
    EXPECT_EQ(collected.limits.entries[0].slot, kVoltage);
    EXPECT_EQ(collected.limits.entries[0].redHigh, 8600);
    editor->filter()->setText(QStringLiteral("PM_Voltage_Mb#65"));
    EXPECT_FALSE(table->isRowHidden(row));
    editor->filter()->setText(QStringLiteral("shown text"));
    EXPECT_TRUE(table->isRowHidden(row));
    editor->reject();
}

TEST_F(LimitsWindowTest, ABadFileKeepsTheLimitsInForceAndAFileChangedOnDiskIsTakenOnlyOnReload) {
    const QString file = writeLimits("limits.txt", "PM_Voltage_Mb#65 - - 8240 8260\n");
    window->openFiles({kSamplePass});
    ASSERT_TRUE(window->loadLimits(file));
    browser().browseTo(8);
    ASSERT_EQ(browser().shownState(kVoltage), LimitState::YellowHigh);
    const orvek::LimitSet inForce = window->windowLimits().limits();

    // Errors on lines 2 and 4: nothing of the file is used, each error named with its line.
    writeLimits("limits.txt", "# comment\n"
                              "PM_Voltage_Mb 6000 6600 8400 8600\n"
                              "OBD_TEMP2_BAT1 -20 -10 45 55\n"
                              "OBD_TEMP2_BAT1 -20 -10 4x5 55\n");
    messages.clear();
    child<QAction>(window.get(), "MnuReloadLimits")->trigger();
    EXPECT_EQ(window->windowLimits().limits().entries, inForce.entries);
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::YellowHigh);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, orvek::ui::MessageKind::Warning);
    EXPECT_TRUE(messages[0].text.contains(file + ":2: PM_Voltage_Mb names slots 65, 113 and 211"))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(file + ":4: OBD_TEMP2_BAT1 has limits on line 3 already"));
    EXPECT_TRUE(messages[0].text.contains(file + ":4: yellow_high: \"4x5\" is not a number"));
    EXPECT_TRUE(window->statusBox()->text().contains("3 errors and is not used")) << window->statusBox()->text().toStdString();

    // A good file written while the window runs: the limits in force stay until Reload Limits.
    writeLimits("limits.txt", "PM_Voltage_Mb#65 - - 8200 8240\n");
    browser().browseTo(9);
    browser().browseTo(8);
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::YellowHigh);
    messages.clear();
    child<QAction>(window.get(), "MnuReloadLimits")->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::RedHigh);
    EXPECT_EQ(window->windowLimits().limits().entries.size(), 1u);
    EXPECT_TRUE(window->statusBox()->text().startsWith("limits: 1 parameters checked"));

    // A missing file named by the user is an error too, and so is a file of
    // 100 MB (refused by its size, unread); an empty one sets no limits.
    EXPECT_FALSE(window->loadLimits(path("missing.txt")));
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::RedHigh);
    {
        QFile huge(path("huge.txt"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(100 * 1000 * 1000));
    }
    messages.clear();
    EXPECT_FALSE(window->loadLimits(path("huge.txt")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(path("huge.txt") + ": is 100000000 bytes")) << messages[0].text.toStdString();
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::RedHigh);
    // A byte-order mark and CR LF line ends are read like any file.
    EXPECT_TRUE(window->loadLimits(writeLimits("windows.txt", "\xEF\xBB\xBF# limits\r\nPM_Voltage_Mb#65 - - 8240 8260\r\n")));
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::YellowHigh);
    EXPECT_TRUE(window->loadLimits(writeLimits("empty.txt", "")));
    EXPECT_TRUE(window->windowLimits().limits().empty());
    EXPECT_EQ(browser().shownState(kVoltage), LimitState::Green);
}

TEST_F(LimitsWindowTest, ALiveSessionSaysSoOnANewRedAndSoundsOnlyWhenChosen) {
    orvek::test::OneClientServer kiss;
    ASSERT_TRUE(kiss.server.isListening());
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, dir.filePath("captures")};
    };
    window->liveCommands().settingsFile = path("settings.ini");
    int refreshes = 0;
    QObject::connect(&window->liveCommands(), &orvek::ui::LiveCommands::refreshed, [&] { ++refreshes; });
    const orvek::FrameType type = orvek::FrameType::Obdh;  // type byte 5
    const SlotIndex slot = orvek::slotRange(type).first;    // its first field reads the frame's marker
    const auto waitFor = [&](int n) {
        return QTest::qWaitFor([&] { return window->store().count(type) >= n && refreshes > 0; }, 10000);
    };
    QAction* sound = child<QAction>(window.get(), "MnuLimitsSound");
    EXPECT_FALSE(sound->isChecked());  // off unless chosen

    child<QAction>(window.get(), "MnuConnectKiss")->trigger();
    ASSERT_TRUE(window->liveCommands().running());
    kiss.send(orvek::test::kissFrames(5, 2, 1));
    ASSERT_TRUE(waitFor(2));
    const double v1 = window->store().record(type, 1).values[static_cast<std::size_t>(slot)];
    const double v2 = window->store().record(type, 2).values[static_cast<std::size_t>(slot)];
    ASSERT_GT(v2, v1);
    // Red from a value above marker 2 on. Loaded during the session: the
    // records there already are checked, and alert nobody.
    const std::string line = orvek::parameterAddress(slot) + " - - - " + orvek::valueText(v2 + (v2 - v1) / 2) + "\n";
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", line)));
    EXPECT_EQ(services->alertsSounded, 0);

    // A red frame arrives, sound off: the status box says so, nothing sounds.
    refreshes = 0;
    kiss.send(orvek::test::kissFrames(5, 1, 50));
    ASSERT_TRUE(waitFor(3));
    EXPECT_TRUE(window->statusBox()->text().contains("RED: ")) << window->statusBox()->text().toStdString();
    EXPECT_TRUE(window->statusBox()->text().contains(QString::fromStdString(orvek::parameterAddress(slot)) +
                                                     " GREEN \u2192 RED_HIGH"));
    EXPECT_EQ(services->alertsSounded, 0);
    EXPECT_TRUE(frameLogLines().last().contains(" GREEN \u2192 RED_HIGH")) << frameLogLines().last().toStdString();

    // Back to GREEN, then red again with the sound chosen: one alert.
    sound->trigger();
    EXPECT_TRUE(window->limitSoundOn());
    refreshes = 0;
    kiss.send(orvek::test::kissFrames(5, 1, 1));
    ASSERT_TRUE(waitFor(4));
    EXPECT_EQ(services->alertsSounded, 0);
    refreshes = 0;
    kiss.send(orvek::test::kissFrames(5, 1, 60));
    ASSERT_TRUE(waitFor(5));
    EXPECT_EQ(services->alertsSounded, 1);
    // Still red: no new alert.
    refreshes = 0;
    kiss.send(orvek::test::kissFrames(5, 1, 70));
    ASSERT_TRUE(waitFor(6));
    EXPECT_EQ(services->alertsSounded, 1);
    child<QAction>(window.get(), "MnuDisconnect")->trigger();

    // The choice is remembered.
    orvek::test::StandInServices* otherServices = nullptr;
    auto other = orvek::test::windowWithStandIn(otherServices);
    other->setSettingsFile(path("settings.ini"));
    EXPECT_TRUE(other->limitSoundOn());
}

// With forwarding on, a live refresh with a new RED shows forwarding's
// status once, after the RED; forwarding's later counts keep the RED.
TEST_F(LimitsWindowTest, ARedInTheStatusBoxCarriesForwardingsStatusOnce) {
    orvek::test::OneClientServer kiss;
    ASSERT_TRUE(kiss.server.isListening());
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, dir.filePath("captures")};
    };
    window->liveCommands().settingsFile = path("settings.ini");
    orvek::ui::ForwardCommands& fwd = window->forwardCommands();
    fwd.queuePath = path("queue");
    const orvek::ui::ForwardChoice chosen = orvek::test::dryRunForwarding();
    fwd.chooser = [&](const orvek::ui::ForwardChoice&) { return std::optional(chosen); };
    child<QAction>(window.get(), "MnuForwarding")->trigger();
    ASSERT_TRUE(fwd.forwarder().running());

    int refreshes = 0;
    QObject::connect(&window->liveCommands(), &orvek::ui::LiveCommands::refreshed, [&] { ++refreshes; });
    const orvek::FrameType type = orvek::FrameType::Obdh;
    const SlotIndex slot = orvek::slotRange(type).first;  // its first field reads the frame's marker
    const auto waitFor = [&](int n) {
        return QTest::qWaitFor([&] { return window->store().count(type) >= n && refreshes > 0; }, 10000);
    };
    child<QAction>(window.get(), "MnuConnectKiss")->trigger();
    ASSERT_TRUE(window->liveCommands().running());
    kiss.send(orvek::test::kissFrames(5, 1, 1));
    ASSERT_TRUE(waitFor(1));
    ASSERT_TRUE(window->loadLimits(writeLimits("limits.txt", orvek::parameterAddress(slot) + " - - - 10\n")));

    refreshes = 0;
    kiss.send(orvek::test::kissFrames(5, 1, 50));
    ASSERT_TRUE(waitFor(2));
    const QString forwarding = QStringLiteral("forwarding (dry run)");
    const auto check = [&] {
        const QString text = window->statusBox()->text();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(text.count(forwarding), 1);
        EXPECT_EQ(text.count(QStringLiteral("RED: ")), 1);
        EXPECT_LT(text.indexOf(QStringLiteral("RED: ")), text.indexOf(forwarding));
        EXPECT_TRUE(window->statusBox()->toolTip().contains(" GREEN \u2192 RED_HIGH"))
            << window->statusBox()->toolTip().toStdString();
    };
    check();
    // Forwarding chosen again says its status anew, without a refresh.
    refreshes = 0;
    child<QAction>(window.get(), "MnuForwarding")->trigger();
    ASSERT_EQ(refreshes, 0);
    check();
    child<QAction>(window.get(), "MnuDisconnect")->trigger();
}

// A status that stands alone (an export's, a screenshot's) leaves nothing of
// the one before it: no forwarding status, no tooltip of another status.
TEST_F(LimitsWindowTest, AScreenshotsStatusLeavesNoTooltipOfTheStatusBefore) {
    EXPECT_FALSE(window->loadLimits(writeLimits("limits.txt", "no such parameter\n")));
    ASSERT_FALSE(window->statusBox()->toolTip().isEmpty());
    window->takeScreenshot();  // nothing opened: no input file
    EXPECT_EQ(window->statusBox()->text(), QStringLiteral("no input file"));
    EXPECT_EQ(window->statusBox()->toolTip(), QString());
}

TEST_F(LimitsWindowTest, ALiveTransitionIsFoundWhileAFullHistoryLetsItsOldestRecordsGo) {
    orvek::test::OneClientServer kiss;
    ASSERT_TRUE(kiss.server.isListening());
    services->onChooseServer = [&](const orvek::ui::ServerChoice&) {
        return orvek::ui::ServerChoice{{QStringLiteral("127.0.0.1"), kiss.server.serverPort()}, dir.filePath("captures")};
    };
    window->liveCommands().settingsFile = path("settings.ini");
    int refreshes = 0;
    QObject::connect(&window->liveCommands(), &orvek::ui::LiveCommands::refreshed, [&] { ++refreshes; });
    const orvek::FrameType type = orvek::FrameType::Obdh;
    const SlotIndex slot = orvek::slotRange(type).first;
    // Counts the records stored, which a full history does not show.
    struct Counter : orvek::FrameSink {
        int stored = 0;
        void frameDecoded(const orvek::DecodedFrame& frame) override {
            stored += frame.result.status == orvek::DecodeStatus::Stored;
        }
    } counter;
    window->frameSinks().add(&counter);
    const auto send = [&](int count, int marker) {
        refreshes = 0;
        const int before = counter.stored;
        kiss.send(orvek::test::kissFrames(5, count, marker));
        return QTest::qWaitFor([&] { return counter.stored >= before + count && refreshes > 0; }, 20000);
    };
    const auto value = [&](int n) { return window->store().record(type, n).values[static_cast<std::size_t>(slot)]; };

    child<QAction>(window.get(), "MnuConnectKiss")->trigger();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(send(100, 1));  // markers 1 to 100, ten times: the history is full
    ASSERT_EQ(window->store().count(type), orvek::kHistoryCapacity);
    const double redHigh = value(100) + (value(100) - value(99)) / 2;
    ASSERT_TRUE(window->loadLimits(
        writeLimits("limits.txt", orvek::parameterAddress(slot) + " - - - " + orvek::valueText(redHigh) + "\n")));
    ASSERT_TRUE(send(3, 1));
    ASSERT_TRUE(send(1, 200));  // red: the session's record 1004, the history's 1000
    ASSERT_GE(value(orvek::kHistoryCapacity), redHigh);

    child<QAction>(window.get(), "MnuLimitsView")->trigger();
    QListWidget* log = child<QListWidget>(window->limitsView(), "LimitsViewLog");
    ASSERT_EQ(log->count(), 1);
    EXPECT_TRUE(log->item(0)->text().contains(" record 1004: ")) << log->item(0)->text().toStdString();
    const auto clickTransition = [&] {
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualItemRect(log->item(0)).center());
        return browser().browsePosition();
    };
    EXPECT_EQ(clickTransition(), orvek::kHistoryCapacity);
    // Five more records: the red one moved five places towards the first.
    ASSERT_TRUE(send(5, 1));
    EXPECT_EQ(clickTransition(), orvek::kHistoryCapacity - 5);
    EXPECT_GE(value(browser().browsePosition()), redHigh);
    EXPECT_EQ(browser().shownState(slot), LimitState::RedHigh);
    child<QAction>(window.get(), "MnuDisconnect")->trigger();
    window->frameSinks().remove(&counter);
}

}  // namespace
