/*
 * Plans charts without drawing them. planChart and planRangeChart turn store records or archive
 * range columns into row labels, row times and value columns with a value range. planValueAxis and
 * planTimeAxis then choose ticks and labels for the two axes. Row times are whole UTC seconds from
 * secondsOf. planTimeAxis interpolates between consecutive timed rows to place round-time ticks,
 * trying longer steps from roundSteps until the labels fit. The severalDays flag set while
 * planning decides whether time labels carry the date.
 */
#include "ui/chart_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>
#include <limits>

#include "input/received_frames.h"
#include "input/utc_time.h"

namespace orvek::ui {

namespace {

std::string timeOfDay(std::string_view timestamp) {
    // Characters 12 to 19: the time of day of "YYYY-MM-DD HH:MM:SS".
    if (timestamp.size() <= 11) return {};
    // "2024-01-02 03:04:05" gives "03:04:05"; a stamp too short to reach the time gives an empty
    // label.
    return std::string(timestamp.substr(11, 8));
}

// The date of "YYYY-MM-DD HH:MM:SS", empty when there is none.
std::string_view dateOf(std::string_view timestamp) { return timestamp.size() >= 10 ? timestamp.substr(0, 10) : std::string_view(); }

// "MM-DD HH:MM:SS" of "YYYY-MM-DD HH:MM:SS".
std::string dayAndTime(std::string_view timestamp) {
    if (timestamp.size() <= 11) return {};
    // Characters 5 to 10 are "MM-DD ", so "2024-01-02 03:04:05" gives "01-02 03:04:05".
    return std::string(timestamp.substr(5, 6)) + timeOfDay(timestamp);
}

// A modulo that never goes negative, e.g. floorMod(-5, 3) is 1. Every floor division of times
// below relies on it, so times before 1970 round down.
long long floorMod(long long a, long long b) {
    const long long r = a % b;
    return r < 0 ? r + b : r;
}

// Steps between round times, in seconds, shortest first.
const std::vector<long long>& roundSteps() {
    // Seventeen steps up to half a day, then 1, 2 and 5 times each power of ten of days from 1 to
    // 10,000,000.
    static const std::vector<long long> steps = [] {
        std::vector<long long> s{1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200};
        for (long long days = 1; days <= 10000000; days *= 10)
            for (long long m : {1, 2, 5}) s.push_back(m * days * 86400);
        return s;
    }();
    return steps;
}

// The label of a round time: seconds only for steps below a minute, days
// alone for steps of days.
std::string timeLabel(long long t, long long step, bool severalDays) {
    // Splits t into whole days since 1970 and seconds of that day. For example, t = 90061 gives
    // day 1 and 3661 seconds, which reads as 01:01 or 01:01:01.
    const long long days = (t - floorMod(t, 86400)) / 86400;
    const long long secs = floorMod(t, 86400);
    const CivilDate date = civilFromDays(days);
    char text[32];
    int n = 0;
    if (severalDays) n = std::snprintf(text, sizeof text, "%02d-%02d", date.month, date.day);
    // With several days and a step of a day or more, the label is "MM-DD" alone.
    if (severalDays && step >= 86400) return std::string(text, static_cast<std::size_t>(n));
    n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "%s%02lld:%02lld", severalDays ? " " : "", secs / 3600,
                       secs / 60 % 60);
    // Steps under a minute, including the 0 that planTimeAxis falls back to, add the seconds.
    if (step < 60) n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ":%02lld", secs % 60);
    return std::string(text, static_cast<std::size_t>(n));
}

// The value axis range of values lo..hi (none when lo > hi): bar charts keep
// 0 in it, lines get a margin, and a margin never reaches a sign the values
// never have.
void setValueRange(ChartPlan& plan, double lo, double hi, bool bars) {
    // No finite value at all: the axis falls back to 0..1.
    if (!(lo <= hi)) {
        lo = 0.0;
        hi = 1.0;
    }
    const bool neverBelowZero = lo >= 0.0;
    const bool neverAboveZero = hi <= 0.0;
    if (bars) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // A single value is padded by a tenth of its size, e.g. 5..5 becomes 4.5..5.5, and 0..0
    // becomes -1..1 before the clamp below.
    if (lo == hi) {
        const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    } else if (!bars) {
        // Lines get five percent on each side, e.g. 2..12 becomes 1.5..12.5. Bars get no pad,
        // since they already reach zero.
        const double pad = (hi - lo) * 0.05;
        lo -= pad;
        hi += pad;
    }
    // Padding must not suggest values of a sign the values never have.
    if (neverBelowZero)
        lo = std::max(lo, 0.0);
    else if (neverAboveZero)
        hi = std::min(hi, 0.0);
    plan.valueMin = lo;
    plan.valueMax = hi;
}

}  // namespace

