// "Open from Archive…": a range of an archive made by the test loaded into
// the tabs, the newest records of each type with the browse position at the
// newest, a word on the older records left out, the presets and the dialog.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "archive/sqlite_archive.h"
#include "core/limits.h"
#include "core/value_text.h"
#include "ui/archive_commands.h"
#include "ui/archive_range_dialog.h"
#include "ui/limits_view.h"
#include "ui/window_limits.h"
#include "ui/main_window.h"
#include "ui/parameter_tabs.h"
#include "ui/record_browser.h"
#include "ui/trend_chart.h"
#include "ui/window_archive.h"
#include "ui/window_settings.h"
#include "ui_test_support.h"

namespace {

using orvek::test::child;
using orvek::test::kissDataFrame;
using orvek::test::kissTimeFrame;
using orvek::ui::ArchiveRangeChoice;
using orvek::ui::RangePreset;

constexpr orvek::FrameType kObdh = orvek::FrameType::Obdh;    // type byte 5, slot 5's type
constexpr orvek::FrameType kPower = orvek::FrameType::Power;  // type byte 4

QDateTime utc(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

// count frames of a type one second apart from start, markers first, first + 1, ...
std::string framesFrom(int typeByte, int count, const QDateTime& start, int firstMarker = 1) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += kissTimeFrame(start.addSecs(i).toString("yyyy-MM-dd HH:mm:ss").toStdString());
        bytes += kissDataFrame(typeByte, (firstMarker + i) % 256);
    }
    return bytes;
}

class ArchiveCommandsTest : public orvek::test::ScriptedWindowTest<> {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        window->setSettingsFile(path("settings.ini"));
        window->windowArchive().setPath(archivePath());
        // Two passes a day apart: 1230 OBDH frames from 10:00:00 on the
        // first day, 30 OBDH and 5 power frames from 08:00:00 on the next.
        orvek::test::writeFile(path("day1.kss"), framesFrom(5, 1230, utc(2026, 3, 1, 10, 0, 0)));
        orvek::test::writeFile(path("day2.kss"),
                                     framesFrom(5, 30, utc(2026, 3, 2, 8, 0, 0), 100) + framesFrom(4, 5, utc(2026, 3, 2, 8, 1, 0)));
        // The window's histories take 1000 of them; the archive takes all.
        window->openFiles({path("day1.kss"), path("day2.kss")});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith("Not everything could be read:")) << messages[0].text.toStdString();
        ASSERT_TRUE(window->windowArchive().waitUntilWritten(10000));
        ASSERT_EQ(archivedFrames(), 1265);
        messages.clear();
        services->onChooseArchiveRange = [this](const QString& title, const ArchiveRangeChoice& last) {
            offered.push_back(last);
            titles << title;
            return nextRange;
        };
    }
    QString archivePath() const { return path("archive.sqlite"); }
    std::string timestamp(orvek::FrameType type, int n) { return window->store().record(type, n).timestamp.str(); }
    void openRange(const ArchiveRangeChoice& choice) {
        nextRange = choice;
        child<QAction>(window.get(), "MnuOpenArchive")->trigger();
    }
    std::int64_t archivedFrames() {
        std::string error;
        auto a = orvek::archive::Archive::open(orvek::ui::localPath(archivePath()), orvek::archive::Archive::Mode::ReadOnly, error);
        std::array<std::int64_t, orvek::kTypeCount + 1> counts{};
        if (!a || !a->countFrames({}, counts, error)) return -1;
        std::int64_t n = 0;
        for (auto c : counts) n += c;
        return n;
    }

    std::optional<ArchiveRangeChoice> nextRange;
    std::vector<ArchiveRangeChoice> offered;
    QStringList titles;
};

