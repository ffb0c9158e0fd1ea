// The archive through orvek-decode run as a separate program on real files:
// ranges read back against decoding the same frames from a file, the same
// transmission from several files, and the faults: a kill during an import,
// two importers at once, read-only, damaged and foreign files, an archive of
// the first schema version.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/range_chart.h"
#include "core/decoder.h"
#include "core/limits.h"
#include "core/value_text.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::Frame;
using test::ProcessResult;

ProcessResult decode(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVEK_DECODE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runProcess(argv);
}

using test::everyInterval;
using test::frameNumber;
using test::kissOf;
using test::Received;
using test::textDumpOf;
using test::utcMs;
using test::utcText;

std::int64_t queryInt(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

bool execSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

class Archive : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& contents) {
        const std::string path = dir.file(name);
        test::writeFile(path, contents);
        return path;
    }
    test::TempDir dir;
};

// Every range read from the archive gives the bytes that decoding the same
// frames, in time order, from one KISS file gives: the frame log, the summary
// lines, the five CSV files and the report. The files were read in an order
// other than their times'; one is a text dump; one holds frames without a
// time, one of them twice.
TEST_F(Archive, RangesGiveWhatDecodingTheSameFramesFromAFileGives) {
    const auto day1 = everyInterval(0, 40, utcMs(2026, 12, 1, 10, 0, 0, 250), 15000);
    const auto day2 = everyInterval(100, 20, utcMs(2026, 12, 2, 8), 20000, true);
    const auto day3 = everyInterval(200, 12, utcMs(2026, 12, 3, 23, 59, 0, 999), 10000);
    std::vector<Received> timeless;
    for (unsigned n = 300; n < 306; ++n) timeless.push_back({std::nullopt, false, frameNumber(n)});
    timeless.push_back({std::nullopt, false, frameNumber(302)});

    const std::string archive = dir.file("archive.sqlite");
    const ProcessResult first = decode({"--archive", archive, write("timeless.kss", kissOf(timeless))});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find(archive + ": 7 frames new, 0 frames already there"), std::string::npos) << first.err;
    // Named against their time order: read in name order, archived in time order.
    const ProcessResult timed = decode({"--archive", archive, write("a.kss", kissOf(day3)), write("b.txt", textDumpOf(day2)),
                                        write("c.kss", kissOf(day1))});
    ASSERT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_NE(timed.err.find(archive + ": 72 frames new, 0 frames already there"), std::string::npos) << timed.err;

    std::vector<Received> all = day1;
    all.insert(all.end(), day2.begin(), day2.end());
    all.insert(all.end(), day3.begin(), day3.end());

    struct Case {
        std::optional<std::string> from, to;
        std::int64_t fromMs, toMs;
    };
    const std::int64_t lowest = INT64_MIN, highest = INT64_MAX;
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, lowest, highest},
        {"2026-12-01", std::nullopt, utcMs(2026, 12, 1), highest},
        {std::nullopt, "2026-12-01", lowest, utcMs(2026, 12, 2) - 1},
        {"2026-12-01 10:02:00", "2026-12-01 10:03:00", utcMs(2026, 12, 1, 10, 2), utcMs(2026, 12, 1, 10, 3, 0, 999)},
        {"2026-12-02", "2026-12-02", utcMs(2026, 12, 2), utcMs(2026, 12, 3) - 1},
        {"2026-12-01 10:09:45", "2026-12-02 08:00:00", utcMs(2026, 12, 1, 10, 9, 45), utcMs(2026, 12, 2, 8, 0, 0, 999)},
        {"2026-12-04", std::nullopt, utcMs(2026, 12, 4), highest},
        {std::nullopt, "2026-12-03 23:59:59", lowest, utcMs(2026, 12, 3, 23, 59, 59, 999)},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("from " + c.from.value_or("-") + " to " + c.to.value_or("-"));
        std::vector<Received> expected;
        if (!c.from && !c.to) expected = timeless;
        for (const Received& r : all)
            if (*r.ms >= c.fromMs && *r.ms <= c.toMs) expected.push_back(r);

        const std::string stem = dir.file("range" + std::to_string(k));
        std::vector<std::string> args = {"--archive", archive, "--log", "--csv", "--tlm", "--record", "2", "--out", stem};
        if (c.from) args.insert(args.end(), {"--from", *c.from});
        if (c.to) args.insert(args.end(), {"--to", *c.to});
        const ProcessResult got = decode(args);
        if (expected.empty()) {
            EXPECT_EQ(got.exitCode, 1);
            EXPECT_EQ(got.err, archive + ": no archived frame in the range\n");
            EXPECT_EQ(got.out, "");
            EXPECT_FALSE(fs::exists(stem + ".tlm"));
            continue;
        }
        const std::string file = write("expected" + std::to_string(k) + ".kss", kissOf(expected));
        const ProcessResult want = decode({"--log", "--csv", "--tlm", "--record", "2", file});
        if (want.exitCode == 2) {
            // Fewer than two records of every type: refused alike, nothing written.
            EXPECT_EQ(got.exitCode, 2);
            EXPECT_EQ(got.err, want.err);
            EXPECT_EQ(got.out, "");
            EXPECT_FALSE(fs::exists(stem + ".tlm"));
            continue;
        }
        ASSERT_EQ(want.exitCode, 0) << want.err;
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.out, want.out);
        EXPECT_TRUE(fs::exists(stem + ".tlm"));
        EXPECT_EQ(test::differingExports(stem, file.substr(0, file.size() - 4)), std::vector<std::string>{});
    }
}

