/*
 * Reads, checks and writes UTC date-and-time text, and converts between calendar dates and day
 * counts since 1970 using 400-year eras of 146097 days. parseUtcTime and parseIsoTime both read
 * the fixed 19-character date and time through parseDateTime, then require a leap second to be the
 * last second of a UTC day; parseIsoTime also applies the zone offset and the year range.
 * writeUtcTime builds text from a floor-divided day count through civilFromDays. formatUtcTime
 * adds the year check and the leap-second digits, and writeReceiveTime cuts the text to the
 * timestamp length.
 */
#include "input/utc_time.h"

#include <algorithm>
#include <cstring>

#include "core/store.h"

namespace orvek {

namespace {

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 is a leap year, 1900 is not. m must be 1 to 12, which parseDateTime
    // checks before calling.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// False when the n digits run past the end or one is not a digit; value may then hold a partial
// number.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& value) {
    if (at + n > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD?HH:MM:SS" at the start of text, the separator being one of seps;
// second 60 gives the leap second of that minute, checked by the caller.
std::optional<UtcTime> parseDateTime(std::string_view text, std::string_view seps) {
    int y, mo, d, h, mi, s;
    if (text.size() < 19 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || seps.find(text[10]) == std::string_view::npos || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    // No upper year check is needed because four digits stop at 9999. The month is tested before
    // daysInMonth, so kDays stays in range.
    if (y < kFirstYear || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    const bool leap = s == 60;
    // A leap second keeps the seconds of :59 plus its flag, so 23:59:60 gives the same seconds as
    // 23:59:59.
    return UtcTime{daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + (leap ? 59 : s), leap};
}

// A leap second is only ever the last second of a UTC day.
bool validLeapSecond(const UtcTime& t) {
    // The double modulo keeps the remainder in 0 to 86399 for negative seconds too.
    return !t.leapSecond || ((t.seconds % 86400) + 86400) % 86400 == 86399;
}

}  // namespace

CivilDate civilFromDays(std::int64_t days) {
    // Moving the epoch to 0000-03-01 makes February end a year. Worked example: days 0 becomes
    // 719468, giving era 4, doe 135080, yoe 369, doy 306 and mp 10, so day 1, month 1, year 369 +
    // 1600 + 1 = 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month, day};
}

std::int64_t daysFromCivil(int y, int m, int d) {
    // January and February count with the year before, as in civilFromDays.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

std::optional<UtcTime> parseUtcTime(std::string_view text) {
    if (text.size() != 19) return std::nullopt;
    const auto t = parseDateTime(text, " T");
    if (!t || !validLeapSecond(*t)) return std::nullopt;
    return t;
}

std::optional<UtcTime> parseIsoTime(std::string_view text, bool* outsideYears) {
    if (outsideYears) *outsideYears = false;
    auto base = parseDateTime(text, "T ");
    if (!base) return std::nullopt;
    std::size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // A '.' without digits is refused; the fraction's digits are skipped, not kept.
        if (i == start) return std::nullopt;
    }
    const std::string_view zone = text.substr(i);
    if (!zone.empty() && zone != "Z" && zone != "z") {
        int h = 0, m = 0;
        if ((zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, h)) return std::nullopt;
        if (zone.size() == 6 && zone[3] == ':' && digits(zone, 4, 2, m)) {
        } else if (zone.size() == 5 && digits(zone, 3, 2, m)) {
        } else if (zone.size() != 3) {
            return std::nullopt;
        }
        if (h > 23 || m > 59) return std::nullopt;
        const std::int64_t offset = h * 3600 + m * 60;
        // Local time minus its offset is UTC: "+01:00" subtracts 3600 seconds.
        base->seconds += zone[0] == '+' ? -offset : offset;
    }
    // This runs after the offset, so "00:59:60+01:00" is accepted as 23:59:60 UTC.
    if (!validLeapSecond(*base)) return std::nullopt;
    static const std::int64_t kFirst = daysFromCivil(kFirstYear, 1, 1) * 86400;
    static const std::int64_t kAfterLast = daysFromCivil(kLastYear + 1, 1, 1) * 86400;
    if (base->seconds < kFirst || base->seconds >= kAfterLast) {
        if (outsideYears) *outsideYears = true;
        return std::nullopt;
    }
    return base;
}

std::size_t writeUtcTime(std::int64_t seconds, char* out) {
    // Floor division: seconds -1 give day -1 and rest 86399, that is 1969-12-31 23:59:59.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const auto [y, m, d] = civilFromDays(days);
    char* p = out;
    // v in at least width digits; v is never negative here.
    const auto put = [&p](std::int64_t v, int width, char after) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n < width) digits[n++] = '0';
        while (n > 0) *p++ = digits[--n];
        if (after) *p++ = after;
    };
    put(y, 4, '-');
    put(m, 2, '-');
    put(d, 2, ' ');
    put(rest / 3600, 2, ':');
    put(rest / 60 % 60, 2, ':');
    put(rest % 60, 2, 0);
    return static_cast<std::size_t>(p - out);
}

std::string formatUtcTime(UtcTime time) {
    // Same floor division as writeUtcTime, so the year checked is the year written.
    const std::int64_t days = time.seconds / 86400 - (time.seconds % 86400 < 0 ? 1 : 0);
    const std::int64_t year = civilFromDays(days).year;
    if (year < kFirstYear || year > kLastYear) return "";
    char text[kLongestUtcTimeText];
    std::string out(text, writeUtcTime(time.seconds, text));
    // 23:59:60 is written over the 23:59:59 whose seconds it has.
    if (time.leapSecond) {
        // Within the checked years the text is 19 characters, with the seconds at indexes 17 and
        // 18; 59 plus one writes "60".
        const int second = (out[17] - '0') * 10 + (out[18] - '0') + 1;
        out[17] = static_cast<char>('0' + second / 10);
        out[18] = static_cast<char>('0' + second % 10);
    }
    return out;
}

std::size_t writeReceiveTime(std::uint64_t ms, char* out) {
    char full[kLongestUtcTimeText];
    const std::size_t n = std::min<std::size_t>(writeUtcTime(static_cast<std::int64_t>(ms / 1000), full), kTimestampLength);
    std::memcpy(out, full, n);
    return n;
}

std::string formatReceiveTime(std::uint64_t ms) {
    char buf[kTimestampLength];
    return std::string(buf, writeReceiveTime(ms, buf));
}

std::int64_t receiveMs(const UtcTime& text, std::uint64_t binaryMs) {
    // If the binary time falls in the text's second, its milliseconds are kept: text second S with
    // binary S*1000+250 returns that value, while a binary time in another second gives S*1000.
    if (!text.leapSecond && static_cast<std::int64_t>(binaryMs / 1000) == text.seconds) return static_cast<std::int64_t>(binaryMs);
    return text.seconds * 1000 + (text.leapSecond ? 999 : 0);
}

}  // namespace orvek