TEST_F(ArchiveCommandsTest, EverythingLoadsTheNewestRecordsOfEachTypeAndSaysWhatIsLeftOut) {
    openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
    EXPECT_EQ(titles, QStringList{"Open from Archive"});
    orvek::TelemetryStore& store = window->store();
    ASSERT_EQ(store.count(kObdh), 1000);
    EXPECT_EQ(store.count(kPower), 5);
    // The newest 1000 of 1260: the first day's from its 261st frame on, then the second day.
    EXPECT_EQ(timestamp(kObdh, 1), "2026-03-01 10:04:20");
    EXPECT_EQ(timestamp(kObdh, 970), "2026-03-01 10:20:29");
    EXPECT_EQ(timestamp(kObdh, 971), "2026-03-02 08:00:00");
    EXPECT_EQ(timestamp(kObdh, 1000), "2026-03-02 08:00:29");
    EXPECT_EQ(timestamp(kPower, 5), "2026-03-02 08:01:04");
    // The browse position is the newest record; the record view shows it.
    EXPECT_EQ(window->browser().selectedSlot(), 5);
    EXPECT_EQ(window->browser().browsePosition(), 1000);
    EXPECT_EQ(window->fileList()->count(), 1);
    EXPECT_EQ(window->fileList()->item(0)->text(), archivePath());
    EXPECT_EQ(window->statusBox()->text(),
              "Archive, everything: 1005 records in the tabs, 260 older records of the range not");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "The tabs hold the newest 1000 records of each type of everything; "
                                "260 older records of the range are not in the tabs.");
    EXPECT_EQ(messages[0].kind, orvek::ui::MessageKind::Information);
    QListWidget* summary = window->parameterTabs().summaryList();
    QStringList lines;
    for (int i = summary->count() - 7; i < summary->count(); ++i) lines << summary->item(i)->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("type %1: 1000").arg(orvek::typeNumber(kObdh))));
    EXPECT_TRUE(lines.contains(QStringLiteral("type %1: 5").arg(orvek::typeNumber(kPower))));
    // Loading from the archive adds nothing to it.
    EXPECT_EQ(archivedFrames(), 1265);
}

TEST_F(ArchiveCommandsTest, PresetsAndCustomRangesPickTheirFrames) {
    struct Case {
        const char* name;
        ArchiveRangeChoice choice;
        int obdh, power;
        const char* firstObdh;
        const char* lastObdh;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"last pass", {RangePreset::LastPass, {}, {}}, 30, 5, "2026-03-02 08:00:00", "2026-03-02 08:00:29",
         "Archive, 2026-03-02 08:00:00 to 2026-03-02 08:01:04 UTC: 35 records in the tabs"},
        {"a minute of the first pass", {RangePreset::Custom, utc(2026, 3, 1, 10, 5, 0), utc(2026, 3, 1, 10, 6, 0)}, 61, 0,
         "2026-03-01 10:05:00", "2026-03-01 10:06:00",
         "Archive, 2026-03-01 10:05:00 to 2026-03-01 10:06:00 UTC: 61 records in the tabs"},
        {"both passes, cut", {RangePreset::Custom, utc(2026, 3, 1, 10, 20, 0), utc(2026, 3, 2, 8, 0, 9)}, 40, 0,
         "2026-03-01 10:20:00", "2026-03-02 08:00:09",
         "Archive, 2026-03-01 10:20:00 to 2026-03-02 08:00:09 UTC: 40 records in the tabs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        openRange(c.choice);
        ASSERT_EQ(window->store().count(kObdh), c.obdh);
        EXPECT_EQ(window->store().count(kPower), c.power);
        EXPECT_EQ(timestamp(kObdh, 1), c.firstObdh);
        EXPECT_EQ(timestamp(kObdh, c.obdh), c.lastObdh);
        EXPECT_EQ(window->browser().browsePosition(), c.obdh);
        EXPECT_EQ(window->statusBox()->text(), c.status);
        EXPECT_TRUE(messages.empty());  // nothing left out
    }
    // The dialog is offered the last choice.
    ASSERT_EQ(offered.size(), cases.size());
    EXPECT_EQ(offered.back().preset, RangePreset::Custom);
    EXPECT_EQ(offered.back().from, utc(2026, 3, 1, 10, 5, 0));
}

