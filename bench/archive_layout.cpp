// The archive's layout for the values (the frame's bytes, read through the
// decoder's layouts) against a table with a column per slot: the size of
// the Power records both ways and the time to read one parameter of every
// Power record in time order, as a whole-range chart would.
// usage: orvek-archive-layout ARCHIVE COLUMN_TABLE_FILE (the second is replaced)
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "core/catalogue.h"
#include "core/decoder.h"

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvek-archive-layout ARCHIVE COLUMN_TABLE_FILE\n", stderr);
        return 2;
    }
    using namespace orvek;
    std::string error;
    auto archive = archive::Archive::open(argv[1], archive::Archive::Mode::ReadOnly, error);
    if (!archive) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const FrameType type = FrameType::Power;
    const SlotRange range = slotRange(type);

    // One parameter from the bytes.
    double sum = 0;
    long records = 0;
    auto start = std::chrono::steady_clock::now();
    archive->forEachValue({}, range.first + 10, [&](std::int64_t, double value) {
        sum += value;
        ++records;
    }, error);
    const double fromBytes = seconds(start);

    // The same records as a table with a column per slot.
    FrameBuffer buffer;
    std::filesystem::remove(argv[2]);
    sqlite3* db = nullptr;
    sqlite3_open(argv[2], &db);
    std::string create = "CREATE TABLE power(frame INTEGER PRIMARY KEY, time_ms INTEGER";
    std::string insert = "INSERT INTO power VALUES(?, ?";
    for (SlotIndex s = range.first; s <= range.last; ++s) {
        create += ", s" + std::to_string(s) + " REAL";
        insert += ", ?";
    }
    create += ");";
    insert += ")";
    sqlite3_exec(db, (create + "BEGIN").c_str(), nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, insert.c_str(), -1, &ins, nullptr);
    SlotValues values(range);
    archive->forEachFrame({}, type, [&](const archive::ArchivedFrame& f) {
        f.loadInto(buffer);
        decodeValues(buffer, type, values);
        sqlite3_reset(ins);
        sqlite3_bind_int64(ins, 1, f.id);
        sqlite3_bind_int64(ins, 2, f.timeMs.value_or(0));
        for (SlotIndex s = range.first; s <= range.last; ++s)
            sqlite3_bind_double(ins, 3 + s - range.first, values[static_cast<std::size_t>(s)]);
        sqlite3_step(ins);
        return true;
    }, error);
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT; CREATE INDEX power_time ON power(time_ms);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    sqlite3_open(argv[2], &db);

    double columnSum = 0;
    start = std::chrono::steady_clock::now();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, ("SELECT s" + std::to_string(range.first + 10) + " FROM power ORDER BY time_ms, frame").c_str(), -1,
                       &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW) columnSum += sqlite3_column_double(q, 0);
    sqlite3_finalize(q);
    const double fromColumn = seconds(start);
    sqlite3_close(db);

    std::printf("%ld Power records, slot %d\n", records, range.first + 10);
    std::printf("  from the frame bytes:  %.3f s (sum %.6g)\n", fromBytes, sum);
    std::printf("  from a slot column:    %.3f s (sum %.6g)\n", fromColumn, columnSum);
    std::printf("  column table file: %ju bytes for these records alone\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(argv[2])));
    return 0;
}
