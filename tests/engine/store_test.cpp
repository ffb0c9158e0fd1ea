// The store's histories: a record holds its own type's slots and reads 0 in
// every other; positions never reached read as fresh records; only the
// numbers 1 to 5 name a frame type.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/store.h"

namespace {

TEST(Store, RecordsHoldTheirTypesSlotsAndReadZeroElsewhere) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (const orvek::FrameType type : orvek::kAllFrameTypes) {
        orvek::TelemetryRecord* rec = store->append(type);
        ASSERT_NE(rec, nullptr);
        const orvek::SlotRange range = orvek::slotRange(type);
        for (int slot = range.first; slot <= range.last; ++slot) rec->values[static_cast<std::size_t>(slot)] = slot + 0.5;

        const orvek::TelemetryRecord& r = store->record(type, 1);
        for (int slot = 0; slot < orvek::kSlotCount; ++slot) {
            const bool own = slot >= range.first && slot <= range.last;
            EXPECT_EQ(r.values[static_cast<std::size_t>(slot)], own ? slot + 0.5 : 0.0) << "type " << orvek::typeNumber(type) << " slot " << slot;
        }
        // A write to a slot of another type is a fault, not a silent store.
        const int foreign = range.first == 0 ? 85 : range.first - 1;
        EXPECT_THROW(rec->values[static_cast<std::size_t>(foreign)] = 1.0, std::out_of_range) << "type " << orvek::typeNumber(type);
    }
}

TEST(Store, PositionsNeverReachedAreFreshAndResetForgetsRecords) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (int n = 1; n <= 3; ++n) {
        orvek::TelemetryRecord* rec = store->append(orvek::FrameType::Obdh);
        rec->timestamp = "t" + std::to_string(n);
        rec->values[16] = n;
    }
    const orvek::TelemetryRecord& fresh = store->record(orvek::FrameType::Obdh, 1000);
    EXPECT_TRUE(fresh.timestamp.empty());
    EXPECT_TRUE(fresh.link.empty());
    EXPECT_EQ(fresh.values[16], 0.0);

    store->resetCounts();
    EXPECT_EQ(store->count(orvek::FrameType::Obdh), 0);
    store->append(orvek::FrameType::Obdh)->values[16] = 10;
    EXPECT_EQ(store->record(orvek::FrameType::Obdh, 1).values[16], 10.0);  // overwritten in place
    EXPECT_EQ(store->record(orvek::FrameType::Obdh, 3).timestamp, "");     // above the count: forgotten
    EXPECT_EQ(store->record(orvek::FrameType::Obdh, 3).values[16], 0.0);
    store->append(orvek::FrameType::Obdh);
    EXPECT_EQ(store->record(orvek::FrameType::Obdh, 2).values[16], 0.0);  // made again, fresh

    EXPECT_THROW(store->record(orvek::FrameType::Obdh, 0), std::out_of_range);
    EXPECT_THROW(store->record(orvek::FrameType::Obdh, 1001), std::out_of_range);
}

// A record's link and receive time are held in the record itself: a longer
// text keeps its first characters, and a text shortened in place compares by
// what it holds now, never by what an earlier text left behind it.
TEST(Store, RecordTextsKeepAtMostTheirLengthAndCompareByWhatTheyHold) {
    orvek::TelemetryRecord rec;
    struct Case {
        std::string_view given;
        std::string_view held;
    };
    for (const Case& c : {Case{"2024-03-01 10:00:11", "2024-03-01 10:00:11"}, Case{"10000-01-01 23:59:59", "10000-01-01 23:59:5"},
                          Case{"t7", "t7"}, Case{"", ""}}) {
        rec.timestamp = "9999-99-99 99:99:99";
        rec.timestamp = c.given;
        EXPECT_EQ(rec.timestamp, c.held);
        EXPECT_EQ(rec.timestamp.size(), c.held.size());
        EXPECT_EQ(rec.timestamp.empty(), c.held.empty());
        EXPECT_EQ(rec.timestamp.str(), std::string(c.held));
    }
    rec.link.assign("ORVEK  -> GROUND and more", 25);
    EXPECT_EQ(rec.link, "ORVEK  -> GROUND");

    orvek::TelemetryRecord a, b;
    a.timestamp = "2024-03-01 10:00:11";
    b.timestamp = "2024-03-01 10:00:11";
    b.timestamp = "2024-03-01";
    EXPECT_NE(a.timestamp, b.timestamp);
    EXPECT_LT(b.timestamp, a.timestamp);
    orvek::TelemetryRecord fresh;
    fresh.timestamp = "2024-03-01";
    EXPECT_EQ(b.timestamp, fresh.timestamp);
    EXPECT_GT(a.timestamp, std::string("2024-02-29 23:59:59"));
    EXPECT_LT(fresh.timestamp, std::string("2024-03-01 00:00:00"));
}

