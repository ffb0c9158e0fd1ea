#include "input/received_frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <unordered_map>

#include "core/decoder.h"
#include "input/hex_digits.h"
#include "input/kiss_escape.h"
#include "input/text_dump_reader.h"

namespace orvek {

namespace {

constexpr std::size_t kSkipNotesShown = 20;

std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n) {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace

void decodeReceivedFrame(FrameDecoder& decoder, const std::uint8_t* bytes, std::size_t size,
                         std::string_view receiveTime, FrameLog& log, FileOutcome& outcome, std::string_view source) {
    const ReceiveTime time{receiveTime.substr(0, kTimestampLength), decoder.receiveTimeMs()};
    // Without a frame log, a frame that fits the buffer and does not start
    // with the KISS framing C0 00 leaves the buffer as its dump would: the
    // bytes from index 1, a 0 after them, the count its length. Copied
    // directly, it saves writing and reading its hex text.
    const bool framed = startsKissDataFrame(bytes, size);
    if (!log.enabled() && !framed && size + 2 <= static_cast<std::size_t>(kFrameBufferSize - 1)) {
        decoder.buffer().bytes[size + 1] = 0;
        const DecodedFrame frame = decoder.decode({bytes, size}, time, source);
        if (!isAx25UiFrame(frame.buffer)) ++outcome.notUiFrames;
        ++outcome.dataFrames;
        if (frame.result.status == DecodeStatus::HistoryFull) ++outcome.notStored[typeIndex(frame.result.type)];
        return;
    }
    decoder.setReceiveTime(time.text);
    std::string block(2 * size, '0');
    writeUpperHex(bytes, size, block.data());
    processDumpBlock(decoder, block, log, outcome, source);
}

std::optional<std::string> appendHexBytes(std::string_view hex, std::vector<std::uint8_t>& out) {
    // Bytes are gathered in a reused buffer and appended whole: growing out
    // itself first would clear memory only to overwrite it.
    thread_local std::vector<std::uint8_t> scratch;
    if (scratch.size() < hex.size() / 2 + 1) scratch.resize(hex.size() / 2 + 1);
    std::uint8_t* const first = scratch.data();
    std::uint8_t* w = first;
    int high = -1;
    std::size_t digitCount = 0;
    for (char c : hex) {
        const int v = kHexDigitValue[static_cast<unsigned char>(c)];
        if (v < 0) {
            if (c == ' ' || c == '\t') continue;
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F) return std::string("not hex: '") + c + "'";
            char code[2];
            writeUpperHex(&u, 1, code);
            return std::string("not hex: byte 0x").append(code, 2);
        }
        ++digitCount;
        if (high < 0) {
            high = v;
        } else {
            *w++ = static_cast<std::uint8_t>(high << 4 | v);
            high = -1;
        }
    }
    if (high >= 0) {
        return "odd number of hex digits (" + std::to_string(digitCount) + ")";
    }
    if (digitCount == 0) return std::string("no frame bytes");
    out.insert(out.end(), first, w);
    return std::nullopt;
}

namespace {
// Large enough that the blocks' own bookkeeping is nothing, small enough that
// the last one's unused end is nothing beside the frames.
constexpr std::size_t kBlockSize = std::size_t{4} << 20;
}  // namespace

std::uint8_t* ReceivedFrames::place(std::size_t size) {
    if (size > blockFree_) {
        const std::size_t n = std::max(size, kBlockSize);
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(n));
        next_ = blocks_.back().get();
        blockFree_ = n;
    }
    std::uint8_t* at = next_;
    next_ += size;
    blockFree_ -= size;
    return at;
}

void ReceivedFrames::addFrom(std::size_t mark, UtcTime receivedAt) {
    const std::size_t size = staging_.size() - mark;
    std::uint8_t* at = place(size);
    if (size > 0) std::memcpy(at, staging_.data() + mark, size);
    staging_.resize(mark);
    entries_.push_back({receivedAt.seconds * 2 + (receivedAt.leapSecond ? 1 : 0), at, static_cast<std::uint32_t>(size),
                        source_});
}

void ReceivedFrames::add(UtcTime receivedAt, const std::uint8_t* data, std::size_t size) {
    const std::size_t at = staging_.size();
    staging_.insert(staging_.end(), data, data + size);
    addFrom(at, receivedAt);
}

namespace {
constexpr std::size_t kFramesPerProgressReport = 1024;
}  // namespace

std::size_t ReceivedFrames::decodeInTimeOrder(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome,
                                              ReadProgress* progress) {
    for (Entry& e : entries_) e.source = 0;
    return decodeInTimeOrder(decoder, log, std::vector<FileOutcome*>{&outcome}, progress);
}

std::size_t ReceivedFrames::decodeInTimeOrder(FrameDecoder& decoder, FrameLog& log,
                                              const std::vector<FileOutcome*>& outcomes, ReadProgress* progress) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.receivedAt < b.receivedAt; });
    // Frames kept in the last window, by the hash of their bytes; the queue
    // drops them from the index once they are older than the window.
    std::unordered_multimap<std::uint64_t, std::size_t> recent;
    std::deque<std::pair<std::uint64_t, std::size_t>> queue;
    // An open command that shows its progress may stop the decoding; when it
    // stopped the reading, every frame read so far is decoded.
    const bool mayStop = !readingStopped(progress);
    std::size_t i = 0;
    for (; i < entries_.size(); ++i) {
        if (mayStop && i % kFramesPerProgressReport == 0 && !keepReading(progress, i, entries_.size())) break;
        const Entry& e = entries_[i];
        while (!queue.empty() && entries_[queue.front().second].receivedAt < e.receivedAt - 2 * kDuplicateWindowSeconds) {
            auto [first, last] = recent.equal_range(queue.front().first);
            for (auto it = first; it != last; ++it)
                if (it->second == queue.front().second) {
                    recent.erase(it);
                    break;
                }
            queue.pop_front();
        }
        const std::uint8_t* p = e.bytes;
        const std::uint64_t h = hashBytes(p, e.size);
        bool duplicate = false;
        auto [first, last] = recent.equal_range(h);
        for (auto it = first; it != last && !duplicate; ++it) {
            const Entry& k = entries_[it->second];
            duplicate = k.size == e.size && std::memcmp(k.bytes, p, e.size) == 0;
        }
        FileOutcome& outcome = *outcomes.at(e.source);
        if (duplicate) {
            ++outcome.duplicatesDropped;
            decoder.skip({{p, e.size}, e.receivedAt >> 1, outcome.path});
            continue;
        }
        recent.emplace(h, i);
        queue.emplace_back(h, i);
        // The inputs are decoded together: the frame sinks are told which
        // one each frame came from.
        decodeReceivedFrame(decoder, p, e.size, formatUtcTime(UtcTime{e.receivedAt >> 1, (e.receivedAt & 1) != 0}), log, outcome,
                            outcome.path);
    }
    entries_ = {};
    blocks_.clear();
    next_ = nullptr;
    blockFree_ = 0;
    return i;
}

void noteSkipped(FileOutcome& outcome, std::string text) {
    ++outcome.skippedEntries;
    if (outcome.skipNotes.size() < kSkipNotesShown) outcome.skipNotes.push_back(std::move(text));
}

}  // namespace orvek
