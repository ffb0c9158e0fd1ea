#include "core/store.h"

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

TelemetryStore::TelemetryStore() {
    for (auto& h : histories_) h = std::make_unique<std::array<TelemetryRecord, kHistoryCapacity>>();
}

void TelemetryStore::resetCounts() { counts_.fill(0); }

const TelemetryRecord& TelemetryStore::record(int type, int n) const {
    if (type < 1 || type > kTypeCount || n < 1 || n > kHistoryCapacity)
        throw std::out_of_range("record out of range");
    return (*histories_[index(type)])[static_cast<std::size_t>(n - 1)];
}

TelemetryRecord* TelemetryStore::append(int type) {
    int& c = counts_[index(type)];
    if (c >= kHistoryCapacity) return nullptr;
    ++c;
    return &(*histories_[index(type)])[static_cast<std::size_t>(c - 1)];
}

}  // namespace orvek
