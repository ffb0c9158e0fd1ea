// orvek-decode --limits and --limits-template, run as a separate program on
// the sample pass copied into a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/limits.h"
#include "core/value_text.h"
#include "export/limits_csv.h"
#include "input/open_command.h"
#include "test_support.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;

ProcessResult decode(const std::vector<std::string>& args, std::vector<std::string> env = {"LC_ALL=C"}) {
    std::vector<std::string> argv = {ORVEK_DECODE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    test::RunOptions options;
    options.env = std::move(env);
    return test::runProcess(argv, options);
}

// PM_Voltage_Mb#65 goes yellow and red in the sample pass (8222 to 8269 mV),
// the first receiver's signal strength (-119 to -79) red after two records
// in a row; the battery temperature (5.8 to 6.8 C) only yellow. The record
// counts below were checked against the CSV files with a separate script.
constexpr const char* kRedLimits =
    "# parameter  red_low yellow_low yellow_high red_high\r\n"
    "PM_Voltage_Mb#65  - - 8240 8260\r\n"
    "TT_RX_RSSI#219    - - -90 -80 2\r\n"
    "OBD_TEMP2_BAT1    -20 -10 6.5 55\r\n";
constexpr const char* kYellowLimits = "OBD_TEMP2_BAT1 -20 -10 6.5 55\n";

class LimitsCli : public ::testing::Test {
protected:
    void SetUp() override {
        pass = dir.file("pass.kss");
        fs::copy_file(ORVEK_EXAMPLES "/sample-pass.kss", pass);
    }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir.file(name);
    }
    // The transitions the engine finds in the sample pass for a limits text.
    std::vector<LimitTransition> engineTransitions(const std::string& limitsText) {
        auto store = std::make_unique<TelemetryStore>();
        OpenState state(*store);
        NullFrameLog log;
        runOpenCommand(state, InputKind::Auto, {pass}, log);
        return checkStore(*store, parseLimitsText(limitsText).limits).transitions();
    }

    test::TempDir dir;
    std::string pass;
};

