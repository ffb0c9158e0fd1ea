// The archived frames that a piece of new frames may repeat, found by digest,
// and the two rules by which a frame is the same transmission as one of them:
// with a time, an archived frame of the same bytes within the window of
// kSameTransmissionMs; without, the n-th archived frame without a time of the
// same bytes is the n-th such frame read. Both archive back ends write by
// these rules, so that an SQLite file and a shared database keep the same frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/archive.h"

namespace orvek::archive {

// Frame: any record with `std::optional<std::int64_t> timeMs`. A lookup per
// frame in an index of digests cost more than the inserts, so the candidates
// are read once per piece and chained here by digest (digests may collide).
template <class Frame>
class KnownFrames {
public:
    explicit KnownFrames(std::size_t expectedDigests) { chains_.reserve(expectedDigests); }

    // Adds a frame at the end of its digest's chain (in id order for frames
    // without a time).
    void remember(std::int64_t digest, const Frame& frame) {
        const auto at = static_cast<std::int32_t>(frames_.size());
        frames_.push_back({frame, -1});
        auto [it, fresh] = chains_.try_emplace(digest, at, at);
        if (!fresh) {
            frames_[static_cast<std::size_t>(it->second.second)].next = at;
            it->second.second = at;
        }
    }

    // Calls visit(frame) for each frame of the digest with a time within the
    // window around timeMs, in the order remembered.
    template <class Visit>
    void forEachNear(std::int64_t digest, std::int64_t timeMs, Visit visit) const {
        for (std::int32_t i = first(digest); i >= 0; i = frames_[static_cast<std::size_t>(i)].next) {
            const Frame& f = frames_[static_cast<std::size_t>(i)].frame;
            if (f.timeMs && *f.timeMs >= timeMs - kSameTransmissionMs && *f.timeMs <= timeMs + kSameTransmissionMs) visit(f);
        }
    }

    // The frame without a time that the seen-th frame without a time of the
    // digest repeats, when same(frame) says its bytes are those; else null.
    template <class Same>
    const Frame* timelessMatch(std::int64_t digest, std::int64_t seen, Same same) const {
        std::int64_t n = 0;
        for (std::int32_t i = first(digest); i >= 0; i = frames_[static_cast<std::size_t>(i)].next) {
            const Frame& f = frames_[static_cast<std::size_t>(i)].frame;
            if (f.timeMs || n++ != seen) continue;
            return same(f) ? &f : nullptr;
        }
        return nullptr;
    }

private:
    struct Entry {
        Frame frame;
        std::int32_t next;  // the next frame of the same digest, -1 for none
    };

    std::int32_t first(std::int64_t digest) const {
        const auto found = chains_.find(digest);
        return found == chains_.end() ? -1 : found->second.first;
    }

    std::vector<Entry> frames_;
    // The first and last frame of each digest's chain.
    std::unordered_map<std::int64_t, std::pair<std::int32_t, std::int32_t>> chains_;
};

}  // namespace orvek::archive
