// orvek-make-pass --start, run as a separate program: the date and time
// forms it takes, and the ones it refuses with a reason (a usage error, no
// file written).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace orvek {
namespace {

TEST(MakePass, StartTimes) {
    const struct {
        const char* start;
        bool taken;
        const char* said;  // the first line of stderr: how the pass is described, or why it is refused
    } cases[] = {
        {"2026-11-28 14:05:00", true, "orvek-make-pass: 5 frames (1 of each type) from 2026-11-28 14:05:00 UTC over 660 s"},
        {"1970-01-01T00:00:00", true, "orvek-make-pass: 5 frames (1 of each type) from 1970-01-01 00:00:00 UTC over 660 s"},
        {"2024-02-29 23:59:59", true, "orvek-make-pass: 5 frames (1 of each type) from 2024-02-29 23:59:59 UTC over 660 s"},
        {"2026-1-5 1:2:3", true, "orvek-make-pass: 5 frames (1 of each type) from 2026-01-05 01:02:03 UTC over 660 s"},
        {"2026-02-31 10:00:00", false, "orvek-make-pass: --start: 2026-02-31 is not a date"},
        {"2023-02-29 00:00:00", false, "orvek-make-pass: --start: 2023-02-29 is not a date"},
        {"2026-04-31 00:00:00", false, "orvek-make-pass: --start: 2026-04-31 is not a date"},
        {"2026-01-01 -1:00:00", false, "orvek-make-pass: --start takes \"YYYY-MM-DD HH:MM:SS\" (UTC)"},
        {"1969-12-31 23:59:59", false, "orvek-make-pass: --start takes \"YYYY-MM-DD HH:MM:SS\" (UTC)"},
        {"2026-13-01 00:00:00", false, "orvek-make-pass: --start takes \"YYYY-MM-DD HH:MM:SS\" (UTC)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const test::TempDir dir;
        const std::string kiss = dir.file("pass.kss");
        const test::ProcessResult r = test::runProcess({ORVEK_MAKE_PASS, "--frames", "1", "--start", c.start, "--kiss", kiss});
        EXPECT_EQ(r.exitCode, c.taken ? 0 : 2);
        EXPECT_EQ(test::splitLines(r.err).at(0), c.said);
        EXPECT_EQ(std::filesystem::exists(kiss), c.taken);
    }
}

}  // namespace
}  // namespace orvek
