#include "archive/range_chart.h"

#include <sqlite3.h>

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
    // The first and last time along the type's time index: two probes.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(archive.db(),
                           "SELECT min(time_ms), max(time_ms) FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3",
                           -1, &st, nullptr) != SQLITE_OK) {
        error = archive.path() + " could not be read: " + sqlite3_errmsg(archive.db());
        return false;
    }
    sqlite3_bind_int(st, 1, typeNumber(*type));
    sqlite3_bind_int64(st, 2, range.fromMs.value_or(INT64_MIN));
    sqlite3_bind_int64(st, 3, range.toMs.value_or(INT64_MAX));
    const int rc = sqlite3_step(st);
    const bool any = rc == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL;
    if (any) {
        chart.firstMs = sqlite3_column_int64(st, 0);
        chart.lastMs = sqlite3_column_int64(st, 1);
    }
    if (rc != SQLITE_ROW) error = archive.path() + " could not be read: " + sqlite3_errmsg(archive.db());
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) return false;
    if (!any) return true;

    chart.columns.assign(static_cast<std::size_t>(columns), ColumnExtremes{});
    const std::int64_t first = chart.firstMs;
    const std::int64_t span = chart.lastMs - first + 1;
    const TimeRange charted{first, chart.lastMs};
    bool anyValue = false;
    double lo = 0.0, hi = 0.0;
    const bool ok = archive.forEachValue(charted, slot, [&](std::int64_t t, double v) {
        if (!std::isfinite(v)) return;
        // A century in milliseconds times a hundred thousand columns still
        // fits 64 bits.
        const auto c = static_cast<std::size_t>((t - first) * columns / span);
        ColumnExtremes& column = chart.columns[std::min(c, chart.columns.size() - 1)];
        if (column.records++ == 0) {
            column.min = column.max = v;
        } else {
            column.min = std::min(column.min, v);
            column.max = std::max(column.max, v);
        }
        lo = anyValue ? std::min(lo, v) : v;
        hi = anyValue ? std::max(hi, v) : v;
        anyValue = true;
        ++chart.records;
    }, error);
    chart.valueMin = lo;
    chart.valueMax = hi;
    return ok;
}

}  // namespace orvek::archive
