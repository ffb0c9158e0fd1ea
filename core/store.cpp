#include "core/store.h"

#include <algorithm>
#include <stdexcept>

namespace orvek {

namespace {
constexpr SlotRange kRanges[kTypeCount] = {
    {39, 84},    // 1 General
    {86, 144},   // 2 Power
    {0, 38},     // 3 OBDH
    {145, 187},  // 4 AOCS
    {188, 236},  // 5 FDIR/TMTC
};
}  // namespace

SlotRange slotRange(int type) {
    if (type < 1 || type > kTypeCount) throw std::out_of_range("frame type out of range");
    return kRanges[type - 1];
}

int typeOfSlot(SlotIndex slot) {
    if (slot < 0) return 0;
    if (slot <= 38) return 3;
    if (slot <= 84) return 1;
    if (slot == kUnusedSlot) return 0;
    if (slot <= 144) return 2;
    if (slot <= 187) return 4;
    if (slot <= 236) return 5;
    return 0;
}

int typeByteOf(int type) { return type + 2; }

int typeOfTypeByte(int typeByte) { return (typeByte >= 3 && typeByte <= 7) ? typeByte - 2 : 0; }

SlotValues::SlotValues(SlotRange range)
    : first_(static_cast<std::uint16_t>(range.first)), size_(static_cast<std::uint16_t>(range.last - range.first + 1)) {}

double& SlotValues::operator[](std::size_t slot) {
    const std::size_t i = slot - first_;
    if (i >= size_) throw std::out_of_range("slot of another frame type");
    return data_[i];
}

TelemetryStore::TelemetryStore() {
    for (auto& h : histories_) h.reserve(kHistoryCapacity);
}

void TelemetryStore::resetCounts() { counts_.fill(0); }

const TelemetryRecord& TelemetryStore::record(int type, int n) const {
    if (type < 1 || type > kTypeCount || n < 1 || n > kHistoryCapacity)
        throw std::out_of_range("record out of range");
    static const TelemetryRecord fresh;
    const auto& history = histories_[static_cast<std::size_t>(index(type))];
    const auto i = static_cast<std::size_t>(n - 1);
    return i < history.size() ? history[i] : fresh;
}

TelemetryRecord* TelemetryStore::append(int type) {
    int& c = counts_[static_cast<std::size_t>(index(type))];
    if (c >= kHistoryCapacity) return nullptr;
    ++c;
    auto& history = histories_[static_cast<std::size_t>(index(type))];
    const auto i = static_cast<std::size_t>(c - 1);
    if (i == history.size()) history.push_back(TelemetryRecord{{}, {}, SlotValues(slotRange(type))});
    return &history[i];
}

bool TelemetryStore::dropOldest(int type) {
    if (type < 1 || type > kTypeCount) return false;
    int& c = counts_[static_cast<std::size_t>(index(type))];
    if (c < kHistoryCapacity) return false;
    auto& history = histories_[static_cast<std::size_t>(index(type))];
    std::rotate(history.begin(), history.begin() + 1, history.begin() + c);
    // The place freed at the end holds a fresh record, as an unreached one does.
    history[static_cast<std::size_t>(c - 1)] = TelemetryRecord{{}, {}, SlotValues(slotRange(type))};
    --c;
    return true;
}

}  // namespace orvek