// An archive of the version before is brought up to date when a range is
// opened from it (a reader alone could not read it), and charts whole.
TEST_F(ArchiveCommandsTest, AnArchiveOfTheVersionBeforeIsBroughtUpToDateAndOpened) {
    {
        std::string error;
        auto a = orvek::archive::Archive::open(orvek::ui::localPath(archivePath()), orvek::archive::Archive::Mode::ReadWrite,
                                               error);
        ASSERT_TRUE(a) << error;
        ASSERT_EQ(sqlite3_exec(orvek::archive::sqliteHandle(*a), "DROP TABLE value_minute; PRAGMA user_version = 3", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
    ASSERT_EQ(messages.size(), 1u);  // the word on the older records, no refusal
    EXPECT_TRUE(messages[0].text.startsWith("The tabs hold the newest")) << messages[0].text.toStdString();
    EXPECT_EQ(window->store().count(kObdh), 1000);
    QCheckBox* whole = child<QCheckBox>(window.get(), "ChkWholeRange");
    ASSERT_TRUE(whole->isEnabled());
    whole->click();
    ASSERT_NE(window->trendChart()->rangeChart(), nullptr);
    EXPECT_EQ(window->trendChart()->rangeChart()->records, 1260);  // every OBDH record, slot 5 being selected
    std::string error;
    auto a = orvek::archive::Archive::open(orvek::ui::localPath(archivePath()), orvek::archive::Archive::Mode::ReadOnly, error);
    ASSERT_TRUE(a) << error;
}

TEST_F(ArchiveCommandsTest, AnEmptyRangeOrACancelledDialogLeavesTheTabsAlone) {
    window->openFiles({path("day2.kss")});
    messages.clear();
    openRange(ArchiveRangeChoice{RangePreset::Custom, utc(2025, 1, 1, 0, 0, 0), utc(2025, 1, 2, 0, 0, 0)});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, archivePath() + " holds no frame of 2025-01-01 00:00:00 to 2025-01-02 00:00:00 UTC.");
    EXPECT_EQ(window->store().count(kObdh), 30);
    EXPECT_EQ(window->fileList()->item(0)->text(), path("day2.kss"));

    nextRange.reset();
    child<QAction>(window.get(), "MnuOpenArchive")->trigger();
    EXPECT_EQ(window->store().count(kObdh), 30);
    EXPECT_EQ(messages.size(), 1u);

    // An archive that is not there is said, and nothing changes.
    window->windowArchive().setPath(path("missing.sqlite"));
    openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, orvek::ui::MessageKind::Warning);
    EXPECT_EQ(window->store().count(kObdh), 30);
}

// "Whole range" charts every record of the range loaded, not only the
// newest that the tabs hold: one column a pixel of the plot, the least and
// greatest value of each, on a date axis. A power frame weeks older than the
// rest carries a value no record in the tabs has.
TEST_F(ArchiveCommandsTest, WholeRangeChartsEveryRecordOfTheRange) {
    QCheckBox* whole = child<QCheckBox>(window.get(), "ChkWholeRange");
    EXPECT_FALSE(whole->isEnabled());  // nothing from the archive yet
    const orvek::SlotIndex slot = orvek::slotRange(kPower).first;
    orvek::test::writeFile(path("old.kss"), framesFrom(4, 1, utc(2026, 2, 10, 6, 0, 0), 200));
    window->openFiles({path("old.kss")});
    const double oldValue = window->store().record(kPower, 1).values[static_cast<std::size_t>(slot)];
    std::string filler;
    // 61 s apart: the same bytes within a minute would be one transmission.
    for (int i = 0; i < 1000; ++i) filler += framesFrom(4, 1, utc(2026, 3, 1, 0, 0, 0).addSecs(61 * i), 1 + i % 50);
    orvek::test::writeFile(path("filler.kss"), filler);
    window->openFiles({path("filler.kss")});
    EXPECT_FALSE(whole->isEnabled());  // a file read is no range
    messages.clear();

    openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
    ASSERT_EQ(window->store().count(kPower), 1000);  // of 1006
    double tabsMin = 1e300, tabsMax = -1e300;
    for (int n = 1; n <= 1000; ++n) {
        const double v = window->store().record(kPower, n).values[static_cast<std::size_t>(slot)];
        tabsMin = std::min(tabsMin, v);
        tabsMax = std::max(tabsMax, v);
    }
    ASSERT_TRUE(oldValue < tabsMin || oldValue > tabsMax) << oldValue;
    ASSERT_TRUE(whole->isEnabled());
    window->browser().selectSlot(slot);
    orvek::ui::TrendChart* chart = window->trendChart();
    EXPECT_EQ(chart->rangeChart(), nullptr);
    EXPECT_EQ(chart->plan().rows(), 1000);

    whole->click();
    const orvek::archive::RangeChart* range = chart->rangeChart();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->records, 1006);
    EXPECT_EQ(range->firstMs, utc(2026, 2, 10, 6, 0, 0).toMSecsSinceEpoch());
    EXPECT_EQ(range->lastMs, utc(2026, 3, 2, 8, 1, 4).toMSecsSinceEpoch());
    const int columns = chart->plotColumns();
    EXPECT_GT(columns, 300);
    ASSERT_EQ(static_cast<int>(range->columns.size()), columns);
    EXPECT_EQ(chart->plan().rows(), columns);
    int filled = 0;
    std::int64_t records = 0;
    for (const auto& c : range->columns) {
        filled += c.records > 0;
        records += c.records;
    }
    EXPECT_EQ(records, 1006);
    // The old frame alone in the first column, the rest at the far end.
    EXPECT_EQ(range->columns.front().records, 1);
    EXPECT_EQ(range->columns.front().min, oldValue);
    EXPECT_GT(filled, 2);
    EXPECT_LT(filled, 40);
    EXPECT_EQ(chart->pointCount(), 2 * filled);
    EXPECT_EQ(range->valueMin, std::min(oldValue, tabsMin));
    EXPECT_EQ(range->valueMax, std::max(oldValue, tabsMax));
    // A date axis (the range spans weeks): "MM-DD" labels, the old day's among the first.
    const QStringList labels = chart->axisLabels();
    ASSERT_FALSE(labels.isEmpty());
    for (const QString& label : labels) EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d$").match(label).hasMatch()) << label.toStdString();
    EXPECT_TRUE(labels.first().startsWith("02-1")) << labels.first().toStdString();
    EXPECT_TRUE(chart->pointText(0, 1).startsWith("1 records\n2026-02-10 06:00:00 to ")) << chart->pointText(0, 1).toStdString();
    ASSERT_EQ(messages.size(), 1u);  // the word on the older records, nothing more
    EXPECT_TRUE(messages[0].text.endsWith("6 older records of the range are not in the tabs.")) << messages[0].text.toStdString();

    // Another parameter: charted whole at once.
    window->browser().selectSlot(slot + 1);
    ASSERT_NE(chart->rangeChart(), nullptr);
    EXPECT_EQ(chart->rangeChart()->slot, slot + 1);
    // Off: the records in the tabs again.
    whole->click();
    EXPECT_EQ(chart->rangeChart(), nullptr);
    EXPECT_EQ(chart->plan().rows(), 1000);
    // On again, then a file read: no range any more, the box off and unusable.
    whole->click();
    ASSERT_NE(chart->rangeChart(), nullptr);
    window->openFiles({path("day2.kss")});
    EXPECT_FALSE(whole->isEnabled());
    EXPECT_FALSE(whole->isChecked());
    window->browser().selectSlot(slot);
    EXPECT_EQ(chart->rangeChart(), nullptr);
    EXPECT_EQ(chart->plan().rows(), 5);
}

