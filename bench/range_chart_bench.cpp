// The whole-range chart of one parameter, side by side: a bare SELECT of
// its records (time and bytes of every record of the type, in time order)
// and of the type's minute rows; chartRange as shipped (the minute rows for
// columns of a minute or more, the records of the two end minutes); the
// records reduced to the columns by SQLite instead (GROUP BY the column, the
// value read by a function of the program); and the chart drawn from the
// reduction (Qt Charts, laid out and painted offscreen).
// usage: orvek-range-chart-bench ARCHIVE [RUNS] [COLUMNS]
// BENCH_PNG=FILE saves the first chart drawn; BENCH_MMAP=BYTES sets SQLite's mmap_size.
#include <sqlite3.h>

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/range_chart.h"
#include "archive/sqlite_archive.h"
#include "core/catalogue.h"
#include "core/field_readers.h"
#include "core/store.h"
#include "ui/trend_chart.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const orvek::FieldSpec* benchField = nullptr;

// value(bytes, tail): the parameter's value as the decoder reads it.
void valueFunction(sqlite3_context* context, int, sqlite3_value** args) {
    orvek::FrameBuffer buffer;
    const auto put = [&](sqlite3_value* v, std::size_t at) {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_value_blob(v));
        const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
        if (p && at < buffer.bytes.size()) std::copy_n(p, std::min(n, buffer.bytes.size() - at), buffer.bytes.data() + at);
        return at + n;
    };
    put(args[1], put(args[0], 1));
    sqlite3_result_double(context, orvek::applyScale(orvek::readField(buffer, benchField->offset, benchField->encoding),
                                                     benchField->scale));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: orvek-range-chart-bench ARCHIVE [RUNS] [COLUMNS]\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace orvek;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int columns = argc > 3 ? std::atoi(argv[3]) : 700;
    std::string error;
    auto archive = archive::Archive::open(argv[1], archive::Archive::Mode::ReadOnly, error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const FrameType type = FrameType::Power;
    const SlotIndex slot = slotRange(type).first + 10;
    benchField = fieldOfSlot(slot);
    sqlite3* db = orvek::archive::sqliteHandle(*archive);
    if (const char* mmap = std::getenv("BENCH_MMAP")) sqlite3_exec(db, (std::string("PRAGMA mmap_size=") + mmap).c_str(), nullptr, nullptr, nullptr);
    sqlite3_create_function(db, "value", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, valueFunction, nullptr, nullptr);

    TelemetryStore store;
    ui::TrendChart chart(store);
    chart.resize(780, 300);
    chart.show();
    QApplication::processEvents();

    std::vector<double> bare, bareMinutes, reduced, grouped, drawn, whole;
    long long rows = 0;
    archive::RangeChart result;
    for (int r = 0; r < runs; ++r) {
        // The rows the reduction reads, touched and dropped.
        auto start = Clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT time_ms, bytes, tail FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?3 "
                               "ORDER BY time_ms, id", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, typeNumber(type));
        sqlite3_bind_int64(st, 2, INT64_MIN);
        sqlite3_bind_int64(st, 3, INT64_MAX);
        long long n = 0, touched = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            touched += sqlite3_column_int64(st, 0) + sqlite3_column_bytes(st, 1) + sqlite3_column_bytes(st, 2);
            const void* b = sqlite3_column_blob(st, 1);
            touched += b != nullptr;
            ++n;
        }
        sqlite3_finalize(st);
        bare.push_back(seconds(start));
        rows = n;
        if (touched == 42) std::puts("");

        // The minute rows of the type, touched and dropped.
        start = Clock::now();
        sqlite3_prepare_v2(db, "SELECT minute, records, least, greatest FROM value_minute WHERE type = ?1", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, typeNumber(type));
        while (sqlite3_step(st) == SQLITE_ROW)
            touched += sqlite3_column_int64(st, 0) + sqlite3_column_bytes(st, 2) + sqlite3_column_bytes(st, 3);
        sqlite3_finalize(st);
        bareMinutes.push_back(seconds(start));
        if (touched == 42) std::puts("");

        start = Clock::now();
        if (!archive::chartRange(*archive, {}, slot, columns, result, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        reduced.push_back(seconds(start));

        // The reduction in SQL: a column of pixels per group.
        start = Clock::now();
        const double span = static_cast<double>(result.lastMs - result.firstMs + 1);
        sqlite3_prepare_v2(db, "SELECT (time_ms - ?2) * ?3 / ?4 AS c, min(value(bytes, tail)), max(value(bytes, tail)), count(*) "
                               "FROM frame WHERE type = ?1 AND time_ms BETWEEN ?2 AND ?5 GROUP BY c", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, typeNumber(type));
        sqlite3_bind_int64(st, 2, result.firstMs);
        sqlite3_bind_int64(st, 3, columns);
        sqlite3_bind_int64(st, 4, static_cast<sqlite3_int64>(span));
        sqlite3_bind_int64(st, 5, result.lastMs);
        long long groupedRecords = 0;
        double checkMin = INFINITY;
        while (sqlite3_step(st) == SQLITE_ROW) {
            groupedRecords += sqlite3_column_int64(st, 3);
            checkMin = std::min(checkMin, sqlite3_column_double(st, 1));
        }
        sqlite3_finalize(st);
        grouped.push_back(seconds(start));
        if (groupedRecords != result.records || checkMin != result.valueMin)
            std::fprintf(stderr, "SQL grouping differs: %lld records, least %g\n", groupedRecords, checkMin);

        start = Clock::now();
        chart.drawRangeChart(result, QStringLiteral("parameter"));
        QApplication::processEvents();  // the axis labels are laid out in the next turn
        const QPixmap picture = chart.grab();
        drawn.push_back(seconds(start));
        whole.push_back(reduced.back() + drawn.back());
        if (picture.isNull()) return 1;
        if (const char* png = std::getenv("BENCH_PNG"); png && r == 0) picture.save(QString::fromLocal8Bit(png));
    }
    std::printf("%lld records of type %d, slot %d, %d columns (%lld charted, %d points); %d runs, median seconds:\n", rows,
                typeNumber(type), slot, columns, static_cast<long long>(result.records), chart.pointCount(), runs);
    std::printf("  bare SELECT of the rows:              %.3f\n", median(bare));
    std::printf("  bare SELECT of the type's minute rows: %.3f\n", median(bareMinutes));
    std::printf("  chartRange as shipped (minute rows):  %.3f\n", median(reduced));
    std::printf("  records reduced in SQL (GROUP BY):    %.3f\n", median(grouped));
    std::printf("  chart drawn from the reduction:       %.3f\n", median(drawn));
    std::printf("  chosen to drawn (reduction + chart):  %.3f\n", median(whole));
    return 0;
}
