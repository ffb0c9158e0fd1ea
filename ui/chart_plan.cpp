#include "ui/chart_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>

namespace orvek::ui {

namespace {

std::string timeOfDay(std::string_view timestamp) {
    // Characters 12 to 19: the time of day of "YYYY-MM-DD HH:MM:SS".
    if (timestamp.size() <= 11) return {};
    return std::string(timestamp.substr(11, 8));
}

// The date of "YYYY-MM-DD HH:MM:SS", empty when there is none.
std::string_view dateOf(std::string_view timestamp) { return timestamp.size() >= 10 ? timestamp.substr(0, 10) : std::string_view(); }

// "MM-DD HH:MM:SS" of "YYYY-MM-DD HH:MM:SS".
std::string dayAndTime(std::string_view timestamp) {
    if (timestamp.size() <= 11) return {};
    return std::string(timestamp.substr(5, 6)) + timeOfDay(timestamp);
}

// Label strides, in ticks: 1, 2, 5, 10, 20, 50, ...
int niceMultiple(double atLeast) {
    for (int base = 1;; base *= 10) {
        for (int m : {1, 2, 5})
            if (m * base >= atLeast) return m * base;
        if (base > 100000000) return base * 10;
    }
}

}  // namespace

int roundHalfEven(int num, int den) {
    const int q = num / den;
    const int twiceRem = 2 * (num % den);
    if (twiceRem > den) return q + 1;
    if (twiceRem == den) return (q % 2 == 0) ? q : q + 1;
    return q;
}

ChartPlan planChart(const orvek::TelemetryStore& store, std::optional<orvek::FrameType> type, const std::vector<int>& slotsShown,
                    LabelRule rule, bool bars) {
    ChartPlan plan;
    const int rows = type ? store.count(*type) : 0;
    plan.type = type;
    plan.slotsShown = slotsShown;
    plan.labelStep = rows > rule.threshold ? roundHalfEven(rows, rule.divisor) : 0;
    plan.rowLabels.reserve(static_cast<std::size_t>(rows));
    // Records of more than one day: the labels carry the day as well.
    bool severalDays = false;
    std::string_view firstDate;
    for (int i = 1; i <= rows && !severalDays; ++i) {
        const std::string_view date = dateOf(store.record(*type, i).timestamp);
        if (date.empty()) continue;  // no receive time
        if (firstDate.empty()) firstDate = date;
        severalDays = date != firstDate;
    }
    for (int i = 1; i <= rows; ++i) {
        const std::string_view stamp = store.record(*type, i).timestamp;
        plan.rowLabels.push_back(severalDays ? dayAndTime(stamp) : timeOfDay(stamp));
    }

    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (int slot : slotsShown) {
        const bool slotOk = slot >= 0 && slot < orvek::kSlotCount;
        std::vector<double>& column = plan.values.emplace_back();
        column.reserve(static_cast<std::size_t>(rows));
        for (int i = 1; i <= rows; ++i) {
            const double v = slotOk ? store.record(*type, i).values[static_cast<std::size_t>(slot)] : 0.0;
            column.push_back(v);
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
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
    if (lo == hi) {
        const double pad = lo == 0.0 ? 1.0 : std::abs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    } else if (!bars) {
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
    return plan;
}

namespace {

// A tick's label: fixed with `decimals` places, or in exponent form with the
// mantissa digits that the step needs.
std::string tickLabel(double v, double step, int decimals, bool exponentForm, std::string_view separator) {
    if (v == 0.0) return "0";
    char buf[64];
    std::to_chars_result r{};
    if (exponentForm) {
        const int digits = static_cast<int>(std::floor(std::log10(std::abs(v)))) -
                           static_cast<int>(std::floor(std::log10(step) + 1e-9));
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, std::max(digits, 0));
    } else {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    }
    std::string out;
    for (const char* c = buf; c != r.ptr; ++c) {
        if (*c == '.') out.append(separator);
        else out.push_back(*c == 'e' ? 'E' : *c);
    }
    return out;
}

}  // namespace

ValueAxisPlan planValueAxis(double lo, double hi, std::string_view separator, int intervals) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    intervals = std::max(intervals, 1);
    const double raw = (hi - lo) / intervals;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * power;
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw * (1 - 1e-9)) {
            step = m * power;
            break;
        }
    const double kMin = std::floor(lo / step + 1e-9);
    const double kMax = std::ceil(hi / step - 1e-9);

    ValueAxisPlan axis;
    axis.min = kMin * step;
    axis.max = kMax * step;
    const double largest = std::max(std::abs(axis.min), std::abs(axis.max));
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    const int wholeDigits = largest >= 1.0 ? static_cast<int>(std::floor(std::log10(largest))) + 1 : 1;
    const bool exponentForm = wholeDigits > 7 || decimals > 5;
    for (double k = kMin; k <= kMax; k += 1.0) {
        const double v = k * step;
        axis.ticks.push_back({v, tickLabel(v, step, decimals, exponentForm, separator)});
    }
    return axis;
}

std::vector<int> tickedRows(const ChartPlan& plan, double lo, double hi) {
    std::vector<int> out;
    for (int row = 1; row <= plan.rows(); row += plan.tickStep())
        if (xOfRow(row) >= lo && xOfRow(row) <= hi) out.push_back(row);
    return out;
}

LabelSpacing labelSpacing(const ChartPlan& plan, double lo, double hi, double plotWidth, double labelRoom) {
    // The axis gives each label the same share of its width, so the count of
    // labels in view decides; the last row ends the labelled part.
    const int rows = plan.rows();
    const int k = plan.tickStep();
    const double lastX = std::min(hi, xOfRow(std::max(rows, 1)));
    const double pixelsPerRow = plotWidth / std::max(hi - lo, 1e-9);
    LabelSpacing out;
    for (int m = niceMultiple(labelRoom / (pixelsPerRow * k));; m = niceMultiple(m + 1)) {
        const int stride = m * k;
        out.stride = stride;
        out.first = static_cast<int>(std::ceil(lo / stride));
        out.last = static_cast<int>(std::floor(lastX / stride));
        const int places = std::max(out.last - out.first + 1, 0) + 2;  // labels and the two ends
        if (plotWidth / places >= labelRoom || stride >= rows) break;
    }
    return out;
}

}  // namespace orvek::ui
