#include "input/kiss_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/decoder.h"
#include "input/kiss_escape.h"
#include "input/stream_file.h"
#include "input/utc_time.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvek {

namespace {

constexpr unsigned char kFend = kKissFend;
constexpr unsigned char kFesc = kKissFesc;

// The first b in [p, end), or nullptr.
const unsigned char* findByte(const unsigned char* p, const unsigned char* end, unsigned char b) {
    return static_cast<const unsigned char*>(std::memchr(p, b, static_cast<std::size_t>(end - p)));
}

// The first FEND or FESC in [p, end), or end. Most frames hold no escape:
// one search finds where such a frame ends and shows that it needs no
// unescaping, where a search for each byte would go over it twice.
const unsigned char* findFendOrFesc(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i fend = _mm_set1_epi8(static_cast<char>(kFend));
    const __m128i fesc = _mm_set1_epi8(static_cast<char>(kFesc));
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, fend), _mm_cmpeq_epi8(chunk, fesc)));
        if (mask != 0) return p + std::countr_zero(static_cast<unsigned>(mask));
    }
    for (; p < end; ++p)
        if (*p == kFend || *p == kFesc) return p;
    return end;
#else
    const unsigned char* fend = findByte(p, end, kFend);
    if (!fend) fend = end;
    const unsigned char* fesc = findByte(p, fend, kFesc);
    return fesc ? fesc : fend;
#endif
}

}  // namespace

std::size_t KissStreamDecoder::receiveTimeText(std::uint64_t ms, char* out) {
    const std::uint64_t secs = ms / 1000;
    const std::uint64_t day = secs / 86400;
    if (day != dateDay_) {
        char full[kTimestampLength];
        const std::size_t n = writeReceiveTime(ms, full);
        if (n != kTimestampLength || full[4] != '-' || full[10] != ' ') {
            dateDay_ = ~std::uint64_t{0};  // a year beyond 9999: written whole every time
            std::memcpy(out, full, n);
            return n;
        }
        std::memcpy(date_, full, sizeof date_);
        dateDay_ = day;
    }
    std::memcpy(out, date_, sizeof date_);
    const auto two = [](char* p, std::uint64_t v) {
        p[0] = static_cast<char>('0' + v / 10);
        p[1] = static_cast<char>('0' + v % 10);
    };
    const std::uint64_t sod = secs % 86400;
    two(out + 11, sod / 3600);
    out[13] = ':';
    two(out + 14, sod / 60 % 60);
    out[16] = ':';
    two(out + 17, sod % 60);
    return kTimestampLength;
}

namespace {

// An escaped frame is at most twice as long as the frame it stands for
// (every byte escaped): an unfinished frame longer than this is already too
// long for the frame buffer, whatever follows it.
constexpr std::size_t kLongestEscapedFrame = 2 * static_cast<std::size_t>(kFrameBufferSize);

}  // namespace

KissStreamDecoder::KissStreamDecoder(FrameDecoder& decoder, FrameLog& log, FileOutcome& outcome)
    : decoder_(decoder), log_(log), outcome_(outcome) {}

void KissStreamDecoder::keep(const unsigned char* data, std::size_t n) {
    if (pendingTooLong_) return;
    if (pending_.size() + n > kLongestEscapedFrame) {
        pendingTooLong_ = true;
        pending_.clear();
        return;
    }
    pending_.insert(pending_.end(), data, data + n);
}

void KissStreamDecoder::settleReceiveTime() {
    if (!timePending_) return;
    timePending_ = false;
    char text[kTimestampLength];
    decoder_.setReceiveTime(std::string_view(text, receiveTimeText(pendingTimeMs_, text)), pendingTimeMs_);
}

void KissStreamDecoder::feed(std::string_view bytes) {
    outcome_.bytesRead += bytes.size();
    logged_ = log_.enabled();  // asked once a piece, not once a frame
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* p = begin;
    const unsigned char* const end = p + bytes.size();
    while (p < end && !stopped_) {
        if (*p == kFend && pending_.empty() && !pendingTooLong_) {
            ++p;  // an empty piece, as between two frames: nothing to do
            continue;
        }
        const bool whole = pending_.empty() && !pendingTooLong_;
        const unsigned char* stop = whole ? findFendOrFesc(p, end) : end;
        if (whole && stop < end && *stop == kFend) {
            // The whole frame lies in this piece and holds no escape.
            processPlainPiece(p, static_cast<std::size_t>(stop - p));
            p = stop + 1;
            continue;
        }
        // No FEND lies before stop: the search for one goes on from there.
        const unsigned char* fend = findByte(whole ? stop : p, end, kFend);
        if (!fend) {
            keep(p, static_cast<std::size_t>(end - p));
            p = end;
            break;
        }
        const std::size_t len = static_cast<std::size_t>(fend - p);
        if (whole) {
            processPiece(p, len);  // the whole frame lies in this piece
        } else {
            keep(p, len);
            if (pendingTooLong_)
                ++outcome_.oversizedPieces;  // does not fit the buffer: skipped, buffer untouched
            else
                processPiece(pending_.data(), pending_.size());
            pending_.clear();
            pendingTooLong_ = false;
        }
        p = fend + 1;
    }
    settleReceiveTime();
}