// The CSV files of a range hold every record of it, far past the 1000 that
// a file read keeps per type: the same as 1000 records at a time decoded
// from files holding those frames.
TEST_F(Archive, RangeCsvHoldsEveryRecord) {
    const auto frames = everyInterval(0, 6000, utcMs(2026, 12, 5), 1000);  // 1200 of each type
    std::vector<Received> dayPart(frames.begin(), frames.begin() + 5500);
    const std::string archive = dir.file("archive.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("day.kss", kissOf(frames))}).exitCode, 0);
    // Two halves decoded from files, each under the history's capacity.
    const std::string a = write("a.kss", kissOf({dayPart.begin(), dayPart.begin() + 2750}));
    const std::string b = write("b.kss", kissOf({dayPart.begin() + 2750, dayPart.end()}));
    ASSERT_EQ(decode({"--csv", a}).exitCode, 0);
    ASSERT_EQ(decode({"--csv", b}).exitCode, 0);
    const ProcessResult r = decode({"--archive", archive, "--to", utcText(*dayPart.back().ms), "--csv", "--out", dir.file("all")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("type 1: 1100\n"), std::string::npos) << r.out;
    for (int t = 1; t <= 5; ++t) {
        const std::string suffix = "_type" + std::to_string(t) + ".csv";
        const std::string first = test::readFile(dir.file("a" + suffix));
        std::string second = test::readFile(dir.file("b" + suffix));
        second.erase(0, second.find("\r\n") + 2);  // its header
        EXPECT_EQ(test::readFile(dir.file("all" + suffix)), first + second) << suffix;
    }
}

// Limits over a range check every record of it, in time order, past the
// 1000 of each type a file read holds; over the first 1000 they say what a
// read of the same frames from a file says, on stderr and in the limits CSV.
TEST_F(Archive, LimitsCheckEveryRecordOfTheRange) {
    const auto frames = everyInterval(0, 6000, utcMs(2026, 12, 5), 1000);  // 1200 of each type
    const std::string archive = dir.file("archive.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("day.kss", kissOf(frames))}).exitCode, 0);

    // A General parameter whose values change state all along: yellow-high
    // at their median, red-high near their top.
    const SlotIndex slot = 65;
    ASSERT_EQ(typeOfSlot(slot), FrameType::General);
    std::vector<const Frame*> general;
    for (const Received& r : frames)
        if (r.frame.at(18) == typeByteOf(FrameType::General)) general.push_back(&r.frame);
    ASSERT_EQ(general.size(), 1200u);
    auto store = std::make_unique<TelemetryStore>();
    FrameDecoder decoder(*store);
    std::vector<TelemetryRecord> records(general.size());
    std::vector<double> sorted;
    for (std::size_t i = 0; i < general.size(); ++i) {
        loadFrame(decoder, *general[i]);
        records[i].values = SlotValues(slotRange(FrameType::General));
        decodeValues(decoder.buffer(), FrameType::General, records[i].values);
        records[i].timestamp.assign(utcText(*frames[i * kTypeCount].ms));
        sorted.push_back(records[i].values[slot]);
    }
    std::sort(sorted.begin(), sorted.end());
    const double yellowHigh = sorted[600], redHigh = sorted[1190];
    ASSERT_LT(yellowHigh, redHigh);
    const std::string limitsFile =
        write("limits.txt", parameterAddress(slot) + " - - " + valueText(yellowHigh) + " " + valueText(redHigh) + "\n");
    const LimitsLoad load = loadLimitsFile(limitsFile);
    ASSERT_TRUE(load.errors.empty());

    // What the checker makes of all 1200 records, numbered within the range.
    LimitChecker checker(load.limits);
    for (std::size_t i = 0; i < records.size(); ++i) checker.check({FrameType::General, static_cast<int>(i) + 1}, records[i]);
    std::string expected;
    bool pastAFileRead = false;
    for (const LimitTransition& t : checker.transitions()) {
        expected += t.time.str() + " type 1 record " + std::to_string(t.place.n) + ": " + transitionText(t) + "\n";
        pastAFileRead = pastAFileRead || t.place.n > kHistoryCapacity;
    }
    ASSERT_TRUE(pastAFileRead);
    const ProcessResult whole = decode({"--archive", archive, "--limits", limitsFile, "--csv", "--out", dir.file("whole")});
    EXPECT_EQ(whole.exitCode, 3) << whole.err;
    EXPECT_NE(whole.err.find(expected), std::string::npos) << whole.err;
    EXPECT_NE(whole.err.find("limits: 1 parameters out of limits (1 red, 0 yellow) in " +
                             std::to_string(checker.recordsOutOfLimits()) + " records\n"),
              std::string::npos)
        << whole.err;
    const std::string csv = test::readFile(dir.file("whole_limits.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<std::ptrdiff_t>(checker.transitions().size() + 1));

    // The first 5000 frames, 1000 of each type: the range and the file agree.
    const std::string part = write("part.kss", kissOf({frames.begin(), frames.begin() + 5000}));
    const ProcessResult fromFile = decode({"--limits", limitsFile, "--csv", part});
    const ProcessResult fromRange = decode({"--archive", archive, "--to", utcText(*frames[4999].ms), "--limits", limitsFile,
                                            "--csv", "--out", dir.file("range")});
    EXPECT_EQ(fromRange.exitCode, fromFile.exitCode) << fromFile.err << fromRange.err;
    const auto limitLines = [](const std::string& err) {
        std::string out;
        for (std::size_t at = 0, end; at < err.size(); at = end + 1) {
            end = err.find('\n', at);
            if (end == std::string::npos) end = err.size();
            const std::string line = err.substr(at, end - at);
            if (line.find(" record ") != std::string::npos || line.rfind("limits: ", 0) == 0) out += line + "\n";
        }
        return out;
    };
    EXPECT_FALSE(limitLines(fromFile.err).empty());
    EXPECT_EQ(limitLines(fromRange.err), limitLines(fromFile.err));
    EXPECT_EQ(test::readFile(dir.file("range_limits.csv")), test::readFile(dir.file("part_limits.csv")));
}

// One transmission heard by several: the same bytes within 60 s of an
// archived frame are that frame, kept once with each further source recorded;
// the same file twice adds nothing, not even a source.
TEST_F(Archive, SameTransmissionIsKeptOnceWithEverySource) {
    const auto frames = everyInterval(0, 10, utcMs(2026, 12, 1, 12), 30000);
    const std::string archive = dir.file("archive.sqlite");
    const std::string original = write("station-a.kss", kissOf(frames));
    ASSERT_EQ(decode({"--archive", archive, original}).exitCode, 0);

    const ProcessResult again = decode({"--archive", archive, original});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.err.find(": 0 frames new, 10 frames already there"), std::string::npos) << again.err;
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM further_source"), 0);

    // Frame 0 heard again by other stations, shifted by these many ms.
    const struct {
        std::int64_t shiftMs;
        bool same;
    } cases[] = {{0, true}, {59999, true}, {-60000, true}, {60000, true}, {60001, false}, {-60001, false}, {3600000, false}};
    int n = 0;
    std::int64_t frameCount = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shiftMs);
        const std::string other = write("station-" + std::to_string(n++) + ".kss",
                                        kissOf({{*frames[0].ms + c.shiftMs, false, frames[0].frame}}));
        const ProcessResult r = decode({"--archive", archive, other});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.same ? ": 0 frames new, 1 frame already there" : ": 1 frame new, 0 frames already there"),
                  std::string::npos)
            << r.err;
        if (!c.same) ++frameCount;
        EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM frame"), frameCount);
        EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM further_source f JOIN source s ON s.id = f.source "
                                    "WHERE s.name = '" + other + "'"),
                  c.same ? 1 : 0);
    }
    // A whole copy under another name: every frame gets the copy as its second source.
    const std::string copy = write("station-b.kss", kissOf(frames));
    const ProcessResult r = decode({"--archive", archive, copy});
    EXPECT_NE(r.err.find(": 0 frames new, 10 frames already there"), std::string::npos) << r.err;
    EXPECT_EQ(queryInt(archive, "SELECT count(DISTINCT frame) FROM further_source f JOIN source s ON s.id = f.source "
                                "WHERE s.name = '" + copy + "'"),
              10);
}

