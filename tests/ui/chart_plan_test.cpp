// The trend chart's plan, checked straight from the store: no chart is made.
#include "ui/chart_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/store.h"

namespace {

using orvek::ui::ChartPlan;
using orvek::ui::kSingleChartRule;
using orvek::ui::kTripleChartRule;
using orvek::ui::planChart;

constexpr orvek::FrameType kGeneral = orvek::FrameType::General;  // slots 39 to 84
constexpr orvek::FrameType kAocs = orvek::FrameType::Aocs;        // slots 145 to 187
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Appends one record per value to a type, the value in `slot`.
void fill(orvek::TelemetryStore& store, orvek::FrameType type, int slot, const std::vector<double>& values) {
    for (double v : values) {
        orvek::TelemetryRecord* r = store.append(type);
        ASSERT_NE(r, nullptr);
        r->timestamp = "2019-01-05 10:00:00";
        r->values[static_cast<std::size_t>(slot)] = v;
    }
}

std::vector<int> everyKth(int rows, int k) {
    std::vector<int> out;
    for (int r = 1; r <= rows; r += k) out.push_back(r);
    return out;
}

// Above the threshold every k-th row is ticked, k = rows / divisor rounded
// half to even; up to it every row.
TEST(ChartPlan, LabelStepAndTicksAroundTheThresholds) {
    const struct {
        bool triple;
        int rows;
        int k;  // 0: every row
    } cases[] = {
        {false, 1, 0},   {false, 100, 0}, {false, 101, 2}, {false, 125, 2},  {false, 175, 4},
        {false, 1000, 20}, {true, 40, 0},  {true, 41, 1},   {true, 60, 2},    {true, 100, 2},
        {true, 140, 4},  {true, 1000, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.triple ? "triple " : "single ") << c.rows << " rows");
        orvek::TelemetryStore store;
        fill(store, kAocs, 150, std::vector<double>(static_cast<std::size_t>(c.rows), 1.0));
        const ChartPlan plan = c.triple ? planChart(store, kAocs, {155, 156, 157}, kTripleChartRule, false)
                                        : planChart(store, kAocs, {150}, kSingleChartRule, false);
        EXPECT_EQ(plan.rows(), c.rows);
        EXPECT_EQ(plan.labelStep, c.k);
        EXPECT_EQ(plan.values.size(), c.triple ? 3u : 1u);
        EXPECT_DOUBLE_EQ(plan.axisMin(), -0.5);
        EXPECT_DOUBLE_EQ(plan.axisMax(), c.rows - 0.5);
        const int k = c.k == 0 ? 1 : c.k;
        EXPECT_EQ(orvek::ui::tickedRows(plan, plan.axisMin(), plan.axisMax()), everyKth(c.rows, k));
        // Zoomed to rows 1 + k to 1 + 5k (x = k to 5k): those five rows.
        if (c.rows > 5 * k) {
            EXPECT_EQ(orvek::ui::tickedRows(plan, k, 5 * k),
                      (std::vector<int>{1 + k, 1 + 2 * k, 1 + 3 * k, 1 + 4 * k, 1 + 5 * k}));
        }
    }
}

