#include "input/kiss_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/decoder.h"

namespace orvek {

namespace {

constexpr unsigned char kFend = 0xC0;
constexpr unsigned char kFesc = 0xDB;
constexpr unsigned char kTfend = 0xDC;
constexpr unsigned char kTfesc = 0xDD;

// Replaces every pair FESC `second` by `replacement`, scanning from the start;
// a replaced pair is not scanned again. Returns the new length.
std::size_t replacePairs(unsigned char* data, std::size_t n, unsigned char second, unsigned char replacement) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (data[i] == kFesc && i + 1 < n && data[i + 1] == second) {
            data[out++] = replacement;
            ++i;
        } else {
            data[out++] = data[i];
        }
    }
    return out;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

namespace {

// Writes v as at least `width` decimal digits at p; returns the end.
char* putNumber(char* p, std::int64_t v, int width) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width) tmp[n++] = '0';
    while (n > 0) *p++ = tmp[--n];
    return p;
}

// The receive time text of a millisecond count, cut to 19 characters;
// returns its length.
std::size_t writeReceiveTime(std::uint64_t ms, char* out) {
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    const std::int64_t secs = static_cast<std::int64_t>(ms / 1000);
    std::int64_t days = secs / 86400;
    const std::int64_t sod = secs % 86400;
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;
    char buf[48];
    char* p = putNumber(buf, year, 4);
    *p++ = '-';
    p = putNumber(p, month, 2);
    *p++ = '-';
    p = putNumber(p, day, 2);
    *p++ = ' ';
    p = putNumber(p, sod / 3600, 2);
    *p++ = ':';
    p = putNumber(p, sod / 60 % 60, 2);
    *p++ = ':';
    p = putNumber(p, sod % 60, 2);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(p - buf), kTimestampLength);
    std::memcpy(out, buf, n);
    return n;
}

}  // namespace

std::string formatReceiveTime(std::uint64_t ms) {
    char buf[kTimestampLength];
    return std::string(buf, writeReceiveTime(ms, buf));
}

void readKissBytes(TelemetryStore& store, std::string_view bytes, FrameLog& log, FileOutcome& outcome) {
    const bool logging = log.enabled();
    std::vector<unsigned char> scratch;
    std::string line;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* fend = static_cast<const char*>(std::memchr(p, kFend, static_cast<std::size_t>(end - p)));
        if (!fend) break;  // bytes after the last FEND form no frame
        const std::size_t len = static_cast<std::size_t>(fend - p);
        const auto* piece = reinterpret_cast<const unsigned char*>(p);
        p = fend + 1;
        if (len == 0) continue;

        const unsigned char* data = piece;
        std::size_t n = len;
        if (std::memchr(piece, kFesc, len)) {
            scratch.assign(piece, piece + len);
            n = replacePairs(scratch.data(), n, kTfesc, kFesc);
            n = replacePairs(scratch.data(), n, kTfend, kFend);
            data = scratch.data();
        }
        if (n > static_cast<std::size_t>(kFrameBufferSize)) {
            ++outcome.oversizedPieces;  // does not fit the buffer: skipped, buffer untouched
            continue;
        }
        FrameBuffer& frame = store.frame;
        const int count = static_cast<int>(n) - 1;
        frame.count = static_cast<std::int16_t>(count);
        std::memcpy(frame.bytes.data(), data, n);

        if (frame.bytes[0] == 9) {
            if (count == 8 && frame.bytes[1] == 0 && frame.bytes[2] == 0) {
                std::uint64_t ms = 0;
                for (int i = 1; i <= 8; ++i) ms = (ms << 8) | frame.bytes[static_cast<std::size_t>(i)];
                char text[kTimestampLength];
                store.receiveTimestamp.assign(text, writeReceiveTime(ms, text));
            } else {
                store.receiveTimestamp.assign(reinterpret_cast<const char*>(frame.bytes.data() + 1),
                                              static_cast<std::size_t>(count < kTimestampLength ? count : kTimestampLength));
            }
            continue;
        }

        if (logging) {
            line.assign(store.receiveTimestamp);
            line += " | ";
            line += countPicture(count);
            line += " | ";
            const std::size_t at = line.size();
            line.resize(at + 2 * static_cast<std::size_t>(count));
            for (int i = 1; i <= count; ++i) {
                const unsigned char b = frame.bytes[static_cast<std::size_t>(i)];
                line[at + 2 * static_cast<std::size_t>(i - 1)] = kHexDigits[b >> 4];
                line[at + 2 * static_cast<std::size_t>(i - 1) + 1] = kHexDigits[b & 15];
            }
            log.appendLine(line);
        }
        ++outcome.dataFrames;
        if (const DecodeResult r = decodeFrame(store); r.status == DecodeStatus::HistoryFull)
            ++outcome.notStored[static_cast<std::size_t>(r.typeNumber() - 1)];
    }
}

FileOutcome readKissFile(TelemetryStore& store, const std::string& path, FrameLog& log) {
    FileOutcome outcome;
    outcome.path = path;
    std::string bytes;
    if (!readWholeFile(path, bytes, outcome.error)) {
        outcome.readable = false;
        return outcome;
    }
    readKissBytes(store, bytes, log, outcome);
    return outcome;
}

}  // namespace orvek
