// Value text: the text of a slot value must be what printf's "%.15G" writes
// (in the C locale), apart from the decimal separator and negative zero.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/value_text.h"

namespace orvek {
namespace {

// Checks the value-text formatter against snprintf's "%.15G" over a table of special values and
// large generated sets: random bit patterns, subnormals, integers, scaled field values, floats
// widened to double, ulp walks around the points where %G switches form, and rounding midpoints.
// printfText gives the reference and ours gives the formatter's text. expectSameAsPrintf compares
// the two for every value and maps printf's "-0" to "0". The last group checks fittedValueText,
// which asks a caller's predicate whether a text fits and shortens it by rounding, never by
// cutting.
std::string printfText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

// Builds the string from the length formatValueText returns, since buf is not terminated; the
// EXPECT_LE checks that this length stays within the kValueTextMax bytes the caller must provide.
std::string ours(double v, std::string_view separator = ".") {
    char buf[kValueTextMax];
    const std::size_t n = formatValueText(v, separator, buf);
    EXPECT_LE(n, kValueTextMax);
    return std::string(buf, n);
}

// Compares every value with printf and reports the first few differences.
void expectSameAsPrintf(const std::vector<double>& values, const char* what) {
    // Every difference is counted, but only the first ten are described, so a broken rounding step
    // gives a short failure message.
    int mismatches = 0;
    std::ostringstream first;
    for (double v : values) {
        std::string expected = printfText(v);
        // printf keeps the sign of negative zero, for example "%.15G" of -0.0 writes "-0", while
        // value text writes "0".
        if (expected == "-0") expected = "0";  // negative zero shows as 0
        const std::string got = ours(v);
        if (got != expected) {
            if (++mismatches <= 10) {
                char exact[64];
                // Seventeen significant digits are enough to write any double back exactly, so the
                // report names the very value that differs.
                std::snprintf(exact, sizeof exact, "%.17g", v);
                first << "\n  " << exact << ": printf " << expected << ", value text " << got;
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << what << ": " << mismatches << " of " << values.size() << " differ" << first.str();
}

TEST(ValueText, SpecialValues) {
    // The point column is valueText with "." and the comma column uses ",". The rows follow %G:
    // 1.5e-5 has exponent -5 < -4 and takes E form, 0.0001 has exponent -4 and stays fixed, 1e15
    // has exponent 15 >= 15 and takes E form, and 123456789012345 has exponent 14 and stays fixed.
    // 0.1 * 3 is 0.30000000000000004, which rounds to "0.3" at 15 digits.
    const struct {
        double v;
        const char* point;
        const char* comma;
    } cases[] = {
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {12.0, "12", "12"},
        {1.5, "1.5", "1,5"},
        {-0.25, "-0.25", "-0,25"},
        {0.1 * 3, "0.3", "0,3"},
        {-1000.0 * 0.1, "-100", "-100"},
        {-250 * 0.1, "-25", "-25"},
        {65535 * 0.1, "6553.5", "6553,5"},
        {0.100000001490116119384765625, "0.100000001490116", "0,100000001490116"},
        {1.5e-5, "1.5E-05", "1,5E-05"},
        {0.0001, "0.0001", "0,0001"},
        {1e15, "1E+15", "1E+15"},
        {123456789012345.0, "123456789012345", "123456789012345"},
        {18446744073709551616.0, "1.84467440737096E+19", "1,84467440737096E+19"},
        {-4.9406564584124654e-324, "-4.94065645841247E-324", "-4,94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), "INF", "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF", "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), "-NAN", "-NAN"},
    };
    // Each case goes through both entry points, formatValueText into a buffer and valueText
    // returning a string, with each separator.
    for (const auto& c : cases) {
        EXPECT_EQ(ours(c.v), c.point) << c.point;
        EXPECT_EQ(ours(c.v, ","), c.comma) << c.point;
        EXPECT_EQ(valueText(c.v), c.point);
        EXPECT_EQ(valueText(c.v, ","), c.comma);
    }
}

TEST(ValueText, LongSeparatorFitsTheBuffer) {
    // An 8-byte separator in the longest exponent form.
    const std::string sep = "\xC2\xB7\xC2\xB7\xC2\xB7\xC2\xB7";
    // 1.2345678901234567 rounds at the 15th digit from ...345|67 up to ...346. The text is 2 + 8 +
    // 14 + 5 = 29 bytes, which the kValueTextMax buffer must hold.
    EXPECT_EQ(ours(-1.2345678901234567e-300, sep), "-1" + sep + "23456789012346E-300");
}

TEST(ValueText, RandomBitPatternsMatchPrintf) {
    // Fixed seeds make every run test the same values, so a failure can be repeated.
    std::mt19937_64 rng(1);
    std::vector<double> values;
    // Reinterpreting 64 random bits covers every exponent, both signs, infinities and NaNs with
    // any payload.
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<double>(rng()));
    // Subnormals: exponent bits zero, random mantissa and sign.
    for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(rng() & 0x800FFFFFFFFFFFFFull));
    expectSameAsPrintf(values, "random bit patterns");
}

TEST(ValueText, IntegersMatchPrintf) {
    std::mt19937_64 rng(2);
    std::vector<double> values;
    // Every integer from -70000 to 70000, both signs included.
    for (int i = -70000; i <= 70000; ++i) values.push_back(i);
    // Widths 8, 12, ..., 64 give integers of every size, including those above 2^53 that a double
    // cannot hold exactly.
    for (int bits = 8; bits <= 64; bits += 4)
        for (int i = 0; i < 5000; ++i) {
            // The 64-bit case is taken apart because shifting a 64-bit 1 by 64 is undefined
            // behaviour.
            const std::uint64_t u = bits == 64 ? rng() : rng() & ((std::uint64_t{1} << bits) - 1);
            values.push_back(static_cast<double>(u));
            values.push_back(-static_cast<double>(u));
        }
    // Each power of ten up to 1e21 and its neighbours are tested. Past 2^53, p + 1 may equal p;
    // such repeats are simply compared again.
    for (double p = 1; p < 1e22; p *= 10)
        for (double d : {-1.0, 0.0, 1.0}) values.push_back(p + d);
    expectSameAsPrintf(values, "integers");
}

TEST(ValueText, ScaledFieldValuesMatchPrintf) {
    std::mt19937_64 rng(3);
    std::vector<double> values;
    // Every s16 and u16 field scaled as the layouts scale them.
    for (int k = -32768; k <= 65535; ++k) {
        values.push_back(k * 0.1);
        values.push_back(k * 0.01);
        // Dividing by 16 is exact in binary, unlike 0.1 and 0.01, so it checks exact short
        // fractions.
        values.push_back(k / 16.0);
    }
    for (int i = 0; i < 50000; ++i) {
        // The cast keeps the low 32 bits of the random word, giving int32 values of both signs.
        const auto k = static_cast<std::int32_t>(rng());
        values.push_back(k * 0.1);
        values.push_back(k * 0.01);
        values.push_back(static_cast<double>(rng()) * 0.1);  // u64 fields are never scaled; still a good test
    }
    expectSameAsPrintf(values, "scaled values");
}

TEST(ValueText, WidenedFloatsMatchPrintf) {
    std::mt19937 rng(4);
    std::vector<double> values;
    // Widening a float to double is exact, and at 15 digits its binary tail shows, for example
    // 0.1f gives "0.100000001490116".
    for (int i = 0; i < 200000; ++i) values.push_back(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(rng()))));
    for (float f : {0.1f, 0.2f, 0.3f, 1.1f, 3.14159265f, 6371.0088f, 7.6f, -0.7071068f, 1e-5f, 1e15f, FLT_MIN, FLT_MAX})
        values.push_back(f);
    expectSameAsPrintf(values, "widened floats");
}

