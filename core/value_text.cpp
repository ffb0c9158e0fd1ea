#include "core/value_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace orvek {

namespace {

constexpr int kPrecision = 15;

// "00" to "99": two digits per division when writing numbers.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the eight decimal digits of v (below 10^8, leading zeros included)
// at out. The four pairs come from independent divisions, not from one
// chain of them: a value text's digits are the hottest loop of an export.
void writeEightDigits(std::uint32_t v, char* out) {
    const std::uint32_t high = v / 10000, low = v % 10000;
    std::memcpy(out, kDigitPairs + 2 * (high / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (high % 100), 2);
    std::memcpy(out + 4, kDigitPairs + 2 * (low / 100), 2);
    std::memcpy(out + 6, kDigitPairs + 2 * (low % 100), 2);
}

// Writes the last `count` decimal digits of v (leading zeros included)
// backwards from end: eight at a time while there are eight, then by pairs.
void writeDigitsBackwards(std::uint64_t v, int count, char* end) {
    for (; count >= 8; count -= 8) {
        end -= 8;
        writeEightDigits(static_cast<std::uint32_t>(v % 100000000), end);
        v /= 100000000;
    }
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (count) *--end = static_cast<char>('0' + v % 10);
}

// Drops the trailing decimal zeros of v (not 0); returns how many there were.
// Up to 15 zeros in four tests, largest step first.
int dropTrailingZeros(std::uint64_t& v) {
    struct Step {
        int zeros;
        std::uint64_t divisor;
    };
    int zeros = 0;
    for (const Step step : {Step{8, 100000000}, Step{4, 10000}, Step{2, 100}, Step{1, 10}})
        if (v % step.divisor == 0) {
            v /= step.divisor;
            zeros += step.zeros;
        }
    return zeros;
}

// Number of decimal digits of v (1 for 0).
int decimalLength(std::uint64_t v) {
    int n = 1;
    for (; v >= 10000; v /= 10000) n += 4;
    return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// Splits to_chars' scientific output "d.ddde+XX" into its digits and exponent.
void splitScientific(const char* first, const char* last, char* digits, int& ndigits, int& exponent) {
    ndigits = 0;
    const char* p = first;
    for (; p < last && *p != 'e'; ++p)
        if (*p != '.') digits[ndigits++] = *p;
    exponent = 0;
    if (p < last) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, exponent);
}

// 64 x 64 -> 128-bit product as two halves.
struct Wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using Product = unsigned __int128;  // one instruction where the compiler has it
    const Product p = static_cast<Product>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
    const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
#endif
}

constexpr std::uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};

// v * 10^p rounded to an integer, ties to even, computed exactly from the
// binary value m * 2^-shift (m below 2^53, shift 1 to 127). False when the
// whole part does not fit 64 bits.
bool scaledRounded(std::uint64_t m, int shift, int p, std::uint64_t& out, bool& wholeAtLeast1e15) {
    const Wide prod = multiplyWide(m, kPow10[p]);
    std::uint64_t whole;
    Wide rest;  // the bits shifted out
    if (shift < 64) {
        if (prod.hi >> shift) return false;
        whole = (prod.hi << (64 - shift)) | (prod.lo >> shift);
        rest = {0, prod.lo & ((std::uint64_t{1} << shift) - 1)};
    } else {
        whole = shift == 64 ? prod.hi : prod.hi >> (shift - 64);
        rest = {shift == 64 ? 0 : prod.hi & ((std::uint64_t{1} << (shift - 64)) - 1), prod.lo};
    }
    wholeAtLeast1e15 = whole >= kPow10[15];
    const Wide half = shift <= 64 ? Wide{0, std::uint64_t{1} << (shift - 1)} : Wide{std::uint64_t{1} << (shift - 65), 0};
    const bool above = rest.hi != half.hi ? rest.hi > half.hi : rest.lo > half.lo;
    const bool tie = rest.hi == half.hi && rest.lo == half.lo;
    out = whole + ((above || (tie && (whole & 1))) ? 1 : 0);
    return true;
}

// The 15-digit rounding of v done exactly in integers, for positive normal
// values from 1E-05 up to 1E+15 that are not whole (the common case of
// scaled and single-precision fields). False when v is outside that range.
bool roundedDigitsFast(double v, char* digits, int& ndigits, int& exponent) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || !(v >= 1e-5 && v < 1e15)) return false;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased;  // v = m / 2^shift
    if (shift < 1 || shift > 127) return false;
    const int log2v = biased - 1023;
    // floor(log10(v)) is this estimate or one more.
    int e10 = (log2v * 78913) >> 18;
    if (14 - e10 > 19) return false;
    std::uint64_t n = 0;
    bool tooLarge = false;
    if (!scaledRounded(m, shift, 14 - e10, n, tooLarge)) return false;
    if (tooLarge) {
        ++e10;
        if (!scaledRounded(m, shift, 14 - e10, n, tooLarge)) return false;
    }
    if (n == kPow10[15]) {  // rounded up to the next power of ten
        n = kPow10[14];
        ++e10;
    }
    // n has 15 digits: at most 14 trailing zeros, dropped before writing.
    ndigits = kPrecision - dropTrailingZeros(n);
    writeDigitsBackwards(n, ndigits, digits + ndigits);
    exponent = e10;
    return true;
}

