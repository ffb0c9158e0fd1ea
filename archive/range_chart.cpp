#include "archive/range_chart.h"

#include "archive/value_minutes.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvek::archive {

std::int64_t RangeChart::columnStartMs(std::size_t i) const {
    const std::int64_t span = lastMs - firstMs + 1;
    const auto n = static_cast<std::int64_t>(columns.size());
    if (n == 0) return firstMs;
    // The first time t with column(t) >= i: column(t) = (t - first) * n / span.
    const std::int64_t k = static_cast<std::int64_t>(i);
    return firstMs + (k * span + n - 1) / n;
}

bool chartRange(Archive& archive, const TimeRange& range, SlotIndex slot, int columns, RangeChart& chart,
                std::string& error) {
    chart = RangeChart{};
    chart.slot = slot;
    const std::optional<FrameType> type = typeOfSlot(slot);
    if (!type || columns < 1) {
        error = "no parameter in slot " + std::to_string(slot);
        return false;
    }
    std::optional<std::int64_t> firstMs, lastMs;
    if (!archive.timeBounds(*type, range, firstMs, lastMs, error)) return false;
    const bool any = firstMs && lastMs;
    if (any) {
        chart.firstMs = *firstMs;
        chart.lastMs = *lastMs;
    }
    if (!any) return true;

    chart.columns.assign(static_cast<std::size_t>(columns), ColumnExtremes{});
    const std::int64_t first = chart.firstMs;
    const std::int64_t span = chart.lastMs - first + 1;
    bool anyValue = false;
    double lo = 0.0, hi = 0.0;
    // n records whose least and greatest values are least and greatest, at time t.
    const auto fold = [&](std::int64_t t, double least, double greatest, std::int64_t n) {
        // A century in milliseconds times a hundred thousand columns still
        // fits 64 bits.
        const auto c = static_cast<std::size_t>(std::max<std::int64_t>(0, t - first) * columns / span);
        ColumnExtremes& column = chart.columns[std::min(c, chart.columns.size() - 1)];
        if (column.records == 0) {
            column.min = least;
            column.max = greatest;
        } else {
            column.min = std::min(column.min, least);
            column.max = std::max(column.max, greatest);
        }
        column.records += n;
        lo = anyValue ? std::min(lo, least) : least;
        hi = anyValue ? std::max(hi, greatest) : greatest;
        anyValue = true;
        chart.records += n;
    };
    const auto records = [&](std::int64_t from, std::int64_t to) {
        return archive.forEachValue(TimeRange{from, to}, slot, [&](std::int64_t t, double v) {
            if (std::isfinite(v)) fold(t, v, v, 1);
        }, error);
    };
    // Columns of a minute or more: the whole minutes of the range from the
    // file's minute rows (each in the column where it starts, so at most a
    // minute off), the two minutes at its ends from their records.
    const std::int64_t firstMinute = minuteOf(first), lastMinute = minuteOf(chart.lastMs);
    bool ok;
    if (span / columns < kMinuteMs || lastMinute - firstMinute < 2) {
        ok = records(first, chart.lastMs);
    } else {
        ok = records(first, (firstMinute + 1) * kMinuteMs - 1) && records(lastMinute * kMinuteMs, chart.lastMs);
        const auto at = static_cast<std::size_t>(slot - slotRange(*type).first);
        ok = ok && archive.forEachMinuteRow(*type, firstMinute + 1, lastMinute - 1, [&](const MinuteRow& row) {
            const auto least = packedValue(row.least.data(), static_cast<int>(row.least.size()), at);
            const auto greatest = packedValue(row.greatest.data(), static_cast<int>(row.greatest.size()), at);
            // A minute without a finite value of the slot draws nothing, as such a record does not.
            if (least && greatest && !std::isnan(*least)) fold(row.minute * kMinuteMs, *least, *greatest, row.records);
        }, error);
    }
    chart.valueMin = lo;
    chart.valueMax = hi;
    return ok;
}

}  // namespace orvek::archive