TEST(ValueText, ValuesAroundTheExponentSwitchMatchPrintf) {
    std::vector<double> values;
    // Walk ulp by ulp around the points where %G changes form or rounds up.
    for (double centre : {1e15, 999999999999999.5, 1e-4, 1e-5, 9.9999999999999995e-5, 0.000099999999999999991,
                          1e14, 99999999999999.95, 1.0, 0.99999999999999995, 1e-300, 1e300}) {
        // The walk goes 300 ulps each way from the centre, and both signs of each value are added.
        double down = centre, up = centre;
        for (int n = 0; n < 300; ++n) {
            down = std::nextafter(down, 0.0);
            up = std::nextafter(up, INFINITY);
            values.insert(values.end(), {down, up, -down, -up});
        }
        // %G decides the form from the exponent after rounding, so 999999999999999.5 rounds up to
        // 1E+15 and 9.9999999999999995e-5 rounds up to 0.0001. Both cross a switch point.
        values.push_back(centre);
    }
    std::mt19937_64 rng(5);
    // Random values just below and above 1e15, and across 1e-5 to 1e-4, add cases between the
    // fixed centres.
    std::uniform_real_distribution<double> near15(9.9e14, 1.01e15), near5(0.9e-5, 1.1e-4);
    for (int i = 0; i < 50000; ++i) {
        values.push_back(near15(rng));
        values.push_back(near5(rng));
    }
    expectSameAsPrintf(values, "values around the switch points");
}

