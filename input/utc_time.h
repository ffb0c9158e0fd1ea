// Receive times in UTC: the one place where this program reads a date and
// time, writes one, and turns a day count into a calendar date (the readers
// of KISS files, SatNOGS inputs and text dumps all go through it).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvek {

// A receive time: seconds since 1970-01-01 00:00:00 UTC (negative before),
// and whether it is a leap second. A leap second 23:59:60 has the seconds of
// 23:59:59 of its day: it comes after that second and before the next day.
struct UtcTime {
    std::int64_t seconds = 0;
    bool leapSecond = false;
    friend auto operator<=>(const UtcTime&, const UtcTime&) = default;
};

// The receive times read and written: the years 0001 to 9999 (proleptic
// Gregorian calendar, UTC).
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// "YYYY-MM-DD HH:MM:SS" (also with "T" between date and time), UTC, in the
// years 0001 to 9999, 23:59:60 a leap second; nothing for any other text or
// an impossible date or time.
std::optional<UtcTime> parseUtcTime(std::string_view text);
// ISO 8601 as the SatNOGS DB API writes it: "2021-01-05T22:28:09Z", with an
// optional fraction of a second (dropped) and "Z", "+HH:MM", "+HHMM", "+HH"
// or no zone (taken as UTC). A time whose UTC falls outside the years 0001 to
// 9999 is refused, with outsideYears set when given; :60 is read only where
// it is 23:59:60 UTC.
std::optional<UtcTime> parseIsoTime(std::string_view text, bool* outsideYears = nullptr);
// "YYYY-MM-DD HH:MM:SS" (UTC), "23:59:60" for a leap second; empty outside
// the years 0001 to 9999.
std::string formatUtcTime(UtcTime time);
inline std::string formatUtcTime(std::int64_t seconds) { return formatUtcTime(UtcTime{seconds, false}); }
// The second a count of milliseconds since 1970 falls in (also before 1970),
// and that second's text as formatUtcTime writes it.
constexpr std::int64_t secondOfMs(std::int64_t ms) { return ms / 1000 - (ms % 1000 < 0 ? 1 : 0); }
inline std::string formatUtcTimeOfMs(std::int64_t ms) { return formatUtcTime(secondOfMs(ms)); }
// The same text without the limit on years, for the seconds of the years 0
// on: a year past 9999 in as many digits as it takes. Writes at most
// kLongestUtcTimeText characters to out and returns how many.
constexpr std::size_t kLongestUtcTimeText = 40;
std::size_t writeUtcTime(std::int64_t seconds, char* out);

// The receive time text of a binary receive time (milliseconds since 1970,
// as a KISS receive-time frame carries it): writeUtcTime's text of its
// second, cut to "YYYY-MM-DD HH:MM:SS"'s 19 characters. writeReceiveTime
// writes it to out (room for 19) and returns its length.
std::size_t writeReceiveTime(std::uint64_t ms, char* out);
std::string formatReceiveTime(std::uint64_t ms);

// A frame's receive time in milliseconds from its time text (read) and the
// binary time that came with it: the binary time when the text is its
// second, else the text's second; a leap second at its last millisecond,
// after 23:59:59 and before the next day.
std::int64_t receiveMs(const UtcTime& text, std::uint64_t binaryMs);

// The calendar date (proleptic Gregorian) of a day count since 1970-01-01,
// for any count, also outside the years written above; and back. A day past
// the end of its month counts on into the next month.
struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};
CivilDate civilFromDays(std::int64_t days);
std::int64_t daysFromCivil(int year, int month, int day);

}  // namespace orvek
