/*
 * Converts between UTC calendar times and millisecond counts, builds numbered frames at steady
 * intervals, and writes them out as a KISS file or a text dump. everyInterval produces the
 * Received entries that kissOf and textDumpOf turn into bytes.
 */
#include "timed_frames.h"

#include <chrono>
#include <ctime>

#include "core/store.h"
#include "kiss_bytes.h"
#include "text_dump.h"

namespace orvek::test {

std::int64_t utcMs(int y, unsigned m, unsigned d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    const sys_days date = year{y} / month{m} / std::chrono::day{d};
    // The date gives whole days since 1970 and the time of day is added in milliseconds. Example:
    // 1970-01-02 00:00:01 gives 86400000 + 1000 = 86401000.
    return duration_cast<milliseconds>(date.time_since_epoch()).count() + ((h * 60 + mi) * 60 + s) * 1000LL + ms;
}

std::string utcText(std::int64_t ms) {
    // The milliseconds within the second are dropped, so 1500 prints as 1970-01-01 00:00:01.
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// n % kTypeCount cycles through the frame types, and seed 1000 + n gives each number its own field
// bytes. Frame 0 and frame kTypeCount share a type but differ in their fields.
Frame frameNumber(unsigned n) { return Frame(typeByteOf(kAllFrameTypes[n % kTypeCount])).fillFields(1000 + n); }

std::vector<Received> everyInterval(unsigned firstNumber, int count, std::int64_t startMs, std::int64_t stepMs, bool asText) {
    std::vector<Received> out;
    for (int i = 0; i < count; ++i)
        out.push_back({startMs + i * stepMs, asText, frameNumber(firstNumber + static_cast<unsigned>(i))});
    return out;
}

std::string kissOf(const std::vector<Received>& frames) {
    std::vector<std::string> pieces;
    for (const Received& r : frames) {
        // A text time piece when asText is set, a binary one otherwise, and none without ms; the
        // data piece always follows.
        if (r.ms && r.asText) pieces.push_back(kissTimeText(utcText(*r.ms)));
        else if (r.ms) pieces.push_back(kissTimeMs(static_cast<std::uint64_t>(*r.ms)));
        pieces.push_back(kissDataPiece(r.frame));
    }
    return kissFile(pieces);
}

std::string textDumpOf(const std::vector<Received>& frames) {
    std::string out;
    // ms is dereferenced without a check, so every frame passed in must carry a time.
    for (const Received& r : frames) out += textDumpBlock(r.frame, DumpOptions().withTime(utcText(*r.ms)));
    return out;
}

}  // namespace orvek::test
