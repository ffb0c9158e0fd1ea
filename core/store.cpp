#include "core/store.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/catalogue.h"

namespace orvek {

SlotRange slotRange(FrameType type) { return frameTypeInfo(type).range; }

std::optional<FrameType> typeOfSlot(SlotIndex slot) {
    for (const FrameTypeInfo& t : frameTypes())
        if (slot >= t.range.first && slot <= t.range.last) return t.type;
    return std::nullopt;
}

int typeByteOf(FrameType type) { return frameTypeInfo(type).typeByte; }

std::optional<FrameType> typeOfTypeByte(int typeByte) {
    if (typeByte < 0 || typeByte > 255) return std::nullopt;
    const FrameTypeInfo* t = frameTypeOfTypeByte(static_cast<std::uint8_t>(typeByte));
    if (!t) return std::nullopt;
    return t->type;
}

SlotValues::SlotValues(SlotRange range)
    : first_(static_cast<std::uint16_t>(range.first)), size_(static_cast<std::uint16_t>(range.last - range.first + 1)) {}

double& SlotValues::operator[](std::size_t slot) {
    const std::size_t i = slot - first_;
    if (i >= size_) throw std::out_of_range("slot of another frame type");
    return data_[i];
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Every history at full capacity, plus what the buffer resource may spend on
// alignment, rounded up to whole huge pages.
constexpr std::size_t recordBlockSize() {
    const std::size_t bytes = (sizeof(TelemetryRecord) * kHistoryCapacity + alignof(TelemetryRecord)) * kTypeCount;
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}
}  // namespace

TelemetryStore::RecordBlock::RecordBlock()
    : size_(recordBlockSize()), data_(::operator new(size_, std::align_val_t{kHugePage})) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are off, the block fills page by page.
    (void)madvise(data_, size_, MADV_HUGEPAGE);
#endif
}

TelemetryStore::RecordBlock::~RecordBlock() { ::operator delete(data_, std::align_val_t{kHugePage}); }

TelemetryStore::TelemetryStore() {
    for (auto& h : histories_) h.reserve(kHistoryCapacity);
}

void TelemetryStore::resetCounts() {
    counts_.fill(0);
    starts_.fill(0);
    // clear() keeps the reserved room: the next command makes its records in place.
    for (auto& h : histories_) h.clear();
}

const TelemetryRecord& TelemetryStore::record(FrameType type, int n) const {
    if (n < 1 || n > kHistoryCapacity) throw std::out_of_range("record out of range");
    static const TelemetryRecord fresh;
    const auto& history = histories_[typeIndex(type)];
    if (n > counts_[typeIndex(type)]) return fresh;
    return history[placeOf(type, n)];
}

TelemetryRecord* TelemetryStore::append(FrameType type) {
    int& c = counts_[typeIndex(type)];
    if (c >= kHistoryCapacity) return nullptr;
    ++c;
    auto& history = histories_[typeIndex(type)];
    const std::size_t i = placeOf(type, c);
    if (i == history.size()) history.push_back(TelemetryRecord{{}, {}, SlotValues(slotRange(type))});
    return &history[i];
}

bool TelemetryStore::append(FrameType type, const TelemetryRecord& record) {
    int& c = counts_[typeIndex(type)];
    if (c >= kHistoryCapacity) return false;
    ++c;
    auto& history = histories_[typeIndex(type)];
    const std::size_t i = placeOf(type, c);
    if (i == history.size()) history.push_back(record);
    else history[i] = record;
    return true;
}

bool TelemetryStore::dropOldest(FrameType type) {
    int& c = counts_[typeIndex(type)];
    if (c < kHistoryCapacity) return false;
    auto& history = histories_[typeIndex(type)];
    const std::size_t oldest = placeOf(type, 1);
    // The place freed holds a fresh record, as an unreached one does: the
    // next record appended is made there. Only the type's slots are cleared
    // (the others were never written): a live session does this for every
    // frame, and a whole new record costs twice the memory traffic.
    TelemetryRecord& freed = history[oldest];
    freed.link = std::string_view();
    freed.timestamp = std::string_view();
    freed.values.clear();
    int& start = starts_[typeIndex(type)];
    start = start + 1 == kHistoryCapacity ? 0 : start + 1;
    --c;
    return true;
}

}  // namespace orvek