// Every record of a range, beyond what the tabs hold, in the files a file
// read gives.
// Limits over a range from the archive check every record of the range,
// the older ones the tabs do not hold too, whether the limits came before
// the range or after it. A transition among the older records is listed,
// and a click on it says the record is not in the tabs; a click on one in
// the tabs browses to it.
TEST_F(ArchiveCommandsTest, LimitsCheckEveryRecordOfTheRange) {
    openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
    orvek::TelemetryStore& store = window->store();
    ASSERT_EQ(store.count(kObdh), 1000);
    const orvek::SlotIndex slot = 5;
    std::vector<double> values;
    for (int n = 1; n <= 1000; ++n) values.push_back(store.record(kObdh, n).values[slot]);
    std::sort(values.begin(), values.end());
    const double high = values[500];
    ASSERT_LT(values.front(), high);
    const QString file = path("limits.txt");
    orvek::test::writeFile(file, orvek::parameterAddress(slot) + " - - " + orvek::valueText(high) + " " +
                                           orvek::valueText(values.back() + 1) + "\n");

    for (const bool limitsFirst : {false, true}) {
        SCOPED_TRACE(limitsFirst ? "limits, then the range" : "the range, then limits");
        if (limitsFirst) openRange(ArchiveRangeChoice{RangePreset::Everything, {}, {}});
        else ASSERT_TRUE(window->loadLimits(file));
        const orvek::LimitChecker& checker = window->windowLimits().checker();
        EXPECT_EQ(checker.recordsChecked(), 1265);  // 1260 OBDH and 5 power records, not the 1005 in the tabs
        const auto& transitions = checker.transitions();
        const auto older = std::find_if(transitions.begin(), transitions.end(),
                                        [](const orvek::LimitTransition& t) { return t.place.n <= 260; });
        const auto inTabs = std::find_if(transitions.begin(), transitions.end(),
                                         [](const orvek::LimitTransition& t) { return t.place.n > 260; });
        ASSERT_NE(older, transitions.end());
        ASSERT_NE(inTabs, transitions.end());
        EXPECT_EQ(older->time.str().substr(0, 10), "2026-03-01");

        child<QAction>(window.get(), "MnuLimitsView")->trigger();
        QListWidget* log = child<QListWidget>(window->limitsView(), "LimitsViewLog");
        ASSERT_EQ(log->count(), static_cast<int>(transitions.size()));
        const auto click = [&](std::ptrdiff_t i) {
            QListWidgetItem* item = log->item(static_cast<int>(i));
            log->scrollToItem(item);
            QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualItemRect(item).center());
        };
        window->browser().browseTo(1000);
        click(older - transitions.begin());
        EXPECT_EQ(window->browser().browsePosition(), 1000);
        EXPECT_EQ(window->statusBox()->text(), QStringLiteral("record %1 of type 3 is older than the records in the tabs")
                                                   .arg(older->place.n));
        click(inTabs - transitions.begin());
        EXPECT_EQ(window->browser().browsePosition(), inTabs->place.n - 260);
        EXPECT_EQ(timestamp(kObdh, window->browser().browsePosition()), inTabs->time.str());
        window->limitsView()->close();
    }
}