// The numbers of the summary lines, the CSV file names and the command line
// name a type only from 1 to 5, each its own.
TEST(Store, OnlyTheNumbersOneToFiveNameAType) {
    const struct {
        int number;
        std::optional<orvek::FrameType> type;
    } cases[] = {
        {1, orvek::FrameType::General}, {2, orvek::FrameType::Power}, {3, orvek::FrameType::Obdh},
        {4, orvek::FrameType::Aocs},    {5, orvek::FrameType::FdirTmtc}, {0, std::nullopt},
        {6, std::nullopt},              {7, std::nullopt},           {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orvek::frameTypeFromNumber(c.number), c.type) << c.number;
        if (c.type) {
            EXPECT_EQ(orvek::typeNumber(*c.type), c.number);
        }
    }
    // Each type has its own place in anything held per type.
    std::array<int, orvek::kTypeCount> seen{};
    for (const orvek::FrameType type : orvek::kAllFrameTypes) ++seen.at(orvek::typeIndex(type));
    EXPECT_EQ(seen, (std::array<int, orvek::kTypeCount>{1, 1, 1, 1, 1}));
}

}  // namespace

namespace {

TEST(Store, DropOldestOnlyFromAFullHistoryAndKeepsTheOrder) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    for (int n = 1; n <= orvek::kHistoryCapacity - 1; ++n) store->append(orvek::FrameType::Power)->values[86] = n;
    EXPECT_FALSE(store->dropOldest(orvek::FrameType::Power));  // 999 records: nothing to make room for
    EXPECT_EQ(store->count(orvek::FrameType::Power), 999);
    store->append(orvek::FrameType::Power)->values[86] = 1000;
    EXPECT_EQ(store->append(orvek::FrameType::Power), nullptr);

    ASSERT_TRUE(store->dropOldest(orvek::FrameType::Power));
    EXPECT_EQ(store->count(orvek::FrameType::Power), 999);
    EXPECT_EQ(store->record(orvek::FrameType::Power, 1).values[86], 2.0);
    EXPECT_EQ(store->record(orvek::FrameType::Power, 999).values[86], 1000.0);
    EXPECT_EQ(store->record(orvek::FrameType::Power, 1000).values[86], 0.0);  // the freed place reads as fresh
    orvek::TelemetryRecord* next = store->append(orvek::FrameType::Power);
    ASSERT_NE(next, nullptr);
    next->values[86] = 1001;
    EXPECT_EQ(store->record(orvek::FrameType::Power, 1000).values[86], 1001.0);
    EXPECT_EQ(store->count(orvek::FrameType::Power), 1000);

    EXPECT_FALSE(store->dropOldest(orvek::FrameType::General));  // an empty history
    EXPECT_EQ(store->count(orvek::FrameType::General), 0);
}

// A live session drops one record for every new one, for hours: the numbers
// the user sees stay 1 (oldest) to 1000 (newest) however often the history
// has rolled over, with a reset in between.
TEST(Store, AHistoryRollsOverManyTimesAndKeepsItsNumbers) {
    auto store = std::make_unique<orvek::TelemetryStore>();
    const auto type = orvek::FrameType::Obdh;
    const std::size_t slot = static_cast<std::size_t>(orvek::slotRange(type).first);
    for (const int total : {2500, 1000, 1001, 3999}) {
        store->resetCounts();
        for (int n = 1; n <= total; ++n) {
            store->dropOldest(type);
            orvek::TelemetryRecord* r = store->append(type);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->values[slot], 0.0) << "a reused place must come fresh";
            r->values[slot] = n;
            r->timestamp = std::to_string(n);
        }
        ASSERT_EQ(store->count(type), 1000);
        for (const int n : {1, 2, 500, 999, 1000}) {
            EXPECT_EQ(store->record(type, n).values[slot], total - 1000 + n) << total << " record " << n;
            EXPECT_EQ(store->record(type, n).timestamp, std::to_string(total - 1000 + n));
        }
        ASSERT_TRUE(store->dropOldest(type));
        EXPECT_EQ(store->record(type, 1000).values[slot], 0.0);  // above the count: fresh
        EXPECT_EQ(store->record(type, 1).values[slot], total - 998);
    }
    store->resetCounts();
    store->append(type)->values[slot] = 7;
    EXPECT_EQ(store->record(type, 1).values[slot], 7.0);  // a reset starts the history at its first place again
    EXPECT_EQ(store->record(type, 2).values[slot], 0.0);
}

}  // namespace
