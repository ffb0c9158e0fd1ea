// The archive's two back ends, an SQLite file and a PostgreSQL database,
// through orvek-decode run as a separate program on real files and through
// the archive interface: the same frames in give the same ranges out, byte
// for byte, both against decoding the same frames from a file. Then what a
// shared database adds: several stations writing at once, a newer schema,
// a role that may only insert and select, a wrong password, a server that
// asks for TLS. The database tests use the tests' own server (the ctest
// fixture "postgres") and fail when it is not there.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/postgres_archive.h"
#include "archive/range_chart.h"
#include "core/catalogue.h"
#include "core/decoder.h"
#include "pg_test_server.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::Frame;
using test::ProcessResult;

using test::everyInterval;
using test::frameNumber;
using test::kissOf;
using test::Received;
using test::textDumpOf;
using test::utcMs;
using test::utcText;

enum class Backend { SQLite, PostgreSQL };

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// A test's archives, files or databases, and orvek-decode run with the
// server's password in its environment (as a station has it in PGPASSWORD).
class ArchiveSpace {
public:
    explicit ArchiveSpace(Backend backend) : backend_(backend) {
        if (backend_ == Backend::PostgreSQL) server_ = test::readPgServer();
    }
    // The server's problem, empty when there is none (or no server is needed).
    const std::string& problem() const { return server_.problem; }
    // A new, empty archive.
    std::string newArchive() {
        if (backend_ == Backend::SQLite) return dir.file("archive" + std::to_string(files_++) + ".sqlite");
        databases_.push_back(std::make_unique<test::PgTestDatabase>(server_));
        EXPECT_EQ(databases_.back()->problem(), "");
        return databases_.back()->uri();
    }
    test::PgTestDatabase& database(std::size_t i = 0) { return *databases_.at(i); }
    std::size_t databases() const { return databases_.size(); }
    ProcessResult decode(const std::vector<std::string>& args, const std::string& password = {}) const {
        std::vector<std::string> argv = {ORVEK_DECODE_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        test::RunOptions options;
        if (backend_ == Backend::PostgreSQL)
            options.env.push_back("PGPASSWORD=" + (password.empty() ? server_.password : password));
        return test::runProcess(argv, options);
    }
    std::string write(const std::string& name, const std::string& contents) const {
        const std::string path = dir.file(name);
        test::writeFile(path, contents);
        return path;
    }
    // Opens an archive in this process, with the server's password.
    std::unique_ptr<archive::Archive> open(const std::string& location, std::string& error) const {
        if (backend_ == Backend::PostgreSQL) ::setenv("PGPASSWORD", server_.password.c_str(), 1);
        return archive::Archive::open(location, archive::Archive::Mode::ReadOnly, error);
    }
    std::unique_ptr<archive::Archive> openForWriting(const std::string& location, std::string& error) const {
        if (backend_ == Backend::PostgreSQL) ::setenv("PGPASSWORD", server_.password.c_str(), 1);
        return archive::Archive::open(location, archive::Archive::Mode::ReadWrite, error);
    }
    const test::PgServer& server() const { return server_; }

    test::TempDir dir;

private:
    Backend backend_;
    test::PgServer server_;
    std::vector<std::unique_ptr<test::PgTestDatabase>> databases_;
    int files_ = 0;
};

class Backends : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { ASSERT_EQ(space.problem(), ""); }
    ArchiveSpace space{GetParam()};
};