TEST(ValueText, RoundingMidpointsMatchPrintf) {
    std::vector<double> values = {0.15, 0.25, 0.35, 2.675, 1.005, 1.0000000000000005, 0.1000000000000005,
                                  999999999999999.5, 99999999999999.95, 9.9999999999999995e-5, 123456789012345.5,
                                  0.30000000000000004, 1.2345678901234549, 1.2345678901234551};
    // Decimal texts with 16 and 17 significant digits, the 16th a 5: the
    // double nearest them lies within an ulp of a 15-digit midpoint, where a
    // wrong rounding step shows.
    std::mt19937_64 rng(6);
    for (int i = 0; i < 200000; ++i) {
        char text[64];
        // The mantissa is below 1e14 and is printed zero-padded to 14 digits, so each text has a
        // lead digit, 14 digits and then a 5, plus one more digit on odd turns.
        const auto mantissa = rng() % 100000000000000ull;  // 14 digits after the first
        // Exponents run from -30 to 29.
        const int exponent = static_cast<int>(rng() % 60) - 30;
        const int lead = 1 + static_cast<int>(rng() % 9);
        if (i % 2 == 0)
            std::snprintf(text, sizeof text, "%d.%014llu5e%d", lead, static_cast<unsigned long long>(mantissa), exponent);
        else
            std::snprintf(text, sizeof text, "%d.%014llu5%de%d", lead, static_cast<unsigned long long>(mantissa),
                          static_cast<int>(rng() % 10), exponent);
        // strtod gives the double nearest the decimal text.
        values.push_back(std::strtod(text, nullptr));
    }
    expectSameAsPrintf(values, "rounding midpoints");
}

// A C++ program runs in the "C" locale until setlocale is called, so the separator read from the
// locale must be a point.
TEST(ValueText, LocaleSeparatorOfTheCLocaleIsAPoint) { EXPECT_EQ(localeDecimalSeparator(), "."); }

}  // namespace
}  // namespace orvek

namespace orvek {
namespace {

// In each row, room is the most characters the predicate accepts. The result keeps as many
// significant digits as fit. If even one digit does not fit, one digit is still shown.
TEST(FittedValueText, RoundsToWhatFitsAndNeverCuts) {
    const struct {
        double v;
        const char* separator;
        std::size_t room;  // characters that fit
        const char* shown;
    } cases[] = {
        {3.65976520697586E-05, ".", 8, "3.66E-05"},
        {3.65976520697586E-05, ",", 8, "3,66E-05"},
        {3.65976520697586E-05, ".", 40, "3.65976520697586E-05"},  // fits whole
        {16777215, ".", 8, "16777215"},
        {16777215, ".", 9, "16777215"},
        {16777215, ".", 7, "1.7E+07"},  // never "1677721"
        {16777215, ".", 0, "2E+07"},    // nothing fits: one digit
        {-1234567.0625, ".", 9, "-1234567"},
        {-1234567.0625, ".", 11, "-1234567.06"},
        {12.345678, ",", 5, "12,35"},
        {0.000123456789, ".", 8, "0.000123"},
        {123456.7, ".", 6, "123457"},
        {0.3, ".", 1, "0.3"},  // one digit already: no shorter form
        {0.1 * 3, ".", 3, "0.3"},
        {-0.00001234, ".", 6, "-1E-05"},
        {-0.00001234, ".", 5, "-1E-05"},  // one digit, even if it does not fit
    };
    // For example, 16777215 in room 7: the whole "16777215" is 8 characters, and two digits give
    // "1.7E+07", which fits, instead of the cut "1677721".
    for (const auto& c : cases) {
        // Failures are labelled with the value and the room, since one loop checks every row.
        SCOPED_TRACE(std::to_string(c.v) + " in " + std::to_string(c.room));
        std::vector<std::string> asked;
        // The predicate records each text it is asked about, in order, so the test can check what
        // fittedValueText tried.
        const std::string shown = fittedValueText(c.v, c.separator, [&](std::string_view t) {
            asked.emplace_back(t);
            return t.size() <= c.room;
        });
        EXPECT_EQ(shown, c.shown);
        ASSERT_FALSE(asked.empty());
        // Only the first text asked is checked, and it is the full valueText. The shorter tries
        // after it are left to fittedValueText.
        EXPECT_EQ(asked.front(), valueText(c.v, c.separator));  // the whole text is tried first
    }
}

}  // namespace
}  // namespace orvek
