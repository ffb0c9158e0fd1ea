// Value texts that the fuzz targets found differing from printf's "%.15G": a
// 16th significant digit of 5 followed by further digits must round up.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/value_text.h"

namespace {

std::string printf15G(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return buf;
}

TEST(ValueTextRegression, FoundByFuzzing) {
    EXPECT_EQ(orvek::valueText(-5.9404608714580955e+29), "-5.9404608714581E+29");  // through the KISS reader
    EXPECT_EQ(orvek::valueText(1.1931589527045753e+19), "1.19315895270458E+19");   // through the text dump reader
    EXPECT_EQ(orvek::valueText(0.12345678901234551), "0.123456789012346");
}

// The values the decoder makes: any single-precision bit pattern, widened,
// as it is or times 0.1 or 0.01; and any double bit pattern. Zero aside
// (its value text is "0" whatever its sign), the text is "%.15G"'s.
TEST(ValueTextRegression, AgreesWithPrintfOnRandomValues) {
    std::mt19937_64 gen(20261128);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = gen();
        const double f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        for (const double v : {f, f * 0.1, f * 0.01, std::bit_cast<double>(bits)}) {
            if (v == 0) continue;
            const std::string expected = printf15G(v);
            ASSERT_EQ(orvek::valueText(v), expected) << std::hexfloat << v;
            ++checked;
        }
    }
    EXPECT_GT(checked, 700000);
}

}  // namespace