// Every range read from the archive gives the bytes that decoding the same
// frames, in time order, from one KISS file gives: the frame log, the summary
// lines, the five CSV files and the report; and its counts are its frames'.
// The files were read in an order other than their times'; one is a text
// dump; one holds frames without a time, one of them twice; one repeats
// some transmissions within the window and one just outside it.
TEST_P(Backends, RangesGiveWhatDecodingTheSameFramesFromAFileGives) {
    const auto day1 = everyInterval(0, 40, utcMs(2026, 12, 1, 10, 0, 0, 250), 15000);
    const auto day2 = everyInterval(100, 20, utcMs(2026, 12, 2, 8), 20000, true);
    const auto day3 = everyInterval(200, 12, utcMs(2026, 12, 3, 23, 59, 0, 999), 10000);
    std::vector<Received> timeless;
    for (unsigned n = 300; n < 306; ++n) timeless.push_back({std::nullopt, false, frameNumber(n)});
    timeless.push_back({std::nullopt, false, frameNumber(302)});
    // The first five of day 1 heard again 30 s later (the same transmissions),
    // and its first frame again 61 s later (a transmission of its own).
    std::vector<Received> again(day1.begin(), day1.begin() + 5);
    for (Received& r : again) *r.ms += 30000;
    const Received late{*day1[0].ms + 61000, false, day1[0].frame};

    const std::string archive = space.newArchive();
    const ProcessResult first = space.decode({"--archive", archive, space.write("timeless.kss", kissOf(timeless))});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find(archive + ": 7 frames new, 0 frames already there"), std::string::npos) << first.err;
    const std::string a = space.write("a.kss", kissOf(day3)), b = space.write("b.txt", textDumpOf(day2)),
                      c = space.write("c.kss", kissOf(day1));
    const ProcessResult timed = space.decode({"--archive", archive, a, b, c});
    ASSERT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_NE(timed.err.find(archive + ": 72 frames new, 0 frames already there"), std::string::npos) << timed.err;
    const std::string d = space.write("d.kss", kissOf(again)), e = space.write("e.kss", kissOf({late}));
    const ProcessResult repeated = space.decode({"--archive", archive, d, e});
    ASSERT_EQ(repeated.exitCode, 0) << repeated.err;
    EXPECT_NE(repeated.err.find(archive + ": 1 frame new, 5 frames already there"), std::string::npos) << repeated.err;

    std::vector<Received> all = day1;
    all.push_back(late);
    all.insert(all.end(), day2.begin(), day2.end());
    all.insert(all.end(), day3.begin(), day3.end());
    std::stable_sort(all.begin(), all.end(), [](const Received& x, const Received& y) { return *x.ms < *y.ms; });

    struct Case {
        std::optional<std::string> from, to;
        std::int64_t fromMs, toMs;
    };
    const std::int64_t lowest = INT64_MIN, highest = INT64_MAX;
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, lowest, highest},
        {"2026-12-01", std::nullopt, utcMs(2026, 12, 1), highest},
        {std::nullopt, "2026-12-01", lowest, utcMs(2026, 12, 2) - 1},
        {"2026-12-01 10:00:00", "2026-12-01 10:03:00", utcMs(2026, 12, 1, 10), utcMs(2026, 12, 1, 10, 3, 0, 999)},
        {"2026-12-02", "2026-12-02", utcMs(2026, 12, 2), utcMs(2026, 12, 3) - 1},
        {"2026-12-01 10:09:45", "2026-12-02 08:00:00", utcMs(2026, 12, 1, 10, 9, 45), utcMs(2026, 12, 2, 8, 0, 0, 999)},
        {"2026-12-04", std::nullopt, utcMs(2026, 12, 4), highest},
        {std::nullopt, "2026-12-03 23:59:59", lowest, utcMs(2026, 12, 3, 23, 59, 59, 999)},
    };
    std::string error;
    auto opened = space.open(archive, error);
    ASSERT_TRUE(opened) << error;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& cs = cases[k];
        SCOPED_TRACE("from " + cs.from.value_or("-") + " to " + cs.to.value_or("-"));
        std::vector<Received> expected;
        if (!cs.from && !cs.to) expected = timeless;
        for (const Received& r : all)
            if (*r.ms >= cs.fromMs && *r.ms <= cs.toMs) expected.push_back(r);

        archive::TimeRange range;
        if (cs.from) range.fromMs = cs.fromMs;
        if (cs.to) range.toMs = cs.toMs;
        std::array<std::int64_t, kTypeCount + 1> counts{}, want{};
        for (const Received& r : expected) ++want[static_cast<std::size_t>(typeNumber(frameTypeOfTypeByte(r.frame.at(18))->type))];
        ASSERT_TRUE(opened->countFrames(range, counts, error)) << error;
        EXPECT_EQ(counts, want);

        const std::string stem = space.dir.file("range" + std::to_string(k));
        std::vector<std::string> args = {"--archive", archive, "--log", "--csv", "--tlm", "--record", "2", "--out", stem};
        if (cs.from) args.insert(args.end(), {"--from", *cs.from});
        if (cs.to) args.insert(args.end(), {"--to", *cs.to});
        const ProcessResult got = space.decode(args);
        if (expected.empty()) {
            EXPECT_EQ(got.exitCode, 1);
            EXPECT_EQ(got.err, archive + ": no archived frame in the range\n");
            EXPECT_EQ(got.out, "");
            continue;
        }
        const std::string file = space.write("expected" + std::to_string(k) + ".kss", kissOf(expected));
        const ProcessResult wantRun = space.decode({"--log", "--csv", "--tlm", "--record", "2", file});
        if (wantRun.exitCode == 2) {
            EXPECT_EQ(got.exitCode, 2);
            EXPECT_EQ(got.err, wantRun.err);
            continue;
        }
        ASSERT_EQ(wantRun.exitCode, 0) << wantRun.err;
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.out, wantRun.out);
        EXPECT_TRUE(fs::exists(stem + ".tlm"));
        EXPECT_EQ(test::differingExports(stem, file.substr(0, file.size() - 4)), std::vector<std::string>{});
    }

    // Every frame with its sources, in the archive's order: the first that
    // delivered it, then the others.
    std::vector<std::vector<std::string>> sources;
    ASSERT_TRUE(opened->forEachFrameSources({}, [&](std::int64_t, const std::vector<std::string>& s) { sources.push_back(s); },
                                            error))
        << error;
    std::vector<std::vector<std::string>> wantSources(timeless.size(), {space.dir.file("timeless.kss")});
    for (const Received& r : all) {
        const std::string from = r.ms == late.ms && r.frame.bytes() == late.frame.bytes() ? e
                                 : r.ms >= day3[0].ms                                     ? a
                                 : r.ms >= day2[0].ms                                     ? b
                                                                                          : c;
        wantSources.push_back({from});
    }
    // The first five of day 1 follow the frames without a time (the late one comes after them).
    for (std::size_t i = 0; i < 5; ++i) wantSources[timeless.size() + i].push_back(d);
    EXPECT_EQ(sources, wantSources);
}