// SatNOGS files read together are decoded together, oldest first across
// them: each frame is archived with the file it came from.
TEST_F(Archive, SatnogsFramesKeepTheFileTheyCameFrom) {
    const auto line = [](unsigned n, const std::string& time) { return time + "|" + test::hexText(frameNumber(n).bytes()) + "\n"; };
    const std::string x = write("x.csv", line(1, "2026-12-01 10:00:00") + line(2, "2026-12-01 10:05:00"));
    // Frame 2 heard by y's station too, 20 s later: dropped as a repeat while
    // reading, recorded as its second source.
    const std::string y = write("y.csv", line(3, "2026-12-01 10:02:00") + line(2, "2026-12-01 10:05:20"));
    const std::string archive = dir.file("archive.sqlite");
    const ProcessResult r = decode({"--archive", archive, x, y});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(": 3 frames new, 0 frames already there"), std::string::npos) << r.err;
    const std::string sourceOf = "SELECT s.name = '%' FROM frame f JOIN source s ON s.id = f.source WHERE f.id = ";
    const auto from = [&](const std::string& path, int id) {
        std::string sql = sourceOf;
        sql.replace(sql.find('%'), 1, path);
        return queryInt(archive, sql + std::to_string(id));
    };
    // Archived in time order: frame 1 of x, frame 3 of y, frame 2 of x.
    EXPECT_EQ(from(x, 1), 1);
    EXPECT_EQ(from(y, 2), 1);
    EXPECT_EQ(from(x, 3), 1);
    EXPECT_EQ(queryInt(archive, "SELECT f.frame * 10 + (s.name = '" + y + "') FROM further_source f JOIN source s ON s.id = f.source"), 31);
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM further_source"), 1);
}

