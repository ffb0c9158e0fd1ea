// What the trend chart shows, worked out from the store without any chart:
// the rows and their labels, the rows that carry ticks and labels, the series
// values and the value range. TrendChart draws a plan; nothing here knows Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace orvek::ui {

// Above `threshold` rows only every k-th row is ticked and labelled, k the
// row count divided by `divisor`, rounded half to even.
struct LabelRule {
    int threshold;
    int divisor;
};
inline constexpr LabelRule kSingleChartRule{100, 50};
inline constexpr LabelRule kTripleChartRule{40, 40};

// Nearest whole number of num / den, halves to the even one (den > 0).
int roundHalfEven(int num, int den);

// Row i (1-based) stands at x = i - 1 on the record axis, where a bar series
// puts its i-th bar.
constexpr double xOfRow(int row) { return row - 1.0; }

struct ChartPlan {
    std::optional<orvek::FrameType> type;      // frame type of the rows, if any
    std::vector<int> slotsShown;               // one per series
    std::vector<std::string> rowLabels;        // per row: characters 12 to 19 of its timestamp,
                                               // "MM-DD HH:MM:SS" when the rows span several days
    int labelStep = 0;                         // k, or 0 when every row is ticked
    std::vector<std::vector<double>> values;   // per series, one value per row
    double valueMin = 0.0;                     // value axis range, before the axis
    double valueMax = 1.0;                     // rounds it to nice numbers

    int rows() const { return static_cast<int>(rowLabels.size()); }
    int tickStep() const { return labelStep > 0 ? labelStep : 1; }
    // The whole record axis: half a row beyond the first and the last row.
    double axisMin() const { return xOfRow(1) - 0.5; }
    double axisMax() const { return xOfRow(rows() > 1 ? rows() : 1) + 0.5; }
};

// The chart of `slotsShown` over the records 1..count of `type` (no type: no
// rows). Slots outside 0..236 read 0. Bar charts keep 0 in the value range;
// the range of values that are never below 0 does not go below 0 (nor above 0
// for values never above it).
ChartPlan planChart(const orvek::TelemetryStore& store, std::optional<orvek::FrameType> type, const std::vector<int>& slotsShown,
                    LabelRule rule, bool bars);

// The value axis for a value range: ticks on whole multiples of 1, 2 or 5
// times a power of ten, about `intervals` of them, the axis running from the
// tick at or below lo to the one at or above hi. Labels carry only the digits
// the step needs, in exponent form ("5E+09") for very large or small values,
// with the given decimal separator.
struct ValueTick {
    double value;
    std::string label;
};
struct ValueAxisPlan {
    double min = 0.0;
    double max = 1.0;
    std::vector<ValueTick> ticks;  // from min to max
};
ValueAxisPlan planValueAxis(double lo, double hi, std::string_view separator, int intervals = 5);

// Rows (1-based) that carry a tick with the record axis showing lo..hi.
std::vector<int> tickedRows(const ChartPlan& plan, double lo, double hi);

// Labels on every m-th tick, m the smallest of 1, 2, 5, 10, ... that leaves
// each label `labelRoom` pixels of a plot `plotWidth` pixels wide, counting
// the two ends of the axis as places too. The labels stand on the rows
// 1 + j * stride for j from first to last (those up to the last row).
struct LabelSpacing {
    int stride = 1;  // rows between two labels
    int first = 0;
    int last = -1;
};
LabelSpacing labelSpacing(const ChartPlan& plan, double lo, double hi, double plotWidth, double labelRoom);

}  // namespace orvek::ui