// The same transmission within 60 s, from another file, is kept once with
// every source that delivered it; a frame just outside the window is new.
// A repeat a reader drops (SatNOGS files read together) is a source too.
TEST_P(Backends, SameTransmissionIsKeptOnceWithEverySource) {
    const auto frames = everyInterval(0, 10, utcMs(2026, 12, 1, 12), 30000);
    const std::string archive = space.newArchive();
    const std::string original = space.write("station-a.kss", kissOf(frames));
    ASSERT_EQ(space.decode({"--archive", archive, original}).exitCode, 0);
    const ProcessResult again = space.decode({"--archive", archive, original});
    EXPECT_NE(again.err.find(": 0 frames new, 10 frames already there"), std::string::npos) << again.err;

    const struct {
        std::int64_t shiftMs;
        bool same;
    } cases[] = {{0, true}, {59999, true}, {-60000, true}, {60000, true}, {60001, false}, {-60001, false}, {3600000, false}};
    std::string error;
    std::vector<std::string> sourcesOfFirst = {original};
    std::int64_t total = 10;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shiftMs);
        const std::string other =
            space.write("station-" + std::to_string(n++) + ".kss", kissOf({{*frames[0].ms + c.shiftMs, false, frames[0].frame}}));
        const ProcessResult r = space.decode({"--archive", archive, other});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(c.same ? ": 0 frames new, 1 frame already there" : ": 1 frame new, 0 frames already there"),
                  std::string::npos)
            << r.err;
        if (c.same) sourcesOfFirst.push_back(other);
        else ++total;
        auto opened = space.open(archive, error);
        ASSERT_TRUE(opened) << error;
        std::array<std::int64_t, kTypeCount + 1> counts{};
        ASSERT_TRUE(opened->countFrames({}, counts, error)) << error;
        std::int64_t sum = 0;
        for (const std::int64_t k : counts) sum += k;
        EXPECT_EQ(sum, total);
    }
    auto opened = space.open(archive, error);
    ASSERT_TRUE(opened) << error;
    std::map<std::int64_t, std::vector<std::string>> byTime;
    const archive::TimeRange exactly{*frames[0].ms, *frames[0].ms};
    ASSERT_TRUE(opened->forEachFrameSources(exactly, [&](std::int64_t id, const std::vector<std::string>& s) { byTime[id] = s; },
                                            error))
        << error;
    ASSERT_EQ(byTime.size(), 1u);
    std::sort(sourcesOfFirst.begin() + 1, sourcesOfFirst.end());
    EXPECT_EQ(byTime.begin()->second, sourcesOfFirst);

    // SatNOGS files read together: frame 2 of y, 20 s after x's, is dropped
    // while reading and recorded as a second source.
    const auto line = [](unsigned k, const std::string& time) { return time + "|" + test::hexText(frameNumber(k).bytes()) + "\n"; };
    const std::string x = space.write("x.csv", line(51, "2026-12-05 10:00:00") + line(52, "2026-12-05 10:05:00"));
    const std::string y = space.write("y.csv", line(53, "2026-12-05 10:02:00") + line(52, "2026-12-05 10:05:20"));
    const ProcessResult r = space.decode({"--archive", archive, x, y});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(": 3 frames new, 0 frames already there"), std::string::npos) << r.err;
    std::vector<std::vector<std::string>> satnogs;
    ASSERT_TRUE(opened->forEachFrameSources({utcMs(2026, 12, 5), utcMs(2026, 12, 6)},
                                            [&](std::int64_t, const std::vector<std::string>& s) { satnogs.push_back(s); }, error))
        << error;
    EXPECT_EQ(satnogs, (std::vector<std::vector<std::string>>{{x}, {y}, {x, y}}));
}

