#include "core/value_text.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvek {

namespace {

constexpr int kPrecision = 15;

// Digits of an unsigned integer, written backwards from end; returns the start.
char* writeUnsignedBackwards(std::uint64_t v, char* end) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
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

// Significant digits of |v| rounded to at most 15 (trailing zeros dropped) and
// the decimal exponent of the first digit.
void roundedDigits(double v, char* digits, int& ndigits, int& exponent) {
    char buf[64];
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
    if (v < 1e15 && v == std::floor(v)) {  // whole numbers, zero included
        char tmp[24];
        char* end = tmp + sizeof tmp;
        char* start = writeUnsignedBackwards(static_cast<std::uint64_t>(v), end);
        std::memcpy(p, start, static_cast<std::size_t>(end - start));
        return static_cast<std::size_t>(p + (end - start) - out);
    }

    char digits[40];
    int ndigits = 0;
    int exponent = 0;
    roundedDigits(v, digits, ndigits, exponent);

    auto putSeparator = [&] {
        std::memcpy(p, separator.data(), separator.size());
        p += separator.size();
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

std::string localeDecimalSeparator() {
    const std::lconv* lc = std::localeconv();
    if (!lc || !lc->decimal_point || !*lc->decimal_point) return ".";
    std::string sep = lc->decimal_point;
    return sep.size() > 8 ? std::string(".") : sep;
}

}  // namespace orvek