// One parameter over a range, as a chart reads it: every record of the
// slot's type in the range, in time order, with the decoder's value.
TEST_F(Archive, ParameterOverARange) {
    auto frames = everyInterval(0, 50, utcMs(2026, 12, 1, 12), 10000);
    std::reverse(frames.begin(), frames.end());  // read newest first, kept in time order
    const std::string archive = dir.file("archive.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("pass.kss", kissOf(frames))}).exitCode, 0);
    std::string error;
    auto opened = archive::Archive::open(archive, archive::Archive::Mode::ReadOnly, error);
    ASSERT_TRUE(opened) << error;
    const SlotIndex slot = slotRange(FrameType::Power).first + 10;
    const archive::TimeRange range{utcMs(2026, 12, 1, 12, 1), utcMs(2026, 12, 1, 12, 6)};
    std::vector<std::pair<std::int64_t, double>> want;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (*it->ms < *range.fromMs || *it->ms > *range.toMs || it->frame.at(18) != typeByteOf(FrameType::Power)) continue;
        const auto store = std::make_unique<TelemetryStore>();
        FrameDecoder decoder(*store);
        test::loadFrame(decoder, it->frame);
        SlotValues values(slotRange(FrameType::Power));
        decodeValues(decoder.buffer(), FrameType::Power, values);
        want.emplace_back(*it->ms, values[static_cast<std::size_t>(slot)]);
    }
    ASSERT_EQ(want.size(), 7u);  // the last at the upper bound itself
    std::vector<std::pair<std::int64_t, double>> got;
    ASSERT_TRUE(opened->forEachValue(range, slot, [&](std::int64_t t, double v) { got.emplace_back(t, v); }, error)) << error;
    EXPECT_EQ(got, want);
}

// The whole-range chart of a parameter: the least and greatest value of
// each column, from the records themselves or, for columns of a minute or
// more, from the file's minute rows (merged over several imports, none
// doubled by importing a file again). With column edges on whole minutes
// both ways give exactly the columns of the records themselves.
TEST_F(Archive, WholeRangeChartEqualsItsRecordsColumnByColumn) {
    const FrameType type = FrameType::Power;
    const SlotIndex slot = slotRange(type).first + 10;
    const std::int64_t t0 = utcMs(2026, 12, 1, 6);
    const std::int64_t span = 100 * 60000;  // 100 minutes: the first record at t0, the last at t0 + span - 1
    std::vector<Received> a, b;
    unsigned seed = 0;
    const auto power = [&](std::int64_t t) { return Received{t, false, Frame(typeByteOf(type)).fillFields(7000 + seed++)}; };
    a.push_back(power(t0));
    for (std::int64_t t = t0 + 1500; t < t0 + span - 1; t += 6100) (t < t0 + span / 2 + 90000 ? a : b).push_back(power(t));
    b.push_back(power(t0 + span - 1));
    const std::string archive = dir.file("chart.sqlite");
    // Two files whose minutes overlap in the middle, the first again.
    for (const auto& [name, frames] : {std::pair{"a.kss", a}, std::pair{"b.kss", b}, std::pair{"a.kss", a}})
        ASSERT_EQ(decode({"--archive", archive, write(name, kissOf(frames))}).exitCode, 0);
    std::string error;
    auto opened = archive::Archive::open(archive, archive::Archive::Mode::ReadOnly, error);
    ASSERT_TRUE(opened) << error;
    const std::size_t records = a.size() + b.size();
    for (const int columns : {50, 100, 7, 200, 1000}) {  // 2 and 1 minutes a column, 14 min 17 s, then under a minute
        SCOPED_TRACE(columns);
        archive::RangeChart chart;
        ASSERT_TRUE(archive::chartRange(*opened, {}, slot, columns, chart, error)) << error;
        EXPECT_EQ(chart.firstMs, t0);
        EXPECT_EQ(chart.lastMs, t0 + span - 1);
        EXPECT_EQ(chart.records, static_cast<std::int64_t>(records));
        std::vector<archive::ColumnExtremes> want(static_cast<std::size_t>(columns));
        ASSERT_TRUE(opened->forEachValue({}, slot, [&](std::int64_t t, double v) {
            archive::ColumnExtremes& c = want[static_cast<std::size_t>((t - t0) * columns / span)];
            c.min = c.records ? std::min(c.min, v) : v;
            c.max = c.records ? std::max(c.max, v) : v;
            ++c.records;
        }, error)) << error;
        ASSERT_EQ(chart.columns.size(), want.size());
        // 7 columns do not end on whole minutes: a minute row stands in the
        // column where it starts, so only the totals are the same.
        for (std::size_t i = 0; columns != 7 && i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(chart.columns[i].records, want[i].records);
            if (want[i].records == 0) continue;
            EXPECT_EQ(chart.columns[i].min, want[i].min);
            EXPECT_EQ(chart.columns[i].max, want[i].max);
        }
        double lo = 1e300, hi = -1e300;
        for (const auto& c : want)
            if (c.records) lo = std::min(lo, c.min), hi = std::max(hi, c.max);
        EXPECT_EQ(chart.valueMin, lo);
        EXPECT_EQ(chart.valueMax, hi);
    }
    EXPECT_EQ(queryInt(archive, "SELECT sum(records) FROM value_minute WHERE type = " + std::to_string(typeNumber(type))),
              static_cast<std::int64_t>(records));
    // Columns of a minute or more read the minute rows, not the records:
    // a row changed behind the archive's back shows in them alone.
    ASSERT_TRUE(execSql(archive, "UPDATE value_minute SET records = records + 1000 WHERE minute = " +
                                     std::to_string(t0 / 60000 + 50)));
    for (const auto& [columns, extra] : {std::pair{50, 1000}, std::pair{1000, 0}}) {
        archive::RangeChart chart;
        ASSERT_TRUE(archive::chartRange(*opened, {}, slot, columns, chart, error)) << error;
        EXPECT_EQ(chart.records, static_cast<std::int64_t>(records) + extra) << columns;
    }
}