// The last pass and the whole-range chart: the chart's columns equal the
// reduction of the records themselves, with minutes written in several
// pieces (two files whose minutes overlap, the first imported twice).
TEST_P(Backends, LastPassAndWholeRangeChart) {
    const FrameType type = FrameType::Power;
    const SlotIndex slot = slotRange(type).first + 10;
    const std::int64_t t0 = utcMs(2026, 12, 1, 6);
    const std::int64_t span = 100 * 60000;
    std::vector<Received> a, b;
    unsigned seed = 0;
    const auto power = [&](std::int64_t t) { return Received{t, false, Frame(typeByteOf(type)).fillFields(7000 + seed++)}; };
    a.push_back(power(t0));
    for (std::int64_t t = t0 + 1500; t < t0 + span - 1; t += 6100) (t < t0 + span / 2 + 90000 ? a : b).push_back(power(t));
    b.push_back(power(t0 + span - 1));
    // An earlier pass, 20 minutes before, behind a gap.
    const std::vector<Received> earlier = {power(t0 - 20 * 60000 - 5000), power(t0 - 20 * 60000)};
    const std::string archive = space.newArchive();
    for (const auto& [name, frames] : {std::pair{"a.kss", a}, std::pair{"b.kss", b}, std::pair{"a.kss", a},
                                       std::pair{"early.kss", earlier}})
        ASSERT_EQ(space.decode({"--archive", archive, space.write(name, kissOf(frames))}).exitCode, 0);
    std::string error;
    auto opened = space.open(archive, error);
    ASSERT_TRUE(opened) << error;

    const struct {
        std::int64_t gapMs, fromMs;
    } passes[] = {{15 * 60000, t0}, {20 * 60000, t0 - 20 * 60000 - 5000}, {1000, t0 + span - 1}};
    for (const auto& p : passes) {
        const auto pass = opened->lastPass(p.gapMs, error);
        ASSERT_TRUE(pass) << error;
        EXPECT_EQ(pass->fromMs, p.fromMs) << p.gapMs;
        EXPECT_EQ(pass->toMs, t0 + span - 1) << p.gapMs;
    }

    const archive::TimeRange range{t0, t0 + span - 1};
    const std::size_t records = a.size() + b.size();
    for (const int columns : {50, 100, 200, 1000}) {
        SCOPED_TRACE(columns);
        archive::RangeChart chart;
        ASSERT_TRUE(archive::chartRange(*opened, range, slot, columns, chart, error)) << error;
        EXPECT_EQ(chart.firstMs, t0);
        EXPECT_EQ(chart.lastMs, t0 + span - 1);
        EXPECT_EQ(chart.records, static_cast<std::int64_t>(records));
        std::vector<archive::ColumnExtremes> want(static_cast<std::size_t>(columns));
        ASSERT_TRUE(opened->forEachValue(range, slot, [&](std::int64_t t, double v) {
            archive::ColumnExtremes& c = want[static_cast<std::size_t>((t - t0) * columns / span)];
            c.min = c.records ? std::min(c.min, v) : v;
            c.max = c.records ? std::max(c.max, v) : v;
            ++c.records;
        }, error)) << error;
        ASSERT_EQ(chart.columns.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(chart.columns[i].records, want[i].records);
            if (want[i].records == 0) continue;
            EXPECT_EQ(chart.columns[i].min, want[i].min);
            EXPECT_EQ(chart.columns[i].max, want[i].max);
        }
    }
}

