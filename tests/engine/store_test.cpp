// The store's histories: a record holds its own type's slots and reads 0 in
// every other; positions never reached read as fresh records; the counts of
// anything but types 1 to 5 are 0.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/store.h"

namespace {

TEST(Store, RecordsHoldTheirTypesSlotsAndReadZeroElsewhere) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (int type = 1; type <= orvek::kTypeCount; ++type) {
        orvek::TelemetryRecord* rec = store->append(type);
        ASSERT_NE(rec, nullptr);
        const orvek::SlotRange range = orvek::slotRange(type);
        for (int slot = range.first; slot <= range.last; ++slot) rec->values[static_cast<std::size_t>(slot)] = slot + 0.5;

        const orvek::TelemetryRecord& r = store->record(type, 1);
        for (int slot = 0; slot < orvek::kSlotCount; ++slot) {
            const bool own = slot >= range.first && slot <= range.last;
            EXPECT_EQ(r.values[static_cast<std::size_t>(slot)], own ? slot + 0.5 : 0.0) << "type " << type << " slot " << slot;
        }
        // A write to a slot of another type is a fault, not a silent store.
        const int foreign = range.first == 0 ? 85 : range.first - 1;
        EXPECT_THROW(rec->values[static_cast<std::size_t>(foreign)] = 1.0, std::out_of_range) << "type " << type;
    }
}

TEST(Store, PositionsNeverReachedAreFreshAndResetForgetsRecords) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (int n = 1; n <= 3; ++n) {
        orvek::TelemetryRecord* rec = store->append(3);
        rec->timestamp = "t" + std::to_string(n);
        rec->values[16] = n;
    }
    const orvek::TelemetryRecord& fresh = store->record(3, 1000);
    EXPECT_TRUE(fresh.timestamp.empty());
    EXPECT_TRUE(fresh.link.empty());
    EXPECT_EQ(fresh.values[16], 0.0);

    store->resetCounts();
    EXPECT_EQ(store->count(3), 0);
    store->append(3)->values[16] = 10;
    EXPECT_EQ(store->record(3, 1).values[16], 10.0);  // overwritten in place
    EXPECT_EQ(store->record(3, 3).timestamp, "");     // above the count: forgotten
    EXPECT_EQ(store->record(3, 3).values[16], 0.0);
    store->append(3);
    EXPECT_EQ(store->record(3, 2).values[16], 0.0);  // made again, fresh

    EXPECT_THROW(store->record(3, 0), std::out_of_range);
    EXPECT_THROW(store->record(3, 1001), std::out_of_range);
    EXPECT_EQ(store->count(0), 0);
    EXPECT_EQ(store->count(6), 0);
}

}  // namespace

namespace {

TEST(Store, DropOldestOnlyFromAFullHistoryAndKeepsTheOrder) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (int n = 1; n <= orvek::kHistoryCapacity - 1; ++n) store->append(2)->values[86] = n;
    EXPECT_FALSE(store->dropOldest(2));  // 999 records: nothing to make room for
    EXPECT_EQ(store->count(2), 999);
    store->append(2)->values[86] = 1000;
    EXPECT_EQ(store->append(2), nullptr);

    ASSERT_TRUE(store->dropOldest(2));
    EXPECT_EQ(store->count(2), 999);
    EXPECT_EQ(store->record(2, 1).values[86], 2.0);
    EXPECT_EQ(store->record(2, 999).values[86], 1000.0);
    EXPECT_EQ(store->record(2, 1000).values[86], 0.0);  // the freed place reads as fresh
    orvek::TelemetryRecord* next = store->append(2);
    ASSERT_NE(next, nullptr);
    next->values[86] = 1001;
    EXPECT_EQ(store->record(2, 1000).values[86], 1001.0);
    EXPECT_EQ(store->count(2), 1000);

    EXPECT_FALSE(store->dropOldest(1));  // an empty history
    EXPECT_FALSE(store->dropOldest(0));
    EXPECT_FALSE(store->dropOldest(6));
}

}  // namespace