// The last pass runs back from the newest frame to the last gap longer than
// the one given; a gap of exactly that length is still inside the pass.
TEST_F(Archive, LastPassEndsAtTheLastLongGap) {
    const std::int64_t gap = 15 * 60 * 1000;
    const std::int64_t start = utcMs(2026, 12, 1, 10);
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;  // ms after start
        std::optional<std::int64_t> fromMs, toMs;
    };
    const std::vector<Case> cases = {
        {"one pass", {0, 1000, 2000}, 0, 2000},
        {"a gap just longer", {0, 1000, 1000 + gap + 1, 2000 + gap + 1}, 1000 + gap + 1, 2000 + gap + 1},
        {"a gap of exactly the length", {0, 1000, 1000 + gap, 2000 + gap}, 0, 2000 + gap},
        {"a lone newest frame", {0, 5000, 5001 + gap}, 5001 + gap, 5001 + gap},
        {"steps of the gap's length", {0, gap, 2 * gap, 3 * gap, 3 * gap + 5}, 0, 3 * gap + 5},
        {"a longer gap behind steps", {0, gap + 1, 2 * gap + 1, 3 * gap, 4 * gap}, gap + 1, 4 * gap},
        {"only timeless frames", {}, std::nullopt, std::nullopt},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::vector<Received> frames;
        // Read newest first: the pass comes from the times, not the order.
        for (auto it = c.times.rbegin(); it != c.times.rend(); ++it)
            frames.push_back({start + *it, false, frameNumber(static_cast<unsigned>(frames.size()))});
        frames.push_back({std::nullopt, false, frameNumber(99)});
        const std::string archive = dir.file("pass" + std::to_string(k) + ".sqlite");
        ASSERT_EQ(decode({"--archive", archive, write("pass" + std::to_string(k) + ".kss", kissOf(frames))}).exitCode, 0);
        std::string error;
        auto opened = archive::Archive::open(archive, archive::Archive::Mode::ReadOnly, error);
        ASSERT_TRUE(opened) << error;
        const std::optional<archive::TimeRange> pass = opened->lastPass(gap, error);
        EXPECT_EQ(error, "");
        ASSERT_EQ(pass.has_value(), c.fromMs.has_value());
        if (!pass) continue;
        EXPECT_EQ(pass->fromMs, start + *c.fromMs);
        EXPECT_EQ(pass->toMs, start + *c.toMs);
    }
}