// Frames given as values (as read back from another archive) are stored as
// the decoded ones were: the same times, time texts, types, bytes and tails
// read back; given again, they are already there.
TEST_P(Backends, FramesGivenAsValuesAreStoredAsDecodedOnes) {
    std::vector<Received> frames = everyInterval(0, 12, utcMs(2026, 12, 1, 10, 0, 0, 250), 15000);
    const auto texts = everyInterval(20, 6, utcMs(2026, 12, 1, 11), 20000, true);
    std::vector<Received> timeless = {{std::nullopt, false, frameNumber(40)}, {std::nullopt, false, frameNumber(40)}};
    // A frame shorter than its layout keeps the bytes the decoder read after it.
    Frame shortOne = frameNumber(41);
    shortOne = Frame(shortOne.at(18), 60).set(20, {1, 2, 3});
    frames.push_back({utcMs(2026, 12, 1, 10, 30), false, shortOne});
    ArchiveSpace files(Backend::SQLite);
    const std::string from = files.newArchive();
    // Frames without a time first: read after the others, they would take the last time read.
    ASSERT_EQ(files.decode({"--archive", from, files.write("c.kss", kissOf(timeless))}).exitCode, 0);
    // A time given as a text of another form keeps its text.
    const std::string isoTime = test::kissFile({test::kissTimeText("2026-12-01T12:00:00"), test::kissDataPiece(frameNumber(42))});
    ASSERT_EQ(files.decode({"--archive", from, files.write("a.kss", kissOf(frames)), files.write("b.txt", textDumpOf(texts)),
                            files.write("d.kss", isoTime)})
                  .exitCode,
              0);
    struct Read {
        std::optional<std::int64_t> timeMs;
        std::string timeText;
        int type;
        std::vector<std::uint8_t> bytes, tail;
        bool operator==(const Read&) const = default;
    };
    const auto readAll = [](archive::Archive& a, std::vector<Read>& out, std::string& error) {
        return a.forEachFrame({}, std::nullopt, [&](const archive::ArchivedFrame& f) {
            out.push_back({f.timeMs, std::string(f.timeText), f.type, {f.bytes.begin(), f.bytes.end()}, {f.tail.begin(), f.tail.end()}});
            return true;
        }, error);
    };
    std::string error;
    auto source = files.open(from, error);
    ASSERT_TRUE(source) << error;
    std::vector<Read> want;
    ASSERT_TRUE(readAll(*source, want, error)) << error;
    ASSERT_EQ(want.size(), 22u);
    EXPECT_EQ(want.back().timeText, "2026-12-01T12:00:00");
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](const Read& r) { return !r.tail.empty(); }));

    const std::string to = space.newArchive();
    auto target = space.openForWriting(to, error);
    ASSERT_TRUE(target) << error;
    for (int round = 0; round < 2; ++round) {
        auto writer = target->makeWriter();
        writer->setStation("here");
        for (const Read& r : want) writer->storeFrame({r.timeMs, r.timeText, r.type, r.bytes, r.tail, "spool", "", 1000, false});
        ASSERT_TRUE(writer->commit()) << writer->error();
        EXPECT_EQ(writer->newFrames(), round == 0 ? 22 : 0);
        EXPECT_EQ(writer->framesAlreadyThere(), round == 0 ? 0 : 22);
    }
    std::vector<Read> got;
    ASSERT_TRUE(readAll(*target, got, error)) << error;
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Archive, Backends, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

class SharedArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(space.problem(), ""); }
    std::string makePass(const std::string& name, int frames, const std::string& start = "2026-12-01 10:00:00") {
        const std::string path = space.dir.file(name);
        const ProcessResult r = test::runProcess({ORVEK_MAKE_PASS, "--frames", std::to_string(frames), "--duration", "3600",
                                                  "--start", start, "--kiss", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }
    ArchiveSpace space{Backend::PostgreSQL};
};

// Three stations importing the same file at once store every frame once,
// each frame with three deliveries, one of every station.
TEST_F(SharedArchive, ThreeWritersAtOnceStoreEveryFrameOnce) {
    const std::string pass = makePass("pass.kss", 4000);  // 20,000 frames, three pieces
    const std::string archive = space.newArchive();
    std::vector<ProcessResult> results(3);
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&, i] {
            results[static_cast<std::size_t>(i)] =
                space.decode({"--archive", archive, "--station", "station " + std::to_string(i), pass});
        });
    for (std::thread& t : writers) t.join();
    int newOnes = 0;
    for (const ProcessResult& r : results) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (r.err.find(": 20000 frames new, 0 frames already there") != std::string::npos) ++newOnes;
        else EXPECT_NE(r.err.find(": 0 frames new, 20000 frames already there"), std::string::npos) << r.err;
    }
    EXPECT_EQ(newOnes, 1);
    test::PgTestDatabase& db = space.database();
    EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 20000);
    EXPECT_EQ(db.count("SELECT count(*) FROM delivery"), 40000);
    // Every station delivered every frame: as its first delivery or a further one.
    EXPECT_EQ(db.count("SELECT count(*) FROM (SELECT station, count(*) AS n FROM "
                       "(SELECT id AS frame, station FROM frame UNION ALL SELECT frame, station FROM delivery) d "
                       "GROUP BY station) s WHERE n = 20000"),
              3);
    EXPECT_EQ(db.count("SELECT count(*) FROM (SELECT frame FROM delivery GROUP BY frame HAVING count(*) = 2) f"), 20000);
    EXPECT_EQ(db.count("SELECT count(*) FROM station"), 3);
}

