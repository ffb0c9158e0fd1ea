// The trend chart's plan, checked straight from the store: no chart is made.
#include "ui/chart_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"

namespace {

using orvek::ui::ChartPlan;
using orvek::ui::planChart;

constexpr orvek::FrameType kGeneral = orvek::FrameType::General;  // slots 39 to 84
constexpr orvek::FrameType kAocs = orvek::FrameType::Aocs;        // slots 145 to 187
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Appends one record per value to a type, the value in `slot`.
void fill(orvek::TelemetryStore& store, orvek::FrameType type, int slot, const std::vector<double>& values) {
    for (double v : values) {
        orvek::TelemetryRecord* r = store.append(type);
        // A fatal assertion here returns from fill only, not from the calling test, so a failed
        // append stops the filling and leaves the test running on fewer records.
        ASSERT_NE(r, nullptr);
        r->timestamp = "2019-01-05 10:00:00";
        // The caller must pass a slot inside the record's values array; only that slot is written,
        // and every record gets the same timestamp, so the rows share one time.
        r->values[static_cast<std::size_t>(slot)] = v;
    }
}

// One record per timestamp, "" for none.
void appendStamps(orvek::TelemetryStore& store, const std::vector<std::string>& stamps) {
    // Each stamp becomes one General record with only its timestamp set, which is all the
    // time-axis and row-label tests read.
    for (const std::string& stamp : stamps) store.append(kGeneral)->timestamp = stamp;
}

// n timestamps `every` seconds apart from `first`.
std::vector<std::string> stampsFrom(const std::string& first, int n, long long every) {
    std::vector<std::string> out;
    // Dereferences the parse result unchecked, so `first` must be a timestamp secondsOf accepts.
    const long long t0 = *orvek::ui::secondsOf(first);
    for (int i = 0; i < n; ++i) {
        const long long t = t0 + i * every;
        // Splits epoch seconds into whole days and seconds into the day; for 2019-01-05 10:00:01
        // that is 1546682401, giving 17901 days and 36001 seconds.
        const long long days = t / 86400, secs = t % 86400;
        // Days from 2019-01-01 (the tests' dates lie in January 2019).
        const long long day = days - *orvek::ui::secondsOf("2019-01-01 00:00:00") / 86400 + 1;
        char text[64];
        // 36001 seconds prints as hour 10, minute 0, second 1, each zero-padded to two digits.
        std::snprintf(text, sizeof text, "2019-01-%02lld %02lld:%02lld:%02lld", day, secs / 3600, secs / 60 % 60, secs % 60);
        out.push_back(text);
    }
    return out;
}

// Each text must map to its exact epoch seconds or to no value: the year 1 and year 9999 bounds, a
// leap day, a leap second at the end of a day, and malformed or out-of-range fields.
TEST(ChartPlan, SecondsOfTimestamps) {
    const struct {
        const char* text;
        std::optional<long long> seconds;
    } cases[] = {
        {"1970-01-01 00:00:00", 0},
        {"2019-01-05 10:00:00", 1546682400},
        {"2020-02-29 12:34:56", 1582979696},
        {"0001-01-01 00:00:00", -62135596800},
        {"9999-12-31 23:59:59", 253402300799},
        {"2016-12-31 23:59:60", 1483228800},  // a leap second reads as the next second
        {"", std::nullopt},
        {"2019-01-05 1", std::nullopt},
        {"2019-01-05T10:00:00", std::nullopt},
        {"2019-13-01 00:00:00", std::nullopt},
        {"2019-01-05 24:00:00", std::nullopt},
        {"2019-02-29 10:00:00", std::nullopt},  // no such day
        {"2019-01-05 10:00:60", std::nullopt},  // a leap second ends a day only
        {"0000-12-31 23:59:59", std::nullopt},
        {"2019-01-0x 10:00:00", std::nullopt},
        {"2019-01-05 <b>&amp;", std::nullopt},
    };
    // Streams the input text so a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(orvek::ui::secondsOf(c.text), c.seconds) << c.text;
}

// Ticks on round times: the smallest step of the ladder whose labels keep
// their room, placed where the rows reach each time.
TEST(ChartPlan, TimeAxisTicksOnRoundTimes) {
    using Labels = std::vector<std::string>;
    const struct {
        const char* what;
        std::vector<std::string> stamps;
        double lo, hi;  // record axis in view; lo > hi: the whole axis
        double plotWidth;
        long long step;
        std::vector<double> xs;
        Labels labels;
    } cases[] = {
        {"seconds: every 2 s of twelve", stampsFrom("2019-01-05 10:00:01", 12, 1), 1, 0, 700, 2, {1, 3, 5, 7, 9, 11},
         {"10:00:02", "10:00:04", "10:00:06", "10:00:08", "10:00:10", "10:00:12"}},
        {"seconds zoomed in: every second", stampsFrom("2019-01-05 10:00:01", 12, 1), 2, 6, 700, 1, {2, 3, 4, 5, 6},
         {"10:00:03", "10:00:04", "10:00:05", "10:00:06", "10:00:07"}},
        {"seconds between the rows", stampsFrom("2019-01-05 10:00:07", 4, 10), 1, 0, 500, 10, {0.3, 1.3, 2.3},
         {"10:00:10", "10:00:20", "10:00:30"}},
        {"minutes: every 2 min", stampsFrom("2019-01-05 10:00:00", 21, 30), 1, 0, 700, 120, {0, 4, 8, 12, 16, 20},
         {"10:00", "10:02", "10:04", "10:06", "10:08", "10:10"}},
        {"hours: every 2 h", stampsFrom("2019-01-05 00:00:00", 61, 600), 1, 0, 700, 7200, {0, 12, 24, 36, 48, 60},
         {"00:00", "02:00", "04:00", "06:00", "08:00", "10:00"}},
        {"days: midnights", stampsFrom("2019-01-05 06:00:00", 21, 21600), 1, 0, 700, 86400, {3, 7, 11, 15, 19},
         {"01-06", "01-07", "01-08", "01-09", "01-10"}},
        {"over midnight: the date stays", stampsFrom("2019-01-05 23:59:30", 7, 10), 1, 0, 700, 15, {0, 1.5, 3, 4.5, 6},
         {"01-05 23:59:30", "01-05 23:59:45", "01-06 00:00:00", "01-06 00:00:15", "01-06 00:00:30"}},
        {"a single record", {"2019-01-05 10:00:07"}, 1, 0, 700, 1, {0}, {"10:00:07"}},
        {"records of one time", std::vector<std::string>(5, "2019-01-05 10:00:07"), 1, 0, 700, 1, {0}, {"10:00:07"}},
        {"a row without time, the clock going back",
         {"2019-01-05 10:00:00", "", "2019-01-05 10:00:02", "2019-01-05 09:59:58", "2019-01-05 10:00:04"}, 1, 0, 700, 2,
         {0, 2, 4}, {"10:00:00", "10:00:02", "10:00:04"}},
        {"no room: the first record in view", stampsFrom("2019-01-05 10:00:01", 12, 1), 2.5, 11, 200, 0, {3}, {"10:00:04"}},
        {"no times", {"", "2019-01-05 1", ""}, 1, 0, 700, 0, {}, {}},
        {"no rows", {}, 1, 0, 700, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvek::TelemetryStore store;
        appendStamps(store, c.stamps);
        // Plans one line series on General slot 40; only the rows' timestamps matter to the time
        // axis.
        const ChartPlan plan = planChart(store, kGeneral, {40}, false);
        // Every case writes lo 1 and hi 0 for the whole axis, so the plan's own axis ends replace
        // them.
        const double lo = c.lo > c.hi ? plan.axisMin() : c.lo;
        const double hi = c.lo > c.hi ? plan.axisMax() : c.hi;
        // The last argument is the room one label needs, the same 80 pixels the spacing checks
        // below enforce.
        const orvek::ui::TimeAxisPlan axis = orvek::ui::planTimeAxis(plan, lo, hi, c.plotWidth, 80);
        EXPECT_EQ(axis.step, c.step);
        Labels labels;
        std::vector<double> xs;
        for (const auto& t : axis.ticks) {
            labels.push_back(t.label);
            // Rounds to thousandths so that fractional positions compare exactly; with rows at
            // 10:00:07, :17, :27 and :37, 10:00:10 lies 3/10 of the way from row 0 to row 1, at
            // 0.3.
            xs.push_back(std::round(t.x * 1000) / 1000);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(xs, c.xs);
        // Each label keeps its room: from its neighbours and as a share of the plot.
        for (std::size_t i = 0; i + 1 < axis.ticks.size(); ++i)
            EXPECT_GE((axis.ticks[i + 1].x - axis.ticks[i].x) * c.plotWidth / (hi - lo), 80.0);
        // A step of 0 means no step had room and only the first record in view is labelled, so the
        // share check applies only to a chosen step.
        if (axis.step > 0) {
            // Two slots more than the tick count must still fit; every 2 s of twelve gives 6
            // ticks, and 700 / 8 = 87.5 pixels.
            EXPECT_GE(c.plotWidth / static_cast<double>(axis.ticks.size() + 2), 80.0);
        }
    }
}

// The value axis: lines get 5 % room above and below; bars stand on 0; a
// flat series gets room around its value; values that are not finite are
// left out of the range.
TEST(ChartPlan, ValueRange) {
    const struct {
        const char* what;
        std::vector<double> values;
        bool bars;
        double min, max;
    } cases[] = {
        {"line 1 to 3", {1, 2, 3}, false, 0.9, 3.1},
        {"bars 1 to 3", {1, 2, 3}, true, 0, 3},
        {"bars below 0", {-2, -4}, true, -4, 0},
        {"flat line at 5", {5, 5}, false, 4.5, 5.5},
        {"flat bars at 5", {5, 5}, true, 0, 5},
        {"flat line at 0", {0, 0, 0}, false, 0, 1},  // never below 0: the range neither
        {"flat bars at 0", {0}, true, 0, 1},
        {"flat line at -20", {-20}, false, -22, -18},
        {"line with NaN and infinity", {kNan, 2, kInf, 4, -kInf}, false, 1.9, 4.1},
        {"line of NaN only", {kNan, kNan}, false, 0, 1.05},
        {"no rows, line", {}, false, 0, 1.05},
        {"line 0 to 10", {0, 10}, false, 0, 10.5},
        {"line -10 to 0", {-10, 0}, false, -10.5, 0},
        {"line -1 to 1", {-1, 1}, false, -1.1, 1.1},
        {"no rows, bars", {}, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvek::TelemetryStore store;
        fill(store, kGeneral, 40, c.values);
        // With bars the range is anchored at 0; with lines it gets room above and below, so 1 to 3
        // (span 2) gains 0.1 each side and becomes 0.9 to 3.1.
        const ChartPlan plan = planChart(store, kGeneral, {40}, c.bars);
        // Compares with DOUBLE_EQ because the room comes from floating-point arithmetic.
        EXPECT_DOUBLE_EQ(plan.valueMin, c.min);
        EXPECT_DOUBLE_EQ(plan.valueMax, c.max);
        // One series per requested slot, and one value per record, non-finite values included.
        ASSERT_EQ(plan.values.size(), 1u);
        ASSERT_EQ(plan.values[0].size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // NaN never equals itself, so it is checked with isnan; infinities compare equal and
            // go through EXPECT_EQ.
            if (std::isnan(c.values[i]))
                EXPECT_TRUE(std::isnan(plan.values[0][i]));
            else
                EXPECT_EQ(plan.values[0][i], c.values[i]);
        }
    }
}

TEST(ChartPlan, ValueAxisTicksAndLabels) {
    using Labels = std::vector<std::string>;
    const struct {
        double lo, hi;
        const char* separator;
        double min, max;
        Labels labels;
    } cases[] = {
        {0.9, 3.1, ".", 0.5, 3.5, {"0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5"}},
        {0, 5e9, ".", 0, 5e9, {"0", "1E+09", "2E+09", "3E+09", "4E+09", "5E+09"}},
        {0, 10.5, ".", 0, 15, {"0", "5", "10", "15"}},
        {-0.55, 0.55, ",", -1, 1, {"-1,0", "-0,5", "0", "0,5", "1,0"}},
        {0, 3.66e-5, ".", 0, 4e-5, {"0", "0.00001", "0.00002", "0.00003", "0.00004"}},
        {0, 3.66e-7, ",", 0, 4e-7, {"0", "1E-07", "2E-07", "3E-07", "4E-07"}},
        {16777000, 16777300, ".", 16777000, 16777300, {"1.67770E+07", "1.67771E+07", "1.67772E+07", "1.67773E+07"}},
        {-22, -18, ".", -22, -18, {"-22", "-21", "-20", "-19", "-18"}},
        {kNan, 1, ".", 0, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {5, 5, ".", 0, 1, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}},  // no range: the default one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << " to " << c.hi);
        // The separator sets the decimal mark in the labels, as the comma cases show.
        const orvek::ui::ValueAxisPlan axis = orvek::ui::planValueAxis(c.lo, c.hi, c.separator);
        // The tolerance scales with the magnitude, at least 1e-12, so an axis end of 5e9 is
        // allowed 5e-3.
        EXPECT_NEAR(axis.min, c.min, 1e-12 * std::max(1.0, std::abs(c.min)));
        EXPECT_NEAR(axis.max, c.max, 1e-12 * std::max(1.0, std::abs(c.max)));
        Labels labels;
        for (const auto& t : axis.ticks) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
        ASSERT_FALSE(axis.ticks.empty());
        // The axis is widened to whole steps, and its first and last ticks sit on the ends; 0.9 to
        // 3.1 widens to 0.5 to 3.5 in steps of 0.5.
        EXPECT_DOUBLE_EQ(axis.ticks.front().value, axis.min);
        EXPECT_DOUBLE_EQ(axis.ticks.back().value, axis.max);
    }
}

// Row labels are characters 12 to 19 of the timestamp, possibly short or empty.
TEST(ChartPlan, RowLabelsFromTimestamps) {
    const std::vector<std::string> stamps{"2019-01-05 12:00:00", "", "2019-01-05 1", "2019-01-05 ",
                                          "2019-01-05 12:00:01x", "2019-01-05 <b>&amp;"};
    // A stamp cut short yields only what reaches that far ("1", or "" for a stamp ending in a
    // space), and a longer stamp drops its trailing characters; the text is kept as it is, markup
    // and all.
    const std::vector<std::string> expected{"12:00:00", "", "1", "", "12:00:01", "<b>&amp;"};
    orvek::TelemetryStore store;
    for (const std::string& stamp : stamps) store.append(kGeneral)->timestamp = stamp;
    const ChartPlan plan = planChart(store, kGeneral, {40}, false);
    EXPECT_EQ(plan.rowLabels, expected);
}

// Rows of more than one day carry the day before the time; rows without a
// receive time do not count.
TEST(ChartPlan, RowLabelsCarryTheDayWhenTheRowsSpanSeveralDays) {
    // Within one day the labels keep the time alone; across days, months or years they gain month
    // and day but no year, so the last case's two labels read alike.
    const struct {
        std::vector<std::string> stamps;
        std::vector<std::string> labels;
    } cases[] = {
        {{"2019-01-05 23:59:58", "", "2019-01-05 23:59:59"}, {"23:59:58", "", "23:59:59"}},
        {{"2019-01-05 23:59:58", "", "2019-01-06 00:00:01"}, {"01-05 23:59:58", "", "01-06 00:00:01"}},
        {{"2019-01-05 10:00:00", "2019-03-07 10:00:00"}, {"01-05 10:00:00", "03-07 10:00:00"}},
        {{"2019-12-31 23:00:00", "2020-12-31 23:00:00"}, {"12-31 23:00:00", "12-31 23:00:00"}},
    };
    for (const auto& c : cases) {
        orvek::TelemetryStore store;
        for (const std::string& stamp : c.stamps) store.append(kGeneral)->timestamp = stamp;
        EXPECT_EQ(planChart(store, kGeneral, {40}, false).rowLabels, c.labels);
    }
}

// A type without records, a slot of no type and a slot of another type.
TEST(ChartPlan, NoRowsAndForeignSlots) {
    // Two General records with 7 and 8 in slot 40, shared by every case.
    orvek::TelemetryStore store;
    fill(store, kGeneral, 40, {7, 8});
    const struct {
        const char* what;
        std::optional<orvek::FrameType> type;
        int slot;
        std::vector<double> values;
    } cases[] = {
        {"OBDH has no records", orvek::FrameType::Obdh, 0, {}},
        {"the unused slot: no type", orvek::typeOfSlot(orvek::kUnusedSlot), orvek::kUnusedSlot, {}},
        {"a slot past the last reads 0", kGeneral, orvek::kSlotCount, {0, 0}},
        {"a negative slot reads 0", kGeneral, -1, {0, 0}},
        {"an AOCS slot of General records reads 0", kGeneral, 150, {0, 0}},
        {"the charted slot", kGeneral, 40, {7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The type is optional: a slot with no type plans no rows.
        const ChartPlan plan = planChart(store, c.type, {c.slot}, true);
        // A slot outside the type's range does not drop rows; each record still gives a row, read
        // as 0.
        EXPECT_EQ(plan.rows(), static_cast<int>(c.values.size()));
        ASSERT_EQ(plan.values.size(), 1u);
        EXPECT_EQ(plan.values[0], c.values);
        // Records of one time: that time, on the first of them.
        const orvek::ui::TimeAxisPlan axis = orvek::ui::planTimeAxis(plan, plan.axisMin(), plan.axisMax(), 600, 80);
        EXPECT_EQ(axis.ticks.size(), c.values.empty() ? 0u : 1u);
    }
    // Counts back to 0 after an open command: the old records are not planned.
    store.resetCounts();
    // After the counts reset, the two records appended earlier no longer count as rows.
    EXPECT_EQ(planChart(store, kGeneral, {40}, false).rows(), 0);
}

}  // namespace
