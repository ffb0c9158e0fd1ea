// Limits: the file's lines and errors, the states of values, and the checker
// over records in receive-time order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/limits.h"
#include "temp_dir.h"

namespace orvek {
namespace {

namespace fs = std::filesystem;
// Quiet NaN and both infinities are expected to classify as Invalid whatever the limits are,
// including a set with no limits at all.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Slots used below: PM_Voltage_Mb#65 (mV, General), OBD_TEMP2_BAT1 (slot 17,
// C, OBDH), PM_Temp_Bp1_Sens_1 (slot 107, C, Power).
constexpr SlotIndex kBusVoltage = 65;
// Slot 17 is the OBDH battery temperature. Records that carry it are appended with
// FrameType::Obdh, not General.
constexpr SlotIndex kBatteryTemp = 17;

// Every set built here is for slot 65, so the checker tests can read it back from General records.
// The fields not set here keep the defaults of ParameterLimits.
ParameterLimits limitsOf(double rl, double yl, double yh, double rh, int persistence = 1) {
    ParameterLimits l;
    l.slot = kBusVoltage;
    l.redLow = rl;
    l.yellowLow = yl;
    l.yellowHigh = yh;
    l.redHigh = rh;
    l.persistence = persistence;
    return l;
}

TEST(Limits, ValuesFallInTheirStates) {
    // The no-limit markers stand in for the low pair, or the high pair, to test one-sided and
    // red-only sets.
    constexpr double no = kNoLowLimit, nh = kNoHighLimit;
    struct Case {
        ParameterLimits limits;
        double value;
        LimitState state;
    };
    // The boundaries are inclusive on the side of the worse state. With 6000/6600/8400/8600, a
    // value of 6600 is YellowLow but 6600.5 is Green, and 8600 is already RedHigh. When red and
    // yellow are equal (10, 10), red is expected to be tested first, so 10 reads as RedLow.
    const Case cases[] = {
        {limitsOf(6000, 6600, 8400, 8600), 7000, LimitState::Green},
        {limitsOf(6000, 6600, 8400, 8600), 6600, LimitState::YellowLow},  // at the limit
        {limitsOf(6000, 6600, 8400, 8600), 6600.5, LimitState::Green},
        {limitsOf(6000, 6600, 8400, 8600), 6000, LimitState::RedLow},
        {limitsOf(6000, 6600, 8400, 8600), -1e300, LimitState::RedLow},
        {limitsOf(6000, 6600, 8400, 8600), 8400, LimitState::YellowHigh},
        {limitsOf(6000, 6600, 8400, 8600), 8600, LimitState::RedHigh},
        {limitsOf(6000, 6600, 8400, 8600), kNaN, LimitState::Invalid},
        {limitsOf(6000, 6600, 8400, 8600), kInf, LimitState::Invalid},
        {limitsOf(6000, 6600, 8400, 8600), -kInf, LimitState::Invalid},
        {limitsOf(no, no, -60, -40), -1e300, LimitState::Green},  // no low side
        {limitsOf(no, no, -60, -40), -50, LimitState::YellowHigh},
        {limitsOf(no, no, nh, -40), -41, LimitState::Green},  // red only
        {limitsOf(no, no, nh, -40), -40, LimitState::RedHigh},
        {limitsOf(10, 10, nh, nh), 10, LimitState::RedLow},  // equal limits: red wins
        {limitsOf(no, no, nh, nh), kNaN, LimitState::Invalid},
    };
    // The message prints the value and all four limits, so a failing row can be identified without
    // an index.
    for (const Case& c : cases)
        EXPECT_EQ(classifyValue(c.limits, c.value), c.state)
            << c.value << " against " << c.limits.redLow << " " << c.limits.yellowLow << " " << c.limits.yellowHigh
            << " " << c.limits.redHigh;
}

// The limit named is the one bordering the state entered, or, when returning to Green, the one
// bordering the state left. RedLow to YellowLow names red_low 6000. RedLow to Green names
// yellow_low 6600. With no yellow low it falls back to red_low.
TEST(Limits, TheLimitCrossedIsTheOneNextToTheNewState) {
    const ParameterLimits l = limitsOf(6000, 6600, 8400, 8600);
    const ParameterLimits noYellowLow = limitsOf(6000, kNoLowLimit, 8400, 8600);
    struct Case {
        const ParameterLimits& limits;
        LimitState from, to;
        std::string_view name;
        double value;
    };
    const Case cases[] = {
        {l, LimitState::Green, LimitState::RedLow, "red_low", 6000},
        {l, LimitState::Green, LimitState::YellowLow, "yellow_low", 6600},
        {l, LimitState::RedLow, LimitState::YellowLow, "red_low", 6000},
        {l, LimitState::RedLow, LimitState::Green, "yellow_low", 6600},
        {l, LimitState::RedHigh, LimitState::Green, "yellow_high", 8400},
        {l, LimitState::YellowLow, LimitState::RedHigh, "red_high", 8600},
        {noYellowLow, LimitState::RedLow, LimitState::Green, "red_low", 6000},
        {l, LimitState::Green, LimitState::Invalid, "", 0},
        {l, LimitState::Invalid, LimitState::Green, "", 0},
    };
    // A move to or from Invalid crosses no limit. It gives an empty name, and the value is then
    // not compared.
    for (const Case& c : cases) {
        const CrossedLimit crossed = crossedLimit(c.limits, c.from, c.to);
        EXPECT_EQ(crossed.name, c.name) << limitStateName(c.from) << " -> " << limitStateName(c.to);
        if (!c.name.empty()) {
            EXPECT_EQ(crossed.value, c.value);
        }
    }
}

// Blank lines, leading spaces, trailing "#" comments and CRLF endings are expected to be skipped.
// A "-" field means no limit, "+0" and "4.5e1" are accepted numbers, and an optional persistence
// and "off" may follow the four limits.
TEST(LimitsFile, GoodLinesAreRead) {
    const LimitsLoad load = parseLimitsText(
        "\xEF\xBB\xBF# parameter red_low yellow_low yellow_high red_high\r\n"
        "PM_Voltage_Mb#65   6000 6600 8400 8600 2\r\n"
        "\r\n"
        "  OBD_TEMP2_BAT1  -20  -10  45  55   # battery\r\n"
        "TT_RX_RSSI#219 - - -60 -40 off\r\n"
        "PM_Temp_Bp1_Sens_1 -5.5 +0 4.5e1 50 3 off\r\n"
        "ACS_OMEGA_P#56 - - - -");
    ASSERT_TRUE(load.ok) << (load.errors.empty() ? "" : load.errors[0].reason);
    ASSERT_EQ(load.limits.entries.size(), 5u);
    const auto& e = load.limits.entries;
    EXPECT_EQ(e[0], (ParameterLimits{65, 6000, 6600, 8400, 8600, 2, true, 2}));
    EXPECT_EQ(e[1], (ParameterLimits{17, -20, -10, 45, 55, 1, true, 4}));
    EXPECT_EQ(e[2], (ParameterLimits{219, kNoLowLimit, kNoLowLimit, -60, -40, 1, false, 5}));
    EXPECT_EQ(e[3], (ParameterLimits{107, -5.5, 0, 45, 50, 3, false, 6}));
    // A line of four "-" still makes an entry, just one with no limit on either side.
    EXPECT_FALSE(e[4].hasAnyLimit());
    // find returns a pointer into entries itself, and nullptr for a slot without a line.
    EXPECT_EQ(load.limits.find(219), &e[2]);
    EXPECT_EQ(load.limits.find(18), nullptr);
}

TEST(LimitsFile, EmptyAndCommentOnlyFilesSetNoLimits) {
    // Each text, including lone leading bytes with no line after them, must load as success with
    // an empty set.
    for (const char* text : {"", "\n\n", "# nothing yet\r\n   \t\r\n", "\xEF\xBB\xBF"}) {
        const LimitsLoad load = parseLimitsText(text);
        EXPECT_TRUE(load.ok) << text;
        EXPECT_TRUE(load.limits.empty()) << text;
    }
}

TEST(LimitsFile, EveryErrorIsReportedWithItsLine) {
    struct Case {
        std::string text;
        std::vector<std::pair<int, std::string>> errors;  // line and the whole reason
    };
    const Case cases[] = {
        {"NO_SUCH_THING 1 2 3 4\n", {{1, "unknown parameter \"NO_SUCH_THING\""}}},
        {"obd_temp2_bat1 1 2 3 4\n",
         {{1, "unknown parameter \"obd_temp2_bat1\" (did you mean \"OBD_TEMP2_BAT1\"?)"}}},
        {"PM_Voltage_Mb 6000 6600 8400 8600\n",
         {{1, "PM_Voltage_Mb names slots 65, 113 and 211: write one of PM_Voltage_Mb#65, PM_Voltage_Mb#113, "
              "PM_Voltage_Mb#211"}}},
        {"PM_Voltage_Mb#66 1 2 3 4\n",
         {{1, "\"PM_Voltage_Mb#66\": slot 66 is not PM_Voltage_Mb (PM_Voltage_Mb is slots 65, 113 and 211)"}}},
        {"PM_Voltage_Mb#x 1 2 3 4\n", {{1, "\"PM_Voltage_Mb#x\": the text after \"#\" is not a slot number"}}},
        {"# fine\nOBD_TEMP2_BAT1 -10 -20 45 55\n", {{2, "red_low -10 is above yellow_low -20"}}},
        {"OBD_TEMP2_BAT1 -20 45 45 55\n", {{1, "yellow_low 45 is not below yellow_high 45"}}},
        {"OBD_TEMP2_BAT1 -20 -10 56 55\n", {{1, "yellow_high 56 is above red_high 55"}}},
        {"OBD_TEMP2_BAT1 50 - 45 -\n", {{1, "red_low 50 is not below yellow_high 45"}}},
        {"OBD_TEMP2_BAT1 - 60 - 55\n", {{1, "yellow_low 60 is not below red_high 55"}}},
        {"OBD_TEMP2_BAT1 -20 abc 45 1e999\n",
         {{1, "yellow_low: \"abc\" is not a number"}, {1, "red_high: \"1e999\" is not a number"}}},
        {"OBD_TEMP2_BAT1 -20 -10,5 45 55\n",
         {{1, "yellow_low: \"-10,5\" is not a number (the decimal separator is \".\")"}}},
        {"OBD_TEMP2_BAT1 nan -10 45 55\n", {{1, "red_low: \"nan\" is not a number"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45\n",
         {{1, "a name and four limits (red_low yellow_low yellow_high red_high) expected, found 3 values"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45 55 0\n", {{1, "persistence: \"0\" is not a whole number from 1 to 1000000"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45 55 2.5\n", {{1, "persistence: \"2.5\" is not a whole number from 1 to 1000000"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45 55 2 off loud\n",
         {{1, "unexpected \"loud\" after the limits (a persistence and \"off\" may follow them)"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45 55\nOBD_TEMP2_BAT1 - - - -\n",
         {{2, "OBD_TEMP2_BAT1 has limits on line 1 already"}}},
        {"OBD_TEMP2_BAT1 -20 -10 45 55\nx" + std::string(5000, 'y') + "\n",
         {{2, "line longer than 4096 characters"}}},
        {"", {}},  // a NUL byte: filled in below
        // Every error of a file, not only the first.
        {"FOO 1 2 3 4\r\nOBD_TEMP2_BAT1 5 4 45 55\r\nPM_TEMP1 1 2 3 x\r\n",
         {{1, "unknown parameter \"FOO\""},
          {2, "red_low 5 is above yellow_low 4"},
          {3, "red_high: \"x\" is not a number"}}},
    };
    // Each case is taken by value so the NUL case can rewrite its text and expected errors in
    // place.
    for (Case c : cases) {
        if (c.errors.empty()) {  // a NUL byte ends the reading there: the rest is not text
            c.text = std::string("OBD_TEMP2_BAT1 -20 -10 45 55\nA") + '\0' + "B 1 2 3 4\nFOO 1 2 3 4\n";
            c.errors = {{2, "holds a NUL byte: not a text file"}};
        }
        const LimitsLoad load = parseLimitsText(c.text);
        EXPECT_FALSE(load.ok) << c.text;
        // Any error leaves the set empty, so a partly bad file never applies its good lines.
        EXPECT_TRUE(load.limits.empty()) << "a file with errors sets no limits: " << c.text;
        std::vector<std::pair<int, std::string>> got;
        for (const LimitsError& e : load.errors) got.emplace_back(e.line, e.reason);
        EXPECT_EQ(got, c.errors) << c.text.substr(0, 80);
    }
}

// The generated template must parse cleanly, with one line per slot and every line without limits.
// A checker over it therefore counts zero parameters.
TEST(LimitsFile, TemplateListsEveryParameterAndLoadsAsNoLimits) {
    const std::string text = limitsTemplateText();
    const LimitsLoad load = parseLimitsText(text);
    ASSERT_TRUE(load.ok) << load.errors.front().line << ": " << load.errors.front().reason;
    EXPECT_EQ(load.limits.entries.size(), static_cast<std::size_t>(kSlotCount - 1));  // all but slot 85
    for (const ParameterLimits& e : load.limits.entries) EXPECT_FALSE(e.hasAnyLimit()) << e.slot;
    EXPECT_NE(text.find("\nPM_Voltage_Mb#65 "), std::string::npos);
    EXPECT_NE(text.find("\nOBD_TEMP2_BAT1 "), std::string::npos);
    // The unit in the line's comment.
    const std::size_t line = text.find("\nPM_Voltage_Mb#65 ");
    // Takes the text from just after the found newline up to the next newline, giving the slot-65
    // line without its line break.
    const std::string voltageLine = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
    // The line ends in a "-" limit, then a comment carrying the unit padded to a column and the
    // parameter's description.
    EXPECT_NE(voltageLine.find("-  # mV     Voltage of the Main Bus"), std::string::npos) << voltageLine;
    LimitChecker checker(load.limits);
    EXPECT_EQ(checker.parameterCount(), 0u);
}

// Writing a set and parsing it back must give equal entries. This includes mixed one-sided limits
// such as a red low without a yellow low, fractional limits, and the "off" flag.
TEST(LimitsFile, WrittenTextLoadsAsTheSameEntries) {
    LimitSet set;
    set.entries.push_back(limitsOf(6000, 6600, 8400, 8600, 3));
    set.entries.push_back({kBatteryTemp, -20.5, kNoLowLimit, 45.25, kNoHighLimit, 1, false, 0});
    set.entries.push_back({219, kNoLowLimit, kNoLowLimit, -60, -40, 1, true, 0});
    const LimitsLoad load = parseLimitsText(limitsFileText(set));
    ASSERT_TRUE(load.ok) << load.errors.front().reason;
    ASSERT_EQ(load.limits.entries.size(), set.entries.size());
    for (std::size_t i = 0; i < set.entries.size(); ++i) {
        ParameterLimits read = load.limits.entries[i];
        // Parsing records the source line, while the built entries carry 0, so that field is
        // cleared before comparing.
        read.line = 0;
        EXPECT_EQ(read, set.entries[i]) << i;
    }
}

TEST(LimitsFile, FilesAreReadOrRefusedWithAReason) {
    test::TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        // Binary mode writes the "\r\n" and the newline runs byte for byte, so sizes and line
        // numbers are exact.
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir.file(name);
    };
    const LimitsLoad good = loadLimitsFile(write("good.txt", "OBD_TEMP2_BAT1 -20 -10 45 55\r\n"));
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.limits.entries.size(), 1u);

    const LimitsLoad bad = loadLimitsFile(write("bad.txt", "\nOBD_TEMP2_BAT1 -20 -10 45\n"));
    ASSERT_EQ(bad.errors.size(), 1u);
    EXPECT_EQ(bad.errors[0].line, 2);

    // 100 MB of nothing (a sparse file): refused by its size before reading.
    const std::string huge = write("huge.txt", "");
    // Grows the file to 100 << 20 = 104857600 bytes without writing data. Loading must refuse it
    // by size, as the reason's byte count shows.
    fs::resize_file(huge, std::uintmax_t{100} << 20);
    const LimitsLoad refused = loadLimitsFile(huge);
    ASSERT_EQ(refused.errors.size(), 1u);
    EXPECT_EQ(refused.errors[0].line, 0);
    EXPECT_EQ(refused.errors[0].reason,
              "is 104857600 bytes: a limits file is at most 1048576 bytes, one short line a parameter");
    // Just over the size.
    const LimitsLoad over = loadLimitsFile(write("over.txt", std::string(kMaxLimitsFileSize + 1, '\n')));
    ASSERT_EQ(over.errors.size(), 1u);
    EXPECT_EQ(over.errors[0].line, 0);
    EXPECT_TRUE(loadLimitsFile(write("max.txt", std::string(kMaxLimitsFileSize, '\n'))).ok);

    const LimitsLoad missing = loadLimitsFile(dir.file("missing.txt"));
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(missing.errors[0].line, 0);
    EXPECT_NE(missing.errors[0].reason.find("cannot be read"), std::string::npos);
    // A directory path must give its own reason rather than the generic "cannot be read".
    const LimitsLoad folder = loadLimitsFile(dir.path().string());
    ASSERT_EQ(folder.errors.size(), 1u);
    EXPECT_EQ(folder.errors[0].reason, "is a folder, not a limits file");
}

TEST(LimitsFile, TheShippedExampleLoads) {
    // The example file found under ORVEK_EXAMPLES must parse without errors and hold at least four
    // entries.
    const LimitsLoad load = loadLimitsFile(ORVEK_EXAMPLES "/limits-example.txt");
    ASSERT_TRUE(load.ok) << (load.errors.empty() ? "" : std::to_string(load.errors[0].line) + ": " + load.errors[0].reason);
    EXPECT_GE(load.limits.entries.size(), 4u);
}

TEST(LimitsFile, DefaultPathFollowsXdgConfigHome) {
    // The old value is saved before setenv overwrites it, so that the environment can be restored
    // for later tests.
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(defaultLimitsPath(), "/cfg/orvek-telemetry-decoder/limits.txt");
    // A relative XDG_CONFIG_HOME must be ignored, and the path then falls back to HOME/.config.
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    const char* home = std::getenv("HOME");
    // With HOME unset or empty the fallback cannot be predicted, so that check is skipped.
    if (home && *home) {
        EXPECT_EQ(defaultLimitsPath(), std::string(home) + "/.config/orvek-telemetry-decoder/limits.txt");
    }
    // Restores the variable, or removes it if it was not set before the test.
    if (oldConfig)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// A store of General records (PM_Voltage_Mb#65) with the given receive times and values.
std::unique_ptr<TelemetryStore> generalRecords(const std::vector<std::pair<std::string, double>>& records) {
    // Each pair appends one General record with its receive time and a value in slot 65 only.
    // Other slots keep the record's starting values.
    auto store = std::make_unique<TelemetryStore>();
    for (const auto& [time, value] : records) {
        TelemetryRecord* r = store->append(FrameType::General);
        r->timestamp = time;
        r->values[kBusVoltage] = value;
    }
    return store;
}

std::vector<std::string> transitionLines(const LimitChecker& checker) {
    std::vector<std::string> lines;
    // Each line is the record's time text, a space, then the transition's own text. An empty time
    // leaves the line starting with a space.
    for (const LimitTransition& t : checker.transitions()) lines.push_back(t.time.str() + " " + transitionText(t));
    return lines;
}

// A new state is reported only once persistence consecutive records agree on it. The time and
// value given are those of the record completing the run. With persistence 2 and values 7000,
// 5870, 5800, the change to RED_LOW is reported at 10:00:02 with 5800.
TEST(LimitChecker, TransitionsFollowPersistence) {
    struct Case {
        const char* what;
        int persistence;
        std::vector<double> values;  // one a second from 10:00:00
        std::vector<std::string> transitions;
    };
    const Case cases[] = {
        {"every change at once",
         1,
         {7000, 5870, 6300, 7000, 8500, 8700, kNaN, 7000},
         {"10:00:01 PM_Voltage_Mb#65 GREEN \u2192 RED_LOW at 5870 mV (red_low 6000)",
          "10:00:02 PM_Voltage_Mb#65 RED_LOW \u2192 YELLOW_LOW at 6300 mV (red_low 6000)",
          "10:00:03 PM_Voltage_Mb#65 YELLOW_LOW \u2192 GREEN at 7000 mV (yellow_low 6600)",
          "10:00:04 PM_Voltage_Mb#65 GREEN \u2192 YELLOW_HIGH at 8500 mV (yellow_high 8400)",
          "10:00:05 PM_Voltage_Mb#65 YELLOW_HIGH \u2192 RED_HIGH at 8700 mV (red_high 8600)",
          "10:00:06 PM_Voltage_Mb#65 RED_HIGH \u2192 INVALID at NAN",
          "10:00:07 PM_Voltage_Mb#65 INVALID \u2192 GREEN at 7000 mV"}},
        {"a single record out is no change", 2, {7000, 5870, 7000, 5870, 7000}, {}},
        {"two in a row are",
         2,
         {7000, 5870, 5800, 7000, 7000},
         {"10:00:02 PM_Voltage_Mb#65 GREEN \u2192 RED_LOW at 5800 mV (red_low 6000)",
          "10:00:04 PM_Voltage_Mb#65 RED_LOW \u2192 GREEN at 7000 mV (yellow_low 6600)"}},
        {"the records must agree on the state", 2, {5870, 6300, 5870, 6300}, {}},
        {"back in the old state breaks the run",
         3,
         {5870, 5870, 5870, 7000, 7000, 5870, 7000, 7000, 7000},
         {"10:00:02 PM_Voltage_Mb#65 GREEN \u2192 RED_LOW at 5870 mV (red_low 6000)",
          "10:00:08 PM_Voltage_Mb#65 RED_LOW \u2192 GREEN at 7000 mV (yellow_low 6600)"}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, double>> records;
        // Seconds are a single digit, so each case holds at most ten values.
        for (std::size_t i = 0; i < c.values.size(); ++i)
            records.emplace_back("10:00:0" + std::to_string(i), c.values[i]);
        const auto store = generalRecords(records);
        LimitSet set;
        set.entries.push_back(limitsOf(6000, 6600, 8400, 8600, c.persistence));
        const LimitChecker checker = checkStore(*store, set);
        EXPECT_EQ(transitionLines(checker), c.transitions) << c.what;
        // recordsChecked counts every record checked, the NaN one included, not only those that
        // changed state.
        EXPECT_EQ(checker.recordsChecked(), static_cast<int>(c.values.size())) << c.what;
    }
}

// Values 6500, 5900, 5700, 5800 and 6400 are outside Green: five records, the first at record 2
// and the last at record 7. The worst is RedLow, with 5700 as the extreme value at record 4.
TEST(LimitChecker, SummariesGiveTheWorstAndTheCounts) {
    const auto store = generalRecords({{"2026-12-01 10:00:00", 7000},
                                       {"2026-12-01 10:00:01", 6500},
                                       {"2026-12-01 10:00:02", 5900},
                                       {"2026-12-01 10:00:03", 5700},
                                       {"2026-12-01 10:00:04", 5800},
                                       {"2026-12-01 10:00:05", 7000},
                                       {"2026-12-01 10:00:06", 6400},
                                       {"2026-12-01 10:00:07", 7000}});
    // Two OBDH records: the battery temperature goes yellow once, then INVALID.
    for (const auto& [time, value] : std::vector<std::pair<std::string, double>>{{"2026-12-01 10:00:02", 50},
                                                                                {"2026-12-01 10:00:09", kInf}}) {
        TelemetryRecord* r = store->append(FrameType::Obdh);
        r->timestamp = time;
        r->values[kBatteryTemp] = value;
    }
    LimitSet set;
    set.entries.push_back(limitsOf(6000, 6600, 8400, 8600));
    set.entries.push_back({kBatteryTemp, -20, -10, 45, 55, 1, true, 0});
    // Slot 18 has no value in these records, and 0 lies inside -10 to 45. It is therefore checked
    // and counted, but never gets a summary.
    set.entries.push_back({18, -20, -10, 45, 55, 1, true, 0});  // stays GREEN at 0
    set.entries.push_back({19, -20, -10, 45, 55, 1, false, 0});  // off: never checked
    const LimitChecker checker = checkStore(*store, set);
    // Counts the three enabled entries, 65, 17 and 18. Slot 19 is off and is left out.
    EXPECT_EQ(checker.parameterCount(), 3u);

    const std::vector<LimitSummary> s = checker.summaries();
    // Only parameters that left Green have summaries, listed in slot order, so slot 17 comes
    // before slot 65.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].slot, kBatteryTemp);  // slot order
    EXPECT_EQ(s[0].worst, LimitState::YellowHigh);
    // The battery's worst is the yellow 50. The later infinity does not replace it, yet it counts
    // among the records and sets wasInvalid.
    EXPECT_EQ(s[0].worstValue, 50);
    EXPECT_EQ(s[0].records, 2);  // yellow, then INVALID
    EXPECT_EQ(s[0].lastTime, "2026-12-01 10:00:09");
    EXPECT_EQ(s[1].slot, kBusVoltage);
    EXPECT_EQ(s[1].worst, LimitState::RedLow);
    EXPECT_EQ(s[1].worstValue, 5700);
    EXPECT_EQ(s[1].limit.name, "red_low");
    EXPECT_EQ(s[1].limit.value, 6000);
    EXPECT_EQ(s[1].records, 5);
    EXPECT_EQ(s[1].firstTime, "2026-12-01 10:00:01");
    EXPECT_EQ(s[1].lastTime, "2026-12-01 10:00:06");
    EXPECT_EQ(s[1].first, (RecordPlace{FrameType::General, 2}));
    EXPECT_EQ(s[1].worstPlace, (RecordPlace{FrameType::General, 4}));
    // state() gives the state after the last record checked, not the worst one. The bus voltage
    // ends Green on the final 7000.
    EXPECT_EQ(checker.state(kBusVoltage), LimitState::Green);
    EXPECT_EQ(checker.state(kBatteryTemp), LimitState::Invalid);

    const LimitsTally tally = tallyLimits(checker);
    EXPECT_EQ(tally.parameters, 2);
    EXPECT_EQ(tally.red, 1);
    EXPECT_EQ(tally.yellow, 1);
    EXPECT_EQ(tally.invalid, 1);  // the battery temperature, though its worst was yellow
    EXPECT_TRUE(s[0].wasInvalid);
    EXPECT_FALSE(s[1].wasInvalid);
    EXPECT_EQ(tally.records, 6);  // five General records and one OBDH record
    // The infinite OBDH record is counted in invalidRecords, apart from the out-of-limits records.
    EXPECT_EQ(tally.invalidRecords, 1);
}

// Records are expected to be checked sorted by receive time, with an empty time first, not in
// store order. Store places 4, 3, 5, 1, 2 follow from that.
TEST(LimitChecker, RecordsAreCheckedInReceiveTimeOrder) {
    // Read from two files in the wrong order: the later pass first.
    const auto store = generalRecords({{"2026-12-02 08:00:00", 5800},
                                       {"2026-12-02 08:00:01", 7000},
                                       {"2026-12-01 10:00:00", 7000},
                                       {"", 8500},
                                       {"2026-12-01 10:00:01", 8700}});
    // Every record changes the state: the transitions are the records in the order checked.
    LimitSet set;
    set.entries.push_back(limitsOf(6000, 6600, 8400, 8600));
    const LimitChecker checker = checkStore(*store, set);
    std::vector<int> places;
    for (const LimitTransition& t : checker.transitions()) places.push_back(t.place.n);
    EXPECT_EQ(places, (std::vector<int>{4, 3, 5, 1, 2}));  // no time first
    // Returning to Green from YellowHigh names yellow_high 8400. Contrast this with the later
    // return from RedLow, which names yellow_low 6600.
    EXPECT_EQ(transitionLines(checker),
              (std::vector<std::string>{
                  " PM_Voltage_Mb#65 GREEN \u2192 YELLOW_HIGH at 8500 mV (yellow_high 8400)",
                  "2026-12-01 10:00:00 PM_Voltage_Mb#65 YELLOW_HIGH \u2192 GREEN at 7000 mV (yellow_high 8400)",
                  "2026-12-01 10:00:01 PM_Voltage_Mb#65 GREEN \u2192 RED_HIGH at 8700 mV (red_high 8600)",
                  "2026-12-02 08:00:00 PM_Voltage_Mb#65 RED_HIGH \u2192 RED_LOW at 5800 mV (red_low 6000)",
                  "2026-12-02 08:00:01 PM_Voltage_Mb#65 RED_LOW \u2192 GREEN at 7000 mV (yellow_low 6600)"}));
}

}  // namespace
}  // namespace orvek

namespace orvek {
namespace {

// Values of slots without limits change nothing, a NaN or an infinity among them included.
TEST(LimitChecker, SlotsWithoutLimitsAreNotChecked) {
    // The third value, 5000, is the only one below red_low 6000.
    const auto store = generalRecords({{"10:00:00", 7000}, {"10:00:01", 7000}, {"10:00:02", 5000}});
    const double unchecked[] = {kNaN, kInf, 1e300};
    LimitSet set;
    set.entries.push_back(limitsOf(6000, 6600, 8400, 8600));
    set.entries.push_back({66, 0, 1, 2, 3, 1, false, 0});  // off
    LimitChecker checker(set);
    for (int n = 1; n <= 3; ++n) {
        // r is a local copy, so the values written into slots 66 and 67 never reach the store.
        TelemetryRecord r = store->record(FrameType::General, n);
        // Slot 66 has an entry switched off, and slot 67 has no entry. Neither may produce a
        // transition or an invalid count, even for a NaN or an infinity.
        r.values[66] = unchecked[n - 1];
        r.values[67] = unchecked[n - 1];
        // Calling check directly with a place skips the time ordering that checkStore does. The
        // records here are given in time order already.
        checker.check({FrameType::General, n}, r);
    }
    EXPECT_EQ(transitionLines(checker),
              (std::vector<std::string>{"10:00:02 PM_Voltage_Mb#65 GREEN \u2192 RED_LOW at 5000 mV (red_low 6000)"}));
    EXPECT_EQ(checker.recordsInvalid(), 0);
    // Only the 5000 record is out of limits, and no record counts as invalid.
    EXPECT_EQ(checker.recordsOutOfLimits(), 1);
}

}  // namespace
}  // namespace orvek