// A database of a newer schema, or whose version is gone, is refused, for
// reading and for writing, and left as it was.
TEST_F(SharedArchive, NewerOrMissingSchemaVersionIsRefused) {
    const std::string pass = makePass("pass.kss", 10);
    const struct {
        const char* change;
        const char* told;
        std::int64_t versionRows;
    } cases[] = {
        {"UPDATE orvek_archive SET version = 99",
         " was written by a newer version of this program (archive version 99, this program knows up to 1)", 1},
        {"DELETE FROM orvek_archive", " is damaged (its schema version is missing)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string archive = space.newArchive();
        test::PgTestDatabase& db = space.database(space.databases() - 1);
        ASSERT_EQ(space.decode({"--archive", archive, pass}).exitCode, 0);
        std::string error;
        ASSERT_TRUE(db.sql(c.change, error)) << error;
        for (const bool reading : {true, false}) {
            const ProcessResult r = reading ? space.decode({"--archive", archive}) : space.decode({"--archive", archive, pass});
            EXPECT_EQ(r.exitCode, 1) << reading;
            EXPECT_NE(r.err.find(archive + c.told), std::string::npos) << r.err;
        }
        EXPECT_EQ(db.count("SELECT count(*) FROM orvek_archive"), c.versionRows);
        EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 50);
    }
}

// The administrator's three commands: an owner role, a station role, the
// database. A station may not make the tables; once the owner has, it
// imports and reads, and cannot delete or change a frame.
TEST_F(SharedArchive, StationRoleMayOnlyInsertAndSelect) {
    const test::PgServer& server = space.server();
    const std::string owner = test::uniquePgName("owner"), station = test::uniquePgName("station"),
                      reader = test::uniquePgName("reader");
    std::string error;
    // The group every station role belongs to is the cluster's, shared by the tests.
    test::pgSql(server, "postgres", "CREATE ROLE orvek_station NOLOGIN", error);
    ASSERT_TRUE(test::pgSql(server, "postgres", "CREATE ROLE " + owner + " LOGIN PASSWORD 'owner-secret'", error)) << error;
    ASSERT_TRUE(test::pgSql(server, "postgres", "CREATE ROLE " + station + " LOGIN PASSWORD 'station-secret' IN ROLE orvek_station",
                            error))
        << error;
    {
        test::PgTestDatabase db(server, owner);
        ASSERT_EQ(db.problem(), "");
        const std::string pass = makePass("pass.kss", 20);
        const ProcessResult early = space.decode({"--archive", db.uri(station), pass}, "station-secret");
        EXPECT_EQ(early.exitCode, 1);
        EXPECT_NE(early.err.find(db.uri(station) + " has no archive tables yet, and this role may not make them"), std::string::npos)
            << early.err;

        const ProcessResult made = space.decode({"--archive", db.uri(owner), makePass("first.kss", 10, "2026-11-30 10:00:00")},
                                                "owner-secret");
        ASSERT_EQ(made.exitCode, 0) << made.err;
        // The station's password in the URI itself: used, never shown.
        const std::string withPassword = "postgresql://" + station + ":station-secret@" + server.host + ":" + server.port + "/" +
                                         db.name();
        const ProcessResult imported = space.decode({"--archive", withPassword, "--station", "roof", pass}, "wrong");
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_NE(imported.err.find(db.uri(station) + ": 100 frames new, 0 frames already there"), std::string::npos)
            << imported.err;
        EXPECT_EQ(imported.err.find("station-secret"), std::string::npos) << imported.err;
        const ProcessResult read = space.decode({"--archive", db.uri(station), "--from", "2026-12-01"}, "station-secret");
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_NE(read.out.find("type 1: 20\n"), std::string::npos) << read.out;

        // As the station role itself: no DELETE, no UPDATE.
        test::PgServer asStation = server;
        asStation.user = station;
        asStation.password = "station-secret";
        EXPECT_FALSE(test::pgSql(asStation, db.name(), "DELETE FROM frame", error));
        EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
        EXPECT_FALSE(test::pgSql(asStation, db.name(), "UPDATE frame SET type = 0", error));
        EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
        EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 150);

        // A role that may only select reads, and is told that it cannot import.
        ASSERT_TRUE(db.sql("CREATE ROLE " + reader + " LOGIN PASSWORD 'reader-secret'; GRANT SELECT ON ALL TABLES IN SCHEMA public TO " +
                               reader,
                           error))
            << error;
        const ProcessResult refused = space.decode({"--archive", db.uri(reader), pass}, "reader-secret");
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(db.uri(reader) + " may only be read by this role: nothing was archived"), std::string::npos)
            << refused.err;
        const ProcessResult readOnly = space.decode({"--archive", db.uri(reader), "--from", "2026-12-01"}, "reader-secret");
        EXPECT_EQ(readOnly.exitCode, 0) << readOnly.err;
        EXPECT_EQ(readOnly.out, read.out);
        ASSERT_TRUE(db.sql("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + reader, error)) << error;
    }
    test::pgSql(server, "postgres", "DROP ROLE " + owner + "; DROP ROLE " + station + "; DROP ROLE " + reader, error);
}