ChartPlan planChart(const orvek::TelemetryStore& store, std::optional<orvek::FrameType> type, const std::vector<int>& slotsShown,
                    bool bars) {
    ChartPlan plan;
    // Without a type, rows is 0, so none of the loops below dereference the empty type.
    const int rows = type ? store.count(*type) : 0;
    plan.type = type;
    plan.slotsShown = slotsShown;
    plan.rowLabels.reserve(static_cast<std::size_t>(rows));
    plan.rowTimes.reserve(static_cast<std::size_t>(rows));
    // Records of more than one day: the labels carry the day as well.
    bool severalDays = false;
    std::string_view firstDate;
    // Stops at the first date that differs from the first dated record; records without a receive
    // time are passed over.
    for (int i = 1; i <= rows && !severalDays; ++i) {
        const std::string_view date = dateOf(store.record(*type, i).timestamp);
        if (date.empty()) continue;  // no receive time
        if (firstDate.empty()) firstDate = date;
        severalDays = date != firstDate;
    }
    for (int i = 1; i <= rows; ++i) {
        const std::string_view stamp = store.record(*type, i).timestamp;
        plan.rowLabels.push_back(severalDays ? dayAndTime(stamp) : timeOfDay(stamp));
        // A record whose stamp is not in the record form gets no time and adds no point to the
        // time axis.
        plan.rowTimes.push_back(secondsOf(stamp));
    }
    plan.severalDays = severalDays;

    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int slot : slotsShown) {
        const bool slotOk = slot >= 0 && slot < orvek::kSlotCount;
        std::vector<double>& column = plan.values.emplace_back();
        column.reserve(static_cast<std::size_t>(rows));
        for (int i = 1; i <= rows; ++i) {
            // A slot outside the store's range fills its column with zeros.
            const double v = slotOk ? store.record(*type, i).values[static_cast<std::size_t>(slot)] : 0.0;
            column.push_back(v);
            // NaN and infinite values stay in the column but do not widen the value range.
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    setValueRange(plan, lo, hi, bars);
    return plan;
}

namespace {

// A tick's label: fixed with `decimals` places, or in exponent form with the
// mantissa digits that the step needs.
std::string tickLabel(double v, double step, int decimals, bool exponentForm, std::string_view separator) {
    // Zero is always plain "0", which also keeps log10 of zero out of the exponent case.
    if (v == 0.0) return "0";
    char buf[64];
    std::to_chars_result r{};
    if (exponentForm) {
        // Mantissa digits reach down to the step's decade, e.g. v = 12,345,678 with step 1,000,000
        // gives 7 - 6 = 1 digit, "1.2E+07".
        const int digits = static_cast<int>(std::floor(std::log10(std::abs(v)))) -
                           static_cast<int>(std::floor(std::log10(step) + 1e-9));
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, std::max(digits, 0));
    } else {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    }
    std::string out;
    for (const char* c = buf; c != r.ptr; ++c) {
        // The decimal point becomes the given separator, and the exponent's e is written as E.
        if (*c == '.') out.append(separator);
        else out.push_back(*c == 'e' ? 'E' : *c);
    }
    return out;
}

}  // namespace

ValueAxisPlan planValueAxis(double lo, double hi, std::string_view separator, int intervals) {
    // Non-finite or empty spans fall back to 0..1.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    intervals = std::max(intervals, 1);
    const double raw = (hi - lo) / intervals;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * power;
    // The step is the first of 1, 2, 5 or 10 times the power of ten at or above the raw interval.
    // For example, 0..7 in 5 intervals gives raw 1.4, so the step is 2.
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    // The axis widens to whole steps, so 0..7 with step 2 becomes 0..8 with ticks 0, 2, 4, 6, 8.
    // The 1e-9 keeps a value like 3.9999999 from adding an extra step.
    const double kMin = std::floor(lo / step + 1e-9);
    const double kMax = std::ceil(hi / step - 1e-9);

    ValueAxisPlan axis;
    axis.min = kMin * step;
    axis.max = kMax * step;
    const double largest = std::max(std::abs(axis.min), std::abs(axis.max));
    // Decimals follow the step, e.g. 0.05 needs 2 places.
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    const int wholeDigits = largest >= 1.0 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    // Exponent form is used above seven whole digits or beyond five decimals.
    const bool exponentForm = wholeDigits > 7 || decimals > 5;
    for (double k = kMin; k <= kMax; k += 1.0) {
        const double v = k * step;
        axis.ticks.push_back({v, tickLabel(v, step, decimals, exponentForm, separator)});
    }
    return axis;
}

std::optional<long long> secondsOf(std::string_view t) {
    // A record's own form only: a space between date and time.
    if (t.size() != kTimestampLength || t[10] != ' ') return std::nullopt;
    const std::optional<UtcTime> time = parseUtcTime(t);
    if (!time) return std::nullopt;
    // A leap second stands where the next day starts, after 23:59:59.
    return time->seconds + (time->leapSecond ? 1 : 0);
}

