#include "input/received_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <unordered_map>

#include "input/text_dump_reader.h"

namespace orvek {

namespace {

constexpr std::size_t kSkipNotesShown = 20;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

bool digits(std::string_view text, std::size_t at, std::size_t n, int& value) {
    if (at + n > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "YYYY-MM-DD?HH:MM:SS" at the start of text, the separator being one of seps.
std::optional<std::int64_t> parseDateTime(std::string_view text, std::string_view seps) {
    int y, mo, d, h, mi, s;
    if (text.size() < 19 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || seps.find(text[10]) == std::string_view::npos || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s))
        return std::nullopt;
    if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

void decodeReceivedFrame(TelemetryStore& store, const std::uint8_t* bytes, std::size_t size,
                         std::string_view receiveTime, FrameLog& log, FileOutcome& outcome) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    store.receiveTimestamp.assign(receiveTime.substr(0, kTimestampLength));
    std::string block(2 * size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        block[2 * i] = kHex[bytes[i] >> 4];
        block[2 * i + 1] = kHex[bytes[i] & 15];
    }
    processDumpBlock(store, block, log, outcome);
}

std::optional<std::int64_t> parseUtcTime(std::string_view text) {
    if (text.size() != 19) return std::nullopt;
    return parseDateTime(text, " T");
}

std::optional<std::int64_t> parseIsoTime(std::string_view text) {
    const auto base = parseDateTime(text, "T ");
    if (!base) return std::nullopt;
    std::size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == start) return std::nullopt;
    }
    const std::string_view zone = text.substr(i);
    if (zone.empty() || zone == "Z" || zone == "z") return base;
    int h = 0, m = 0;
    if ((zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, h)) return std::nullopt;
    if (zone.size() == 6 && zone[3] == ':' && digits(zone, 4, 2, m)) {
    } else if (zone.size() == 5 && digits(zone, 3, 2, m)) {
    } else if (zone.size() != 3) {
        return std::nullopt;
    }
    if (h > 23 || m > 59) return std::nullopt;
    const std::int64_t offset = h * 3600 + m * 60;
    return zone[0] == '+' ? *base - offset : *base + offset;
}

std::string formatUtcTime(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date of a day count (the inverse of daysFromCivil).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buf;
}

std::optional<std::string> appendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    int high = -1;
    std::size_t digitCount = 0;
    for (char c : hex) {
        if (c == ' ' || c == '\t') continue;
        const int v = hexDigit(c);
        if (v < 0) {
            out.resize(start);
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F) return std::string("not hex: '") + c + "'";
            char code[8];
            std::snprintf(code, sizeof code, "%02X", u);
            return std::string("not hex: byte 0x") + code;
        }
        ++digitCount;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        out.resize(start);
        return "odd number of hex digits (" + std::to_string(digitCount) + ")";
    }
    if (digitCount == 0) return std::string("no frame bytes");
    return std::nullopt;
}

void ReceivedFrames::addFrom(std::size_t mark, std::int64_t receivedAt) {
    entries_.push_back({receivedAt, mark, static_cast<std::uint32_t>(bytes_.size() - mark)});
}

void ReceivedFrames::add(std::int64_t receivedAt, const std::uint8_t* data, std::size_t size) {
    const std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), data, data + size);
    addFrom(at, receivedAt);
}

void ReceivedFrames::decodeInTimeOrder(TelemetryStore& store, FrameLog& log, FileOutcome& outcome) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.receivedAt < b.receivedAt; });
    // Frames kept in the last window, by the hash of their bytes; the queue
    // drops them from the index once they are older than the window.
    std::unordered_multimap<std::uint64_t, std::size_t> recent;
    std::deque<std::pair<std::uint64_t, std::size_t>> queue;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        while (!queue.empty() && entries_[queue.front().second].receivedAt < e.receivedAt - kDuplicateWindowSeconds) {
            auto [first, last] = recent.equal_range(queue.front().first);
            for (auto it = first; it != last; ++it)
                if (it->second == queue.front().second) {
                    recent.erase(it);
                    break;
                }
            queue.pop_front();
        }
        const std::uint8_t* p = bytes_.data() + e.offset;
        const std::uint64_t h = hashBytes(p, e.size);
        bool duplicate = false;
        auto [first, last] = recent.equal_range(h);
        for (auto it = first; it != last && !duplicate; ++it) {
            const Entry& k = entries_[it->second];
            duplicate = k.size == e.size && std::memcmp(bytes_.data() + k.offset, p, e.size) == 0;
        }
        if (duplicate) {
            ++outcome.duplicatesDropped;
            continue;
        }
        recent.emplace(h, i);
        queue.emplace_back(h, i);
        decodeReceivedFrame(store, p, e.size, formatUtcTime(e.receivedAt), log, outcome);
    }
    entries_ = {};
    bytes_ = {};
}

void noteSkipped(FileOutcome& outcome, std::string text) {
    ++outcome.skippedEntries;
    if (outcome.skipNotes.size() < kSkipNotesShown) outcome.skipNotes.push_back(std::move(text));
}

}  // namespace orvek