// Significant digits of |v| rounded to at most 15 (trailing zeros dropped) and
// the decimal exponent of the first digit.
void roundedDigits(double v, char* digits, int& ndigits, int& exponent) {
    if (roundedDigitsFast(v, digits, ndigits, exponent)) return;
    char buf[64];
    if (v < std::numeric_limits<double>::min()) {
        // Subnormal: its ulp is wider than the 15-digit spacing, so the
        // shortest text can have fewer digits than the rounding needs.
        const auto sub = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, kPrecision - 1);
        splitScientific(buf, sub.ptr, digits, ndigits, exponent);
        while (ndigits > 1 && digits[ndigits - 1] == '0') --ndigits;
        return;
    }
    // The shortest round-trip text lies within half an ulp of v, and 15-digit
    // neighbours are further apart than an ulp: when it has 15 digits or fewer
    // it is the correctly rounded 15-digit text.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    splitScientific(buf, res.ptr, digits, ndigits, exponent);
    if (ndigits > kPrecision) {
        const char next = digits[kPrecision];
        bool tie = next == '5';
        for (int i = kPrecision + 1; tie && i < ndigits; ++i) tie = digits[i] == '0';
        if (tie) {
            // The shortest text sits on a rounding midpoint: only the exact
            // binary value can decide, so round that.
            res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, kPrecision - 1);
            splitScientific(buf, res.ptr, digits, ndigits, exponent);
        } else {
            ndigits = kPrecision;
            // Not a midpoint: a 5 here has non-zero digits after it, so the
            // value lies above the midpoint and rounds up as well.
            if (next >= '5') {
                int i = kPrecision - 1;
                while (i >= 0 && digits[i] == '9') digits[i--] = '0';
                if (i >= 0) {
                    ++digits[i];
                } else {
                    digits[0] = '1';
                    ++exponent;
                }
            }
        }
    }
    while (ndigits > 1 && digits[ndigits - 1] == '0') --ndigits;
}

}  // namespace

std::size_t formatValueText(double v, std::string_view separator, char* out) {
    char* p = out;
    if (std::isnan(v)) {
        if (std::signbit(v)) *p++ = '-';
        std::memcpy(p, "NAN", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    if (std::signbit(v) && v != 0) {
        *p++ = '-';
        v = -v;
    }
    if (std::isinf(v)) {
        std::memcpy(p, "INF", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    if (v < 1e15 && static_cast<double>(static_cast<std::uint64_t>(v)) == v) {  // whole numbers, zero included
        const auto whole = static_cast<std::uint64_t>(v);
        if (whole < 10) {
            *p = static_cast<char>('0' + whole);
            return static_cast<std::size_t>(p + 1 - out);
        }
        const int length = decimalLength(whole);
        writeDigitsBackwards(whole, length, p + length);
        return static_cast<std::size_t>(p + length - out);
    }

    char digits[40];
    int ndigits = 0;
    int exponent = 0;
    roundedDigits(v, digits, ndigits, exponent);

    auto putSeparator = [&] {
        if (separator.size() == 1) {
            *p++ = separator[0];
        } else {
            std::memcpy(p, separator.data(), separator.size());
            p += separator.size();
        }
    };

    if (exponent < -4 || exponent >= kPrecision) {
        *p++ = digits[0];
        if (ndigits > 1) {
            putSeparator();
            std::memcpy(p, digits + 1, static_cast<std::size_t>(ndigits - 1));
            p += ndigits - 1;
        }
        *p++ = 'E';
        *p++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
        *p++ = static_cast<char>('0' + e / 10 % 10);
        *p++ = static_cast<char>('0' + e % 10);
    } else if (exponent < 0) {
        *p++ = '0';
        putSeparator();
        for (int i = -1; i > exponent; --i) *p++ = '0';
        std::memcpy(p, digits, static_cast<std::size_t>(ndigits));
        p += ndigits;
    } else {
        const int whole = exponent + 1;
        for (int i = 0; i < whole; ++i) *p++ = i < ndigits ? digits[i] : '0';
        if (ndigits > whole) {
            putSeparator();
            std::memcpy(p, digits + whole, static_cast<std::size_t>(ndigits - whole));
            p += ndigits - whole;
        }
    }
    return static_cast<std::size_t>(p - out);
}

std::string valueText(double v, std::string_view separator) {
    char buf[kValueTextMax];
    return std::string(buf, formatValueText(v, separator.substr(0, 8), buf));
}

std::string fittedValueText(double v, std::string_view separator, const std::function<bool(std::string_view)>& fits) {
    std::string text = valueText(v, separator);
    if (fits(text) || !std::isfinite(v)) return text;
    for (int digits = 14; digits >= 1; --digits) {
        char buf[kValueTextMax];
        // to_chars does not depend on the C locale, unlike printf.
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
        if (ec != std::errc()) continue;
        text.clear();
        for (const char* c = buf; c != end; ++c) {
            if (*c == '.') text.append(separator);
            else text.push_back(*c == 'e' ? 'E' : *c);
        }
        if (fits(text)) break;
    }
    return text;
}

std::string localeDecimalSeparator() {
    const std::lconv* lc = std::localeconv();
    if (!lc || !lc->decimal_point || !*lc->decimal_point) return ".";
    std::string sep = lc->decimal_point;
    return sep.size() > 8 ? std::string(".") : sep;
}

}  // namespace orvek