TimeAxisPlan planTimeAxis(const ChartPlan& plan, double lo, double hi, double plotWidth, double labelRoom) {
    // The rows with a time, left to right.
    struct Point {
        double x;
        long long t;
    };
    std::vector<Point> points;
    for (int row = 1; row <= plan.rows(); ++row)
        if (const auto& t = plan.rowTimes[static_cast<std::size_t>(row - 1)]) points.push_back({xOfRow(row), *t});
    TimeAxisPlan out;
    if (points.empty() || !(hi >= lo) || !(labelRoom > 0)) return out;
    // Pixels per unit of x; the 1e-9 avoids dividing by zero when lo equals hi.
    const double pixelsPerX = plotWidth / std::max(hi - lo, 1e-9);
    // Labels and the two ends of the axis share the plot alike.
    const long long most = static_cast<long long>(std::floor(plotWidth / labelRoom)) - 2;

    for (long long step : roundSteps()) {
        // When not even one label fits, no step is tried and the single-label fallback below is
        // used.
        if (most < 1) break;
        std::vector<TimeTick> ticks;
        std::vector<long long> seen;
        bool tooMany = false;
        auto add = [&](double x, long long t) {
            // A round time sitting on a row shared by two neighbouring spans is labelled once.
            if (std::find(seen.begin(), seen.end(), t) != seen.end()) return;
            seen.push_back(t);
            ticks.push_back({x, timeLabel(t, step, plan.severalDays)});
            tooMany = static_cast<long long>(ticks.size()) > most;
        };
        // The spans below start after a.t, so the first row gets its own check for lying on a
        // round time.
        if (points.front().x >= lo && points.front().x <= hi && floorMod(points.front().t, step) == 0)
            add(points.front().x, points.front().t);
        for (std::size_t i = 0; i + 1 < points.size() && !tooMany; ++i) {
            const Point a = points[i];
            const Point b = points[i + 1];
            // Spans where time does not move forward are skipped; no time is interpolated inside
            // them.
            if (b.x < lo || b.t <= a.t) continue;
            if (a.x > hi) break;
            const double secondsPerX = static_cast<double>(b.t - a.t) / (b.x - a.x);
            // The first multiple of step after a.t and not left of lo.
            long long from = a.t + 1;
            // Spans starting left of lo skip the seconds before it; the -1 allows for rounding,
            // and the x checks below catch what it lets through.
            if (a.x < lo) from = std::max(from, a.t + static_cast<long long>(std::ceil((lo - a.x) * secondsPerX)) - 1);
            // The first multiple of step not below from, e.g. from 125 with step 60 gives 125 + 55
            // = 180.
            long long t = from + floorMod(-from, step);
            for (; t <= b.t && !tooMany; t += step) {
                const double x = a.x + static_cast<double>(t - a.t) / secondsPerX;
                if (x < lo) continue;
                if (x > hi) break;
                add(x, t);
            }
        }
        // Too many labels or none: a longer step is tried.
        if (tooMany || ticks.empty()) continue;
        std::sort(ticks.begin(), ticks.end(), [](const TimeTick& p, const TimeTick& q) { return p.x < q.x; });
        bool roomy = true;
        for (std::size_t i = 0; i + 1 < ticks.size(); ++i)
            roomy = roomy && (ticks[i + 1].x - ticks[i].x) * pixelsPerX >= labelRoom;
        if (!roomy) continue;
        out.step = step;
        out.ticks = std::move(ticks);
        return out;
    }
    // No step fits, so only the first visible row with a time is labelled, with its seconds.
    for (const Point& p : points)
        if (p.x >= lo && p.x <= hi) {
            out.ticks.push_back({p.x, timeLabel(p.t, 0, plan.severalDays)});
            break;
        }
    return out;
}

}  // namespace orvek::ui

namespace orvek::ui {

ChartPlan planRangeChart(const archive::RangeChart& range) {
    ChartPlan plan;
    // One chart column: the single slot of the range.
    plan.type = typeOfSlot(range.slot);
    plan.slotsShown = {range.slot};
    const std::size_t columns = range.columns.size();
    // One row a column, at the column's first millisecond.
    const auto dayOf = [](std::int64_t ms) { return (ms - floorMod(ms, 86400000)) / 86400000; };
    // The dates compared are those of the first and last record times, not of the columns.
    plan.severalDays = columns > 0 && dayOf(range.firstMs) != dayOf(range.lastMs);
    std::vector<double>& least = plan.values.emplace_back();
    plan.rowLabels.reserve(columns);
    plan.rowTimes.reserve(columns);
    least.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        const std::int64_t ms = range.columnStartMs(i);
        // Floors to whole seconds, e.g. -1500 ms gives -2 s.
        const long long seconds = (ms - floorMod(ms, 1000)) / 1000;
        const std::string stamp = formatUtcTime(seconds);
        plan.rowLabels.push_back(plan.severalDays ? dayAndTime(stamp) : timeOfDay(stamp));
        plan.rowTimes.push_back(seconds);
        // Each row's value is the column's minimum.
        least.push_back(range.columns[i].min);
    }
    // With no records, lo 1 above hi 0 resets to 0..1, and lines pad this to -0.05..1.05, clamped
    // to 0..1.05.
    if (range.records > 0) setValueRange(plan, range.valueMin, range.valueMax, false);
    else setValueRange(plan, 1.0, 0.0, false);
    return plan;
}

}  // namespace orvek::ui