TEST_F(LimitsCli, RedGivesExitStatusThreeAndTheTransitionsBeforeTheSummaryLine) {
    const std::string limits = write("limits.txt", kRedLimits);
    const ProcessResult r = decode({"--limits", limits, "--csv", pass});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // The frame log and the counts are those of a run without limits.
    EXPECT_EQ(r.out, decode({pass}).out);

    const std::vector<LimitTransition> expected = engineTransitions(kRedLimits);
    ASSERT_GT(expected.size(), 10u);
    const std::vector<std::string> lines = test::splitLines(r.err);
    ASSERT_GE(lines.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LimitTransition& t = expected[i];
        EXPECT_EQ(lines[i], t.time.str() + " type " + std::to_string(typeNumber(t.place.type)) + " record " +
                                std::to_string(t.place.n) + ": " + transitionText(t))
            << i;
    }
    EXPECT_EQ(lines[0], "2026-11-28 14:05:15 type 1 record 8: PM_Voltage_Mb#65 GREEN \u2192 YELLOW_HIGH at 8243 mV "
                        "(yellow_high 8240)");
    EXPECT_EQ(lines[expected.size()], "limits: 3 parameters out of limits (2 red, 1 yellow) in 394 records");

    // The transitions as CSV beside the type files, reported like them.
    const std::string csvPath = dir.file("pass_limits.csv");
    EXPECT_EQ(test::readFile(csvPath), buildLimitsCsv(expected, "."));
    EXPECT_NE(r.err.find(csvPath + " has been written\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("pass_type1.csv")));
}

TEST_F(LimitsCli, ExitStatusOfEachOutcome) {
    const std::string red = write("red.txt", kRedLimits);
    const std::string yellow = write("yellow.txt", kYellowLimits);
    const std::string empty = write("empty.txt", "");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string summary;  // the limits line, "" for none
    } cases[] = {
        {{pass}, 0, ""},
        {{"--limits", empty, pass}, 0, "limits: 0 parameters out of limits (0 red, 0 yellow) in 0 records"},
        {{"--limits=" + yellow, pass}, 0, "limits: 1 parameters out of limits (0 red, 1 yellow) in 73 records"},
        {{"--limits", red, pass}, 3, "limits: 3 parameters out of limits (2 red, 1 yellow) in 394 records"},
        // A file not read wins over red: 1 keeps its meaning.
        {{"--limits", red, pass, dir.file("missing.kss")}, 1,
         "limits: 3 parameters out of limits (2 red, 1 yellow) in 394 records"},
        {{"--limits", ORVEK_EXAMPLES "/limits-example.txt", pass}, 0,
         "limits: 0 parameters out of limits (0 red, 0 yellow) in 0 records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProcessResult r = decode(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const bool hasLine = r.err.find("limits: ") != std::string::npos;
        EXPECT_EQ(hasLine, !c.summary.empty()) << r.err;
        if (!c.summary.empty()) {
            EXPECT_NE(r.err.find(c.summary + "\n"), std::string::npos) << r.err;
        }
    }
}

// Only --limits checks: a limits file in the default place is the window's,
// so a script's exit status does not change behind its back.
TEST_F(LimitsCli, TheDefaultFileIsNotUsedWithoutTheOption) {
    fs::create_directories(dir / "config" / "orvek-telemetry-decoder");
    write("config/orvek-telemetry-decoder/limits.txt", kRedLimits);
    const ProcessResult r = decode({pass}, {"LC_ALL=C", "XDG_CONFIG_HOME=" + dir.file("config")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("limits"), std::string::npos) << r.err;
}

TEST_F(LimitsCli, AFileWithErrorsIsAUsageErrorAndNothingIsRead) {
    const std::string bad = write("bad.txt",
                                  "OBD_TEMP2_BAT1 -20 -10 45 55\n"
                                  "PM_Voltage_Mb 6000 6600 8400 8600\n"
                                  "\n"
                                  "OBD_TEMP2_BAT2 1 2 3 4\n"
                                  "PM_TEMP1 70 60 50 40\n");
    const std::string huge = write("huge.txt", "");
    fs::resize_file(huge, std::uintmax_t{100} << 20);
    struct Case {
        std::string file;
        std::string err;
    } cases[] = {
        {bad, bad + ":2: PM_Voltage_Mb names slots 65, 113 and 211: write one of PM_Voltage_Mb#65, "
                    "PM_Voltage_Mb#113, PM_Voltage_Mb#211\n" +
                  bad + ":4: unknown parameter \"OBD_TEMP2_BAT2\"\n" + bad +
                  ":5: red_low 70 is above yellow_low 60\n" + bad + ":5: yellow_high 50 is above red_high 40\n" +
                  bad + ":5: yellow_low 60 is not below yellow_high 50\n"},
        {huge, huge + ": is 104857600 bytes: a limits file is at most 1048576 bytes, one short line a parameter\n"},
        {dir.file("none.txt"), ""},  // only the start of its reason is fixed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const ProcessResult r = decode({"--limits", c.file, "--log", "--csv", pass});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_EQ(r.err.rfind(c.file + ": cannot be read: ", 0), 0u) << r.err;
        }
        EXPECT_FALSE(fs::exists(dir.file("pass_type1.csv")));
        EXPECT_FALSE(fs::exists(dir.file("pass_limits.csv")));
    }
    const ProcessResult missingValue = decode({pass, "--limits"});
    EXPECT_EQ(missingValue.exitCode, 2);
    EXPECT_EQ(missingValue.err.rfind("orvek-decode: --limits needs a limits file\n", 0), 0u) << missingValue.err;
}

TEST_F(LimitsCli, TemplateListsEveryParameterToFillIn) {
    const ProcessResult r = decode({"--limits-template"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, limitsTemplateText());
    // Filled in by a user: still a good file.
    std::string filled = r.out;
    const std::string line = "\nOBD_TEMP2_BAT1 ";
    const std::size_t at = filled.find(line);
    ASSERT_NE(at, std::string::npos);
    filled.replace(at + 1, filled.find('#', at) - at - 1, "OBD_TEMP2_BAT1 -20 -10 6.5 55 ");
    const std::string file = write("filled.txt", filled);
    const ProcessResult check = decode({"--limits", file, pass});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.err.find("limits: 1 parameters out of limits (0 red, 1 yellow) in 73 records\n"),
              std::string::npos)
        << check.err;

    const ProcessResult withFile = decode({"--limits-template", pass});
    EXPECT_EQ(withFile.exitCode, 2);
    EXPECT_EQ(withFile.out, "");
}

}  // namespace
}  // namespace orvek