TEST_F(ArchiveCommandsTest, ExportRangeToCsvWritesEveryRecordOfTheRange) {
    services->onChooseCsvStem = [this](const QString&) { return path("range"); };
    nextRange = ArchiveRangeChoice{RangePreset::LastPass, {}, {}};
    child<QAction>(window.get(), "MnuExportRange")->trigger();
    EXPECT_EQ(titles, QStringList{"Export Range to CSV"});
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->statusBox()->text(),
              "Archive, 2026-03-02 08:00:00 to 2026-03-02 08:01:04 UTC: 35 records written to " + path("range") + "_type*.csv");
    // The second day read from its file and written by "Write CSV File" gives the same bytes.
    window->openFiles({path("day2.kss")});
    child<QAction>(window.get(), "WriteCSVFile")->trigger();
    for (const orvek::FrameType type : {kObdh, kPower}) {
        const QString suffix = QStringLiteral("_type%1.csv").arg(orvek::typeNumber(type));
        const std::string got = orvek::test::readFile(path("range") + suffix);
        EXPECT_FALSE(got.empty()) << suffix.toStdString();
        EXPECT_EQ(got, orvek::test::readFile(path("day2") + suffix)) << suffix.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path("range_type1.csv")));  // no record of type 1

    // Everything: all 1260 OBDH records, a line each after the header.
    nextRange = ArchiveRangeChoice{RangePreset::Everything, {}, {}};
    child<QAction>(window.get(), "MnuExportRange")->trigger();
    const std::string all = orvek::test::readFile(path("range") + QStringLiteral("_type%1.csv").arg(orvek::typeNumber(kObdh)));
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 1261);
    // A cancelled stem writes nothing.
    services->onChooseCsvStem = [](const QString&) { return QString(); };
    child<QAction>(window.get(), "MnuExportRange")->trigger();
    EXPECT_FALSE(QFileInfo::exists(path("archive-range_type3.csv")));
    EXPECT_TRUE(messages.empty());
}

TEST(ArchiveRangeDialog, OffersThePresetsAndUtcTimesForACustomRange) {
    const ArchiveRangeChoice last{RangePreset::Custom, QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0), Qt::UTC),
                                  QDateTime(QDate(2026, 3, 2), QTime(8, 0, 9), Qt::UTC)};
    orvek::ui::ArchiveRangeDialog dialog("Open from Archive", last);
    dialog.show();
    EXPECT_TRUE(dialog.presetButton(RangePreset::Custom)->isChecked());
    EXPECT_EQ(dialog.fromEdit()->text(), "2026-03-01 10:00:00");
    EXPECT_EQ(dialog.toEdit()->text(), "2026-03-02 08:00:09");
    EXPECT_TRUE(dialog.fromEdit()->isEnabled());
    dialog.toEdit()->setDateTime(QDateTime(QDate(2026, 3, 3), QTime(0, 0, 0), Qt::UTC));
    EXPECT_EQ(dialog.choice().to, QDateTime(QDate(2026, 3, 3), QTime(0, 0, 0), Qt::UTC));
    EXPECT_EQ(dialog.choice().preset, RangePreset::Custom);

    for (const RangePreset p : {RangePreset::LastPass, RangePreset::Last24Hours, RangePreset::Last7Days,
                                RangePreset::Last30Days, RangePreset::Everything}) {
        dialog.presetButton(p)->click();
        EXPECT_EQ(dialog.choice().preset, p);
        EXPECT_FALSE(dialog.fromEdit()->isEnabled());
        EXPECT_FALSE(dialog.toEdit()->isEnabled());
    }
}

}  // namespace