void KissStreamDecoder::feedZeros(std::uint64_t count) {
    outcome_.bytesRead += count;
    static const unsigned char kZeros[256] = {};
    while (count > 0 && !pendingTooLong_) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof kZeros));
        keep(kZeros, n);
        count -= n;
    }
}

void KissStreamDecoder::finish() {
    pending_.clear();
    pendingTooLong_ = false;
}

void KissStreamDecoder::processPiece(const unsigned char* piece, std::size_t len) {
    if (len == 0) return;
    FrameBuffer& frame = decoder_.buffer();
    std::size_t n;
    if (len <= static_cast<std::size_t>(kFrameBufferSize)) {
        // Unescaping never lengthens: the frame fits, and goes straight into the buffer.
        n = unescapeKiss(piece, len, frame.bytes.data(), kKissBytes);
    } else {
        // It may not fit: unescaped apart, so that the buffer stays untouched if it does not.
        if (scratch_.size() < len) scratch_.resize(len);
        n = unescapeKiss(piece, len, scratch_.data(), kKissBytes);
        if (n > static_cast<std::size_t>(kFrameBufferSize)) {
            ++outcome_.oversizedPieces;  // does not fit the buffer: skipped, buffer untouched
            return;
        }
        std::memcpy(frame.bytes.data(), scratch_.data(), n);
    }
    applyFrame(piece, len, n);
}

void KissStreamDecoder::processPlainPiece(const unsigned char* piece, std::size_t len) {
    if (len == 0) return;
    if (len > static_cast<std::size_t>(kFrameBufferSize)) {
        ++outcome_.oversizedPieces;  // does not fit the buffer: skipped, buffer untouched
        return;
    }
    std::memcpy(decoder_.buffer().bytes.data(), piece, len);
    applyFrame(piece, len, len);
}

void KissStreamDecoder::applyFrame(const unsigned char* piece, std::size_t len, std::size_t n) {
    FrameBuffer& frame = decoder_.buffer();
    const int count = static_cast<int>(n) - 1;
    frame.count = static_cast<std::int16_t>(count);
    if (onFrame) {
        settleReceiveTime();
        onFrame(std::string_view(reinterpret_cast<const char*>(piece), len), frame);
        if (dropped_) {
            dropped_ = false;
            if (frame.bytes[0] != kKissTimeCommand) return;
        }
    }

    if (frame.bytes[0] == kKissTimeCommand) {
        if (count == kKissTimeBytes && frame.bytes[1] == 0 && frame.bytes[2] == 0) {
            std::uint64_t ms = 0;
            for (int i = 1; i <= kKissTimeBytes; ++i) ms = (ms << 8) | frame.bytes[static_cast<std::size_t>(i)];
            pendingTimeMs_ = ms;
            timePending_ = true;
        } else {
            timePending_ = false;
            decoder_.setReceiveTime(std::string_view(reinterpret_cast<const char*>(frame.bytes.data() + 1),
                                                     static_cast<std::size_t>(count < kTimestampLength ? count : kTimestampLength)));
        }
        return;
    }

    const bool logged = logged_;
    if (timePending_ && (logged || onDecoded || decoder_.hasSinks() || decoder_.wouldStore())) settleReceiveTime();
    const bool ui = isAx25UiFrame(frame);
    if (!ui) ++outcome_.notUiFrames;
    if (logged) {
        log_.appendFrame(decoder_.receiveTime(), std::span<const std::uint8_t>(frame.bytes.data() + 1, static_cast<std::size_t>(count)));
        if (!ui && markNotUiFrames) log_.appendLine(kNotUiFrameLine);
    }
    ++outcome_.dataFrames;
    const DecodeResult result = decoder_.decodeBuffer(source).result;
    if (result.status == DecodeStatus::HistoryFull) ++outcome_.notStored[typeIndex(result.type)];
    if (onDecoded)
        onDecoded(result.status == DecodeStatus::Ignored ? std::nullopt : std::optional<FrameType>(result.type),
                  result.status == DecodeStatus::Stored);
}

void readKissBytes(FrameDecoder& frames, std::string_view bytes, FrameLog& log, FileOutcome& outcome) {
    KissStreamDecoder decoder(frames, log, outcome);
    decoder.feed(bytes);
    decoder.finish();
}

FileOutcome readKissFile(FrameDecoder& frames, const std::string& path, FrameLog& log, ReadProgress* progress) {
    FileOutcome outcome;
    outcome.path = path;
    KissStreamDecoder decoder(frames, log, outcome);
    // Frames read before a read error stay stored; the file is reported unreadable.
    if (!readFileInto(path, decoder, outcome.error, progress)) outcome.readable = false;
    decoder.finish();
    return outcome;
}

}  // namespace orvek
