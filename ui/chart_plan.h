// What the trend chart shows, worked out from the store without any chart:
// the rows and their labels, the rows that carry ticks and labels, the series
// values and the value range. TrendChart draws a plan; nothing here knows Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/range_chart.h"
#include "core/store.h"

namespace orvek::ui {

// Row i (1-based) stands at x = i - 1 on the record axis, where a bar series
// puts its i-th bar.
constexpr double xOfRow(int row) { return row - 1.0; }

struct ChartPlan {
    std::optional<orvek::FrameType> type;      // frame type of the rows, if any
    std::vector<int> slotsShown;               // one per series
    std::vector<std::string> rowLabels;        // per row: characters 12 to 19 of its timestamp,
                                               // "MM-DD HH:MM:SS" when the rows span several days
    std::vector<std::optional<long long>> rowTimes;  // per row: its receive time in seconds since
                                               // 1970-01-01, none when it has none that reads
    bool severalDays = false;                  // rows of more than one date
    std::vector<std::vector<double>> values;   // per series, one value per row
    double valueMin = 0.0;                     // value axis range, before the axis
    double valueMax = 1.0;                     // rounds it to nice numbers

    int rows() const { return static_cast<int>(rowLabels.size()); }
    // The whole record axis: half a row beyond the first and the last row.
    double axisMin() const { return xOfRow(1) - 0.5; }
    double axisMax() const { return xOfRow(rows() > 1 ? rows() : 1) + 0.5; }
};

// The chart of `slotsShown` over the records 1..count of `type` (no type: no
// rows). Slots outside 0..236 read 0. Bar charts keep 0 in the value range;
// the range of values that are never below 0 does not go below 0 (nor above 0
// for values never above it).
ChartPlan planChart(const orvek::TelemetryStore& store, std::optional<orvek::FrameType> type, const std::vector<int>& slotsShown,
                    bool bars);

// The whole-range chart of an archive range: a row a column, standing at the
// column's first second (rowTimes) and labelled as planChart labels records,
// the least value of each column as the values; the value range is that of
// every record charted. A line chart.
ChartPlan planRangeChart(const archive::RangeChart& range);

// Seconds since 1970-01-01 00:00:00 of "YYYY-MM-DD HH:MM:SS" as parseUtcTime
// reads it (23:59:60 as the next day's first second), none when the text is
// not such a time.
std::optional<long long> secondsOf(std::string_view timestamp);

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

// The ticks of the record axis showing lo..hi, on round times: whole
// multiples of the smallest step of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15,
// 30 min, 1, 2, 3, 6, 12 h, 1, 2, 5, 10, 20, 50 ... days (midnights) that
// leaves each label `labelRoom` pixels of a plot `plotWidth` pixels wide:
// room from its neighbours, and a share of the plot counting the two ends of
// the axis as places too. A round time stands where the rows reach it, between
// the two rows about it in proportion to their times; rows without a time are
// passed over, and a time reached again after the clock went back is not
// ticked twice. When no step fits (too little room for even one label), the
// first row in view with a time is ticked with its own time. Labels are "HH:MM:SS" ("HH:MM" for steps of whole
// minutes), with "MM-DD " before it when the rows span several dates, or
// "MM-DD" alone for steps of days.
struct TimeTick {
    double x;  // on the record axis
    std::string label;
};
struct TimeAxisPlan {
    long long step = 0;  // seconds between round times; 0: a record's own time
    std::vector<TimeTick> ticks;  // left to right
};
TimeAxisPlan planTimeAxis(const ChartPlan& plan, double lo, double hi, double plotWidth, double labelRoom);

}  // namespace orvek::ui