// Counts of a range, which add whole days from the day counts to the parts
// of days at the ends, equal counting the range's frames one by one: bounds
// on, just before and just after midnight, ranges within a day, open ends,
// and the frames without a time.
TEST_F(Archive, RangeCountsEqualTheFramesOfTheRange) {
    const std::int64_t day = 86400000;
    const std::int64_t d1 = utcMs(2026, 12, 1);
    std::vector<Received> frames;
    unsigned n = 0;
    for (const std::int64_t t : {d1 - 1, d1, d1 + 1, d1 + 3600000, d1 + day - 1, d1 + day, d1 + day + 7200000,
                                 d1 + 2 * day - 1, d1 + 2 * day + 5, d1 + 3 * day + 100, d1 + 9 * day})
        for (int k = 0; k < 3; ++k) frames.push_back({t + k * 61000, false, frameNumber(n++)});
    frames.push_back({std::nullopt, false, frameNumber(n++)});
    const std::string archive = dir.file("counts.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("counts.kss", kissOf(frames))}).exitCode, 0);
    std::string error;
    auto opened = archive::Archive::open(archive, archive::Archive::Mode::ReadOnly, error);
    ASSERT_TRUE(opened) << error;
    using R = archive::TimeRange;
    const std::vector<R> ranges = {
        R{},
        R{d1, d1 + day - 1},
        R{d1 + 1, d1 + day},
        R{d1 - 1, d1 + 2 * day - 1},
        R{d1 + 5, d1 + 3 * day + 99},
        R{d1 + 2 * day, d1 + 2 * day},
        R{d1 + 3600000, d1 + 3600000 + 122000},
        R{std::nullopt, d1 + day - 1},
        R{d1 + day, std::nullopt},
        R{std::nullopt, d1 - 2},
        R{d1 - 5 * day, d1 + 20 * day},
    };
    for (const R& range : ranges) {
        SCOPED_TRACE(std::to_string(range.fromMs.value_or(-1)) + " to " + std::to_string(range.toMs.value_or(-1)));
        std::array<std::int64_t, kTypeCount + 1> counted{}, expected{};
        ASSERT_TRUE(opened->countFrames(range, counted, error)) << error;
        ASSERT_TRUE(opened->forEachFrame(range, std::nullopt, [&](const archive::ArchivedFrame& f) {
            ++expected[static_cast<std::size_t>(f.type)];
            return true;
        }, error)) << error;
        EXPECT_EQ(counted, expected);
    }
}

// Runs orvek-decode without waiting, as user when given.
test::StartedProcess startDecode(const std::vector<std::string>& args, std::optional<uid_t> user = {},
                                 const std::string& binary = ORVEK_DECODE_BINARY) {
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    test::RunOptions options;
    options.keepEnvironment = true;
    options.env.clear();
    options.user = user;
    return test::StartedProcess(all, options);
}

// Rows of the frame table of a that equal the row of the same id in b.
std::int64_t sameRows(const std::string& a, const std::string& b) {
    sqlite3* db = nullptr;
    std::int64_t same = -1;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(a.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, ("ATTACH 'file:" + b + "?mode=ro' AS other").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT count(*) FROM main.frame f JOIN other.frame g ON f.id = g.id AND f.bytes = g.bytes "
                               "AND f.time_ms = g.time_ms AND f.type = g.type", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        same = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return same;
}

// The day's file of orvek-make-pass: 100,000 frames.
std::string makeDay(const test::TempDir& dir, const std::string& name, const std::string& start) {
    const std::string path = dir.file(name);
    const ProcessResult r = test::runProcess({ORVEK_MAKE_PASS, "--frames", "20000", "--duration", "86400", "--start",
                                              start, "--kiss", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

// Killed with SIGKILL at any moment of an import, the archive opens and
// holds a whole prefix of the file's frames: the pieces written before the
// kill, nothing of the one being written.
TEST_F(Archive, KillDuringImportLeavesAWholePrefix) {
    const std::string day = makeDay(dir, "day.kss", "2026-12-01 00:00:00");
    const std::string whole = dir.file("whole.sqlite");
    ASSERT_EQ(decode({"--archive", whole, day}).exitCode, 0);
    const std::int64_t total = queryInt(whole, "SELECT count(*) FROM frame");
    ASSERT_EQ(total, 100000);

    int partial = 0;
    for (int delayMs = 100; delayMs <= 3000 && partial < 4; delayMs += 100) {
        SCOPED_TRACE(delayMs);
        const std::string killed = dir.file("killed" + std::to_string(delayMs) + ".sqlite");
        test::StartedProcess import = startDecode({"--archive", killed, day});
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        import.kill(SIGKILL);
        if (import.wait()->exitCode >= 0) break;  // done before the kill: later delays show nothing new
        if (!fs::exists(killed)) continue;
        std::string error;
        auto opened = archive::Archive::open(killed, archive::Archive::Mode::ReadWrite, error);
        ASSERT_TRUE(opened) << error;
        opened.reset();
        const std::int64_t kept = queryInt(killed, "SELECT count(*) FROM frame");
        ASSERT_GE(kept, 0);
        EXPECT_EQ(kept % static_cast<std::int64_t>(archive::ArchiveWriter::kPieceFrames), 0) << kept;
        EXPECT_EQ(queryInt(killed, "SELECT max(id) FROM frame"), kept == 0 ? 0 : kept);
        if (kept > 0 && kept < total) ++partial;
        // The frames kept are the file's first ones, each whole.
        EXPECT_EQ(sameRows(killed, whole), kept);
        // Imported again, the rest comes in and nothing is doubled.
        if (partial == 1 && kept > 0 && kept < total) {
            EXPECT_EQ(decode({"--archive", killed, day}).exitCode, 0);
            EXPECT_EQ(queryInt(killed, "SELECT count(*) FROM frame"), total);
        }
    }
    EXPECT_GE(partial, 1) << "no kill landed inside an import";
}

// A disk that fills during an import (a file size limit here): the failure
// is told once, the exit status is 1, and the archive holds what it held
// plus whole pieces, nothing of the one that failed.
TEST_F(Archive, FullDiskDuringImportKeepsWholePieces) {
    const std::string archive = dir.file("archive.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("small.kss", kissOf(everyInterval(0, 100, utcMs(2026, 11, 1), 1000)))}).exitCode, 0);
    const std::string day = makeDay(dir, "day.kss", "2026-12-01 00:00:00");
    const long long limit = static_cast<long long>(fs::file_size(archive)) + (4 << 20);
    test::RunOptions limited;
    limited.fileSizeLimit = static_cast<rlim_t>(limit);
    const ProcessResult r = test::runProcess({ORVEK_DECODE_BINARY, "--archive", archive, day}, limited);
    EXPECT_EQ(r.exitCode, 1);
    const std::string said = archive + " could not be written";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
    std::string error;
    ASSERT_TRUE(archive::Archive::open(archive, archive::Archive::Mode::ReadWrite, error)) << error;
    const std::int64_t kept = queryInt(archive, "SELECT count(*) FROM frame");
    EXPECT_GE(kept, 100);
    EXPECT_LT(kept, 100100);
    EXPECT_EQ((kept - 100) % static_cast<std::int64_t>(archive::ArchiveWriter::kPieceFrames), 0) << kept;
    // Without the limit the rest comes in.
    const ProcessResult again = decode({"--archive", archive, day});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM frame"), 100100);
}

// Two importers at once into the same new archive, as the window and
// orvek-decode may be: both wait for each other's transactions and succeed.
TEST_F(Archive, TwoImportersAtOnceBothSucceed) {
    const std::string a = makeDay(dir, "a.kss", "2026-12-01 00:00:00");
    const std::string b = makeDay(dir, "b.kss", "2026-12-02 00:00:00");
    const std::string archive = dir.file("archive.sqlite");
    test::StartedProcess first = startDecode({"--archive", archive, a});
    test::StartedProcess second = startDecode({"--archive", archive, b});
    const ProcessResult firstEnd = *first.wait();
    const ProcessResult secondEnd = *second.wait();
    EXPECT_EQ(firstEnd.exitCode, 0) << firstEnd.err;
    EXPECT_EQ(secondEnd.exitCode, 0) << secondEnd.err;
    for (const ProcessResult* end : {&firstEnd, &secondEnd}) {
        const std::string& text = end->err;
        EXPECT_NE(text.find(": 100000 frames new, 0 frames already there"), std::string::npos) << text;
        EXPECT_EQ(text.find("locked"), std::string::npos) << text;
    }
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM frame"), 200000);
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM source"), 2);
}

// Writers that open a new archive at the same moment all get it: making the
// file, setting its journal and its tables wait for each other rather than
// say "database is locked" (one turning the journal to a write-ahead log
// while another reads the blank file is the narrow moment: many rounds,
// each started together, to meet it).
TEST_F(Archive, WritersOpeningANewArchiveAtOnceAllGetIt) {
    constexpr int kRounds = 40;
    constexpr int kWriters = 6;
    for (int round = 0; round < kRounds; ++round) {
        const std::string path = dir.file("new" + std::to_string(round) + ".sqlite");
        std::atomic<int> waiting{kWriters};
        std::vector<std::string> errors(kWriters);
        std::vector<char> opened(kWriters);  // not vector<bool>: its bits share words between threads
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w)
            writers.emplace_back([&, w] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                opened[static_cast<std::size_t>(w)] =
                    archive::Archive::open(path, archive::Archive::Mode::ReadWrite, errors[static_cast<std::size_t>(w)]) != nullptr;
            });
        for (std::thread& t : writers) t.join();
        for (int w = 0; w < kWriters; ++w)
            ASSERT_TRUE(opened[static_cast<std::size_t>(w)]) << "round " << round << ": " << errors[static_cast<std::size_t>(w)];
        EXPECT_EQ(queryInt(path, "PRAGMA user_version"), archive::kSchemaVersion);
        EXPECT_EQ(queryInt(path, "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), 5);
    }
}

// An archive the user may not write is read, and an import into it says so
// once, archives nothing and leaves it as it was; the files are decoded all
// the same. The importer runs as another user: root may write anything.
TEST_F(Archive, ReadOnlyArchiveIsReadNotWritten) {
    const auto frames = everyInterval(0, 10, utcMs(2026, 12, 1, 12), 30000);
    const std::string archive = dir.file("archive.sqlite");
    ASSERT_EQ(decode({"--archive", archive, write("a.kss", kissOf(frames))}).exitCode, 0);
    const std::string more = write("b.kss", kissOf(everyInterval(50, 10, utcMs(2026, 12, 2), 30000)));
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(more, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = test::readFile(archive);
    const std::optional<uid_t> user = test::runningAsRoot() ? std::optional<uid_t>(65534) : std::nullopt;
    // The other user may not reach the build folder (a checkout under /root,
    // say): it runs a copy of the program from the test's own folder.
    std::string binary = ORVEK_DECODE_BINARY;
    if (user) {
        binary = dir.file("orvek-decode");
        fs::copy_file(ORVEK_DECODE_BINARY, binary);
        fs::permissions(binary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }

    const ProcessResult import = *startDecode({"--archive", archive, more}, user, binary).wait();
    EXPECT_EQ(import.exitCode, 1);
    const std::string& err = import.err;
    const std::string said = archive + " is read-only: nothing was archived\n";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
    EXPECT_EQ(test::readFile(archive), before);

    const ProcessResult read = *startDecode({"--archive", archive, "--log"}, user, binary).wait();
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const ProcessResult r = decode({"--archive", archive, "--from", "2026-12-01"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("type 1: 2\n"), std::string::npos) << r.out;
    EXPECT_EQ(test::readFile(archive), before);
}

// A file that is no archive, or one no longer whole, or one of a newer
// program, is refused with the reason, for an import and for a range, and
// its bytes stay as they were.
TEST_F(Archive, DamagedAndForeignFilesAreRefusedAndLeftAlone) {
    const auto frames = everyInterval(0, 400, utcMs(2026, 12, 1, 12), 3000);
    const std::string kiss = write("pass.kss", kissOf(frames));
    const std::string good = dir.file("good.sqlite");
    ASSERT_EQ(decode({"--archive", good, kiss}).exitCode, 0);
    const std::string goodBytes = test::readFile(good);
    ASSERT_GT(goodBytes.size(), 8192u);

    std::mt19937 rng(7);
    std::string noise(40000, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    const std::string foreign = dir.file("foreign.sqlite");
    ASSERT_TRUE(execSql(foreign, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('x')"));
    const std::string newer = dir.file("newer.sqlite");
    fs::copy_file(good, newer);
    ASSERT_TRUE(execSql(newer, "PRAGMA user_version = 99"));
    const std::string halfPage = dir.file("half-page.sqlite");
    test::writeFile(halfPage, goodBytes.substr(0, goodBytes.size() - 100));

    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {write("noise.sqlite", noise), "is not an archive (not an SQLite file)"},
        {write("short.sqlite", "SQLite"), "is not an archive (too short to be an SQLite file)"},
        {write("text.sqlite", std::string(200, 'a')), "is not an archive (not an SQLite file)"},
        {write("truncated.sqlite", goodBytes.substr(0, goodBytes.size() / 2)), "is damaged (cut short"},
        {halfPage, "is damaged (cut short"},
        {foreign, "is not an archive (an SQLite file of another program)"},
        {newer, "was written by a newer version of this program (archive version 99, this program knows up to " +
                    std::to_string(archive::kSchemaVersion) + ")"},
        {dir.path().string(), "is not an archive (not a regular file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const bool folder = fs::is_directory(c.path);
        const std::string before = folder ? "" : test::readFile(c.path);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--archive", c.path, kiss}, std::vector<std::string>{"--archive", c.path, "--log"}}) {
            const ProcessResult r = decode(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find(c.path + " " + c.why), std::string::npos) << r.err;
            if (!folder) {
                EXPECT_EQ(test::readFile(c.path), before);
            }
            EXPECT_FALSE(fs::exists(c.path + "-wal"));
        }
    }
}

// An archive of the first schema version, made here as that version made
// it (receive times in whole seconds), is brought up to date by the first
// program that writes it, and reads back with its frames' times.
TEST_F(Archive, FirstVersionArchiveIsBroughtUpToDate) {
    const std::string archive = dir.file("old.sqlite");
    const Frame old = frameNumber(7);
    std::string hex;
    for (const std::uint8_t b : old.bytes()) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    ASSERT_TRUE(execSql(archive, R"sql(
        PRAGMA application_id = )sql" + std::to_string(archive::kApplicationId) + R"sql(;
        PRAGMA user_version = 1;
        PRAGMA journal_mode = WAL;
        CREATE TABLE source(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);
        CREATE TABLE frame(id INTEGER PRIMARY KEY, time_s INTEGER, time_text TEXT, type INTEGER NOT NULL,
                           digest INTEGER NOT NULL, source INTEGER NOT NULL REFERENCES source(id),
                           bytes BLOB NOT NULL, tail BLOB);
        CREATE INDEX frame_type_time ON frame(type, time_s);
        CREATE INDEX frame_time ON frame(time_s);
        CREATE INDEX frame_digest ON frame(digest);
        CREATE TABLE further_source(frame INTEGER NOT NULL REFERENCES frame(id),
                                    source INTEGER NOT NULL REFERENCES source(id),
                                    PRIMARY KEY(frame, source)) WITHOUT ROWID;
        INSERT INTO source(name) VALUES('/old/pass.kss');
        INSERT INTO frame(time_s, type, digest, source, bytes) VALUES()sql" +
                                     std::to_string(utcMs(2026, 11, 30, 9, 15, 0) / 1000) + ", 3, " +
                                     std::to_string(archive::frameDigest(old.bytes())) + ", 1, x'" + hex + "')"));

    // Too old to read until written once.
    const ProcessResult early = decode({"--archive", archive, "--log"});
    EXPECT_EQ(early.exitCode, 1);
    EXPECT_NE(early.err.find("is an archive of an older version (1)"), std::string::npos) << early.err;

    // The same frame 20 s later from another file is the frame already there.
    const ProcessResult import = decode(
        {"--archive", archive, write("new.kss", kissOf({{utcMs(2026, 11, 30, 9, 15, 20), false, old},
                                                        {utcMs(2026, 12, 1), false, frameNumber(8)}}))});
    EXPECT_EQ(import.exitCode, 0) << import.err;
    EXPECT_NE(import.err.find(": 1 frame new, 1 frame already there"), std::string::npos) << import.err;
    EXPECT_EQ(queryInt(archive, "PRAGMA user_version"), archive::kSchemaVersion);
    EXPECT_EQ(queryInt(archive, "SELECT count(*) FROM sqlite_schema WHERE name = 'frame_digest'"), 0);
    // The old frame's day counted by the migration, the new one's by the import.
    EXPECT_EQ(queryInt(archive, "SELECT frames FROM frame_day WHERE type = 3 AND day = " +
                                    std::to_string(utcMs(2026, 11, 30) / 86400000)),
              1);
    EXPECT_EQ(queryInt(archive, "SELECT sum(frames) FROM frame_day"), 2);
    EXPECT_EQ(queryInt(archive, "SELECT sum(records) FROM value_minute"), 2);

    const ProcessResult r = decode({"--archive", archive, "--log", "--to", "2026-11-30"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find(" | ")), "2026-11-30 09:15:00");
    EXPECT_NE(r.out.find("type 3: 1\n"), std::string::npos) << r.out;
}

TEST_F(Archive, UsageErrors) {
    const std::string kiss = write("pass.kss", kissOf(everyInterval(0, 5, utcMs(2026, 12, 1), 1000)));
    const std::string archive = dir.file("archive.sqlite");
    const std::vector<std::vector<std::string>> cases = {
        {"--archive"},
        {"--archive="},
        {"--out", "x", kiss},
        {"--from", "2026-12-01", kiss},
        {"--archive", archive, "--csv"},
        {"--archive", archive, "--tlm", "--from", "2026-12-01"},
        {"--archive", archive, "--from", "2026-12-01", kiss},
        {"--archive", archive, "--out", "x", kiss},
        {"--archive", archive, "--from", "2026-12-32"},
        {"--archive", archive, "--from", "2026-12-01 25:00:00"},
        {"--archive", archive, "--to", "2026-12-01T10:00:00"},
        {"--archive", archive, "--from", "2026-12-02", "--to", "2026-12-01"},
        {"--archive", archive, "--listen", "127.0.0.1:1", "--from", "2026-12-01"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProcessResult r = decode(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("orvek-decode: ", 0), 0u) << r.err;
    }
    EXPECT_FALSE(fs::exists(archive));
}

}  // namespace
}  // namespace orvek
