// A parameter over the whole of an archive range as a chart draws it: the
// range's time cut into as many columns as the chart has pixels, and the
// least and greatest value of each column. However many records the range
// holds, the chart draws two points a column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"

namespace orvek::archive {

struct ColumnExtremes {
    std::int64_t records = 0;  // none: nothing to draw in the column
    double min = 0.0;
    double max = 0.0;
};

struct RangeChart {
    SlotIndex slot = 0;
    std::int64_t firstMs = 0;   // time of the first record charted
    std::int64_t lastMs = 0;    // time of the last one
    std::int64_t records = 0;   // records charted, all columns together
    std::vector<ColumnExtremes> columns;  // column i holds the times from
                                          // columnStartMs(i) to columnStartMs(i + 1) - 1
    double valueMin = 0.0;      // over every column with records
    double valueMax = 0.0;
    std::int64_t columnStartMs(std::size_t i) const;
};

// Every record of the slot's type in the range that has a time, reduced to
// `columns` columns over the time from the first to the last of them. False
// with error set when the archive could not be read.
bool chartRange(Archive& archive, const TimeRange& range, SlotIndex slot, int columns, RangeChart& chart,
                std::string& error);

}  // namespace orvek::archive