// A wrong password is told as such, the password never; nothing is archived.
TEST_F(SharedArchive, WrongPasswordIsToldWithoutThePassword) {
    const std::string archive = space.newArchive();
    const std::string pass = makePass("pass.kss", 10);
    const test::PgServer& server = space.server();
    const std::string inUri = "postgresql://" + server.user + ":not-the-password-1@" + server.host + ":" + server.port + "/" +
                              space.database().name();
    const struct {
        std::string uri, password;
    } cases[] = {{archive, "not-the-password-2"}, {inUri, "not-the-password-3"}};
    for (const auto& c : cases) {
        const ProcessResult r = space.decode({"--archive", c.uri, pass}, c.password);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(archive + " could not be opened: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not-the-password"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("not-the-password"), std::string::npos) << r.out;
    }
    EXPECT_EQ(space.database().count("SELECT count(*) FROM pg_tables WHERE tablename = 'frame'"), 0);
}

// A piece whose transaction failed is kept whole, never half stored: a
// dropped connection is told as the connection's and the piece written on
// retry; a refusal is for good, and the piece kept is still the same frames.
TEST_F(SharedArchive, FailedPieceIsKeptForARetry) {
    const std::string location = space.newArchive();
    test::PgTestDatabase& db = space.database();
    std::string error;
    auto opened = space.openForWriting(location, error);
    ASSERT_TRUE(opened) << error;
    auto writer = opened->makeWriter();
    writer->setStation("roof");
    const auto frames = everyInterval(0, 10, utcMs(2026, 12, 1, 12), 30000);
    const auto give = [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            writer->storeFrame({frames[i].ms, "", typeNumber(frameTypeOfTypeByte(frames[i].frame.at(18))->type), frames[i].frame.bytes(),
                                {}, "pass.kss", "", std::nullopt, false});
    };
    give(0, 4);
    ASSERT_TRUE(writer->commit()) << writer->error();

    // The server ends the connection between two pieces.
    give(4, 7);
    ASSERT_TRUE(db.sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND "
                       "pid <> pg_backend_pid()",
                       error))
        << error;
    EXPECT_FALSE(writer->commit());
    EXPECT_EQ(writer->failure(), archive::ArchiveFailure::Connection);
    EXPECT_NE(writer->error().find(location + " could not be written"), std::string::npos) << writer->error();
    EXPECT_EQ(writer->pending(), 3u);
    EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 4);
    ASSERT_TRUE(writer->retry()) << writer->error();
    EXPECT_EQ(writer->failure(), archive::ArchiveFailure::None);
    EXPECT_EQ(writer->pending(), 0u);
    EXPECT_EQ(writer->newFrames(), 7);
    EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 7);

    // Refused by the database: for good; nothing of the piece stored.
    ASSERT_TRUE(db.sql("ALTER TABLE frame ADD CONSTRAINT no_more CHECK (time_ms < " + std::to_string(*frames[8].ms) + ")", error))
        << error;
    give(7, 10);
    EXPECT_FALSE(writer->commit());
    EXPECT_EQ(writer->failure(), archive::ArchiveFailure::Final);
    EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 7);
    EXPECT_EQ(writer->pending(), 3u);
    // Once the database takes them again, the frames kept are written as given.
    ASSERT_TRUE(db.sql("ALTER TABLE frame DROP CONSTRAINT no_more", error)) << error;
    ASSERT_TRUE(writer->retry()) << writer->error();
    EXPECT_EQ(writer->pending(), 0u);
    EXPECT_EQ(db.count("SELECT count(*) FROM frame"), 10);
    for (std::size_t i = 7; i < 10; ++i) {
        std::string hex;
        for (const std::uint8_t b : frames[i].frame.bytes()) {
            static constexpr char kDigits[] = "0123456789abcdef";
            hex += kDigits[b >> 4];
            hex += kDigits[b & 15];
        }
        EXPECT_EQ(db.count("SELECT count(*) FROM frame f JOIN source s ON s.id = f.source JOIN station t ON t.id = f.station "
                           "WHERE f.time_ms = " + std::to_string(*frames[i].ms) + " AND f.bytes = '\\x" + hex +
                           "'::bytea AND s.name = 'pass.kss'::bytea AND t.name = 'roof'::bytea"),
                  1)
            << "frame " << i;
    }
}