TEST(ChartPlan, RoundHalfEven) {
    const struct {
        int num, den, expected;
    } cases[] = {{101, 50, 2}, {125, 50, 2}, {175, 50, 4}, {225, 50, 4}, {149, 50, 3}, {151, 50, 3},
                 {41, 40, 1},  {60, 40, 2},  {100, 40, 2}, {1000, 40, 25}, {0, 50, 0}, {25, 50, 0}, {75, 50, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(orvek::ui::roundHalfEven(c.num, c.den), c.expected) << c.num << " / " << c.den;
}

// Labels on every m-th tick, m of 1, 2, 5, 10, ..., the smallest that gives
// each label its room; a stride as long as the rows ends the search.
TEST(ChartPlan, LabelSpacing) {
    const struct {
        const char* what;
        int rows;
        double lo, hi;  // record axis in view
        double plotWidth, labelRoom;
        int stride, first, last;
    } cases[] = {
        {"twelve rows, room for all", 12, -0.5, 11.5, 1400, 80, 1, 0, 11},
        {"twelve rows, narrow: every 5th", 12, -0.5, 11.5, 500, 80, 5, 0, 2},
        {"1000 rows, k 20: every 10th tick", 1000, -0.5, 999.5, 700, 80, 200, 0, 4},
        {"101 rows zoomed to five ticks", 101, 2, 10, 700, 80, 2, 1, 5},
        {"one row", 1, -0.5, 0.5, 600, 80, 1, 0, 0},
        {"no room: one stride over all rows", 3, -0.5, 2.5, 100, 80, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvek::TelemetryStore store;
        fill(store, kGeneral, 40, std::vector<double>(static_cast<std::size_t>(c.rows), 0.0));
        const ChartPlan plan = planChart(store, kGeneral, {40}, kSingleChartRule, false);
        const orvek::ui::LabelSpacing s = orvek::ui::labelSpacing(plan, c.lo, c.hi, c.plotWidth, c.labelRoom);
        EXPECT_EQ(s.stride, c.stride);
        EXPECT_EQ(s.first, c.first);
        EXPECT_EQ(s.last, c.last);
        EXPECT_EQ(s.stride % plan.tickStep(), 0);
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
        const ChartPlan plan = planChart(store, kGeneral, {40}, kSingleChartRule, c.bars);
        EXPECT_DOUBLE_EQ(plan.valueMin, c.min);
        EXPECT_DOUBLE_EQ(plan.valueMax, c.max);
        ASSERT_EQ(plan.values.size(), 1u);
        ASSERT_EQ(plan.values[0].size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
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
        const orvek::ui::ValueAxisPlan axis = orvek::ui::planValueAxis(c.lo, c.hi, c.separator);
        EXPECT_NEAR(axis.min, c.min, 1e-12 * std::max(1.0, std::abs(c.min)));
        EXPECT_NEAR(axis.max, c.max, 1e-12 * std::max(1.0, std::abs(c.max)));
        Labels labels;
        for (const auto& t : axis.ticks) labels.push_back(t.label);
        EXPECT_EQ(labels, c.labels);
        ASSERT_FALSE(axis.ticks.empty());
        EXPECT_DOUBLE_EQ(axis.ticks.front().value, axis.min);
        EXPECT_DOUBLE_EQ(axis.ticks.back().value, axis.max);
    }
}

// Row labels are characters 12 to 19 of the timestamp, possibly short or empty.
TEST(ChartPlan, RowLabelsFromTimestamps) {
    const std::vector<std::string> stamps{"2019-01-05 12:00:00", "", "2019-01-05 1", "2019-01-05 ",
                                          "2019-01-05 12:00:01x", "2019-01-05 <b>&amp;"};
    const std::vector<std::string> expected{"12:00:00", "", "1", "", "12:00:01", "<b>&amp;"};
    orvek::TelemetryStore store;
    for (const std::string& stamp : stamps) store.append(kGeneral)->timestamp = stamp;
    const ChartPlan plan = planChart(store, kGeneral, {40}, kSingleChartRule, false);
    EXPECT_EQ(plan.rowLabels, expected);
}

// Rows of more than one day carry the day before the time; rows without a
// receive time do not count.
TEST(ChartPlan, RowLabelsCarryTheDayWhenTheRowsSpanSeveralDays) {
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
        EXPECT_EQ(planChart(store, kGeneral, {40}, kSingleChartRule, false).rowLabels, c.labels);
    }
}

// A type without records, a slot of no type and a slot of another type.
TEST(ChartPlan, NoRowsAndForeignSlots) {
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
        const ChartPlan plan = planChart(store, c.type, {c.slot}, kSingleChartRule, true);
        EXPECT_EQ(plan.rows(), static_cast<int>(c.values.size()));
        ASSERT_EQ(plan.values.size(), 1u);
        EXPECT_EQ(plan.values[0], c.values);
        EXPECT_TRUE(orvek::ui::tickedRows(plan, plan.axisMin(), plan.axisMax()).size() == c.values.size());
    }
    // Counts back to 0 after an open command: the old records are not planned.
    store.resetCounts();
    EXPECT_EQ(planChart(store, kGeneral, {40}, kSingleChartRule, false).rows(), 0);
}

}  // namespace