// Opening tells a server that cannot be reached (worth trying again) from
// one that refuses (for good).
TEST_F(SharedArchive, OpeningTellsAnUnreachableServerFromARefusal) {
    const std::string archive = space.newArchive();
    // A port nothing listens on: one the system handed out and took back.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int closedPort = ntohs(address.sin_port);
    ::close(s);
    const test::PgServer& server = space.server();
    const struct {
        std::string uri, password;
        archive::ArchiveFailure failure;
    } cases[] = {
        {"postgresql://" + server.user + "@127.0.0.1:" + std::to_string(closedPort) + "/x", server.password,
         archive::ArchiveFailure::Connection},
        {archive, "not-the-password", archive::ArchiveFailure::Final},
        {"postgresql://" + server.user + "@" + server.host + ":" + server.port + "/no_such_database", server.password,
         archive::ArchiveFailure::Final},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        ::setenv("PGPASSWORD", c.password.c_str(), 1);
        std::string error;
        archive::ArchiveFailure failure = archive::ArchiveFailure::None;
        EXPECT_FALSE(archive::Archive::open(c.uri, archive::Archive::Mode::ReadWrite, error, &failure));
        EXPECT_EQ(failure, c.failure);
        EXPECT_NE(error.find(c.uri + " could not be opened: "), std::string::npos) << error;
    }
    ::setenv("PGPASSWORD", server.password.c_str(), 1);
    std::string error;
    archive::ArchiveFailure failure = archive::ArchiveFailure::Final;
    EXPECT_TRUE(archive::Archive::open(archive, archive::Archive::Mode::ReadWrite, error, &failure)) << error;
    EXPECT_EQ(failure, archive::ArchiveFailure::None);
}

// The location shown and logged of a URI: the password, wherever the URI
// carries it, is left out; nothing else changes.
TEST(SharedArchiveLocation, UriWithoutPassword) {
    const struct {
        const char* uri;
        const char* shown;
    } cases[] = {
        {"postgresql://ops@db.example:5432/mission", "postgresql://ops@db.example:5432/mission"},
        {"postgresql://ops:s3cret@db.example:5432/mission", "postgresql://ops@db.example:5432/mission"},
        {"postgres://ops:p@ss:w@db.example/mission?sslmode=require", "postgres://ops@db.example/mission?sslmode=require"},
        {"postgresql://db.example/mission?user=ops&password=s3cret&sslmode=require",
         "postgresql://db.example/mission?user=ops&sslmode=require"},
        {"postgresql://db.example/mission?password=s3cret", "postgresql://db.example/mission"},
        {"postgresql:///mission?host=/run/postgresql", "postgresql:///mission?host=/run/postgresql"},
        {"postgresql://[::1]:5432/mission", "postgresql://[::1]:5432/mission"},
    };
    for (const auto& c : cases) EXPECT_EQ(archive::uriWithoutPassword(c.uri), c.shown) << c.uri;
}

// A database the server lets no one reach without TLS: refused with
// sslmode=disable, reached with sslmode=require.
TEST_F(SharedArchive, TlsOnlyDatabaseNeedsSslmodeRequire) {
    const test::PgServer& server = space.server();
    ASSERT_FALSE(server.tlsDatabase.empty());
    const std::string base = "postgresql://" + server.user + "@" + server.host + ":" + server.port + "/" + server.tlsDatabase;
    const std::string pass = makePass("pass.kss", 10, "2026-10-01 10:00:00");
    const ProcessResult plain = space.decode({"--archive", base + "?sslmode=disable", pass});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_NE(plain.err.find(base + "?sslmode=disable could not be opened: "), std::string::npos) << plain.err;
    EXPECT_NE(plain.err.find("no encryption"), std::string::npos) << plain.err;
    const ProcessResult secure = space.decode({"--archive", base + "?sslmode=require", pass});
    EXPECT_EQ(secure.exitCode, 0) << secure.err;
    EXPECT_NE(secure.err.find("50 frames"), std::string::npos) << secure.err;
}

}  // namespace
}  // namespace orvek
