// The in-memory telemetry store: five fixed histories of decoded frames.
// Nothing here is saved between runs.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvek {

constexpr int kSlotCount = 237;         // parameter slots 0 to 236
constexpr int kUnusedSlot = 85;         // belongs to no frame type, always 0
constexpr int kTypeCount = 5;           // frame types 1 to 5
constexpr int kHistoryCapacity = 1000;  // records per type
constexpr int kFrameBufferSize = 513;   // frame buffer indices 0 to 512
constexpr int kTypeByteIndex = 18;      // the frame buffer index of the byte naming a frame's type
constexpr int kTimestampLength = 19;    // "YYYY-MM-DD HH:MM:SS"
constexpr int kMaxSlotsPerType = 59;    // the Power frame's

using SlotIndex = int;

// Frame types, numbered as the summary lines and the CSV file names number them.
enum class FrameType : int { General = 1, Power = 2, Obdh = 3, Aocs = 4, FdirTmtc = 5 };

// The five types, in the order of their numbers.
inline constexpr std::array<FrameType, kTypeCount> kAllFrameTypes{FrameType::General, FrameType::Power, FrameType::Obdh,
                                                                  FrameType::Aocs, FrameType::FdirTmtc};

// The number of a type (1 to 5), for what is written as text: the summary
// lines, the CSV file names, the messages.
constexpr int typeNumber(FrameType type) { return static_cast<int>(type); }

// The type of a number; nothing for anything but 1 to 5.
constexpr std::optional<FrameType> frameTypeFromNumber(int number) {
    if (number < 1 || number > kTypeCount) return std::nullopt;
    return static_cast<FrameType>(number);
}

// The place of a type (0 to 4) in anything held per type.
constexpr std::size_t typeIndex(FrameType type) { return static_cast<std::size_t>(typeNumber(type) - 1); }

struct SlotRange {
    SlotIndex first;
    SlotIndex last;  // inclusive
};

// Slots of a frame type.
SlotRange slotRange(FrameType type);

// The type whose slots hold a slot; nothing for slot 85 and anything out of range.
std::optional<FrameType> typeOfSlot(SlotIndex slot);

// The type byte (index 18 of a frame) that carries a frame type, and back.
// The frame types' table (core/catalogue.h) holds these facts.
int typeByteOf(FrameType type);
std::optional<FrameType> typeOfTypeByte(int typeByte);  // nothing when the byte names no decoded type

// The 237 slot values of one record. Only the slots of the record's own type
// are held; every other slot reads 0, as no decoder ever writes it. This keeps
// a record at a quarter of the size of 237 doubles, which matters: a fresh
// page of memory costs more than decoding the frames that fill it.
class SlotValues {
public:
    SlotValues() = default;  // a fresh record: every slot reads 0
    explicit SlotValues(SlotRange range);

    double operator[](std::size_t slot) const {
        const std::size_t i = slot - first_;  // wraps around below first_
        return i < size_ ? data_[i] : 0.0;
    }
    // A slot of the record's type; any other slot throws std::out_of_range.
    double& operator[](std::size_t slot);
    // The slots held, from the first on: a loop over many slots of the
    // record's type reads them without a range test each.
    SlotIndex firstHeld() const { return first_; }
    int heldCount() const { return size_; }
    const double* held() const { return data_.data(); }
    // Every slot reads 0 again, as in a fresh record of the same type.
    void clear() { std::fill_n(data_.begin(), size_, 0.0); }

    bool operator==(const SlotValues&) const = default;

private:
    std::uint16_t first_ = 0;
    std::uint16_t size_ = 0;
    std::array<double, kMaxSlotsPerType> data_{};
};

// A text of at most N characters held inside its owner, as a record's link
// and receive time are: 5000 records' texts in heap blocks of their own cost
// more fresh pages than decoding the frames that fill them. Assigning a
// longer text keeps its first N characters.
template <std::size_t N>
class ShortText {
    static_assert(N <= 255);

public:
    ShortText() = default;
    explicit ShortText(std::string_view text) { assign(text); }

    ShortText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    void assign(std::string_view text) {
        size_ = static_cast<std::uint8_t>(std::min(text.size(), N));
        std::copy_n(text.data(), size_, chars_.data());
    }
    void assign(const char* text, std::size_t size) { assign(std::string_view(text, size)); }
    void clear() { size_ = 0; }

    const char* data() const { return chars_.data(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {chars_.data(), size_}; }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }

    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
    friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
    friend std::strong_ordering operator<=>(const ShortText& a, const ShortText& b) { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const ShortText& a, std::string_view b) { return a.view() <=> b; }

private:
    std::array<char, N> chars_{};
    std::uint8_t size_ = 0;
};

struct TelemetryRecord {
    ShortText<16> link;                   // "DEST   -> SRC   " once filled
    ShortText<kTimestampLength> timestamp;  // possibly empty
    SlotValues values;
};

// A frame as the decoder reads it: its bytes from index 1 (index 0 holds a
// KISS command byte, when there is one) and its length count.
struct FrameBuffer {
    std::array<std::uint8_t, kFrameBufferSize> bytes{};
    std::int16_t count = 0;  // frame length count
};

class TelemetryStore {
public:
    TelemetryStore();

    // Start of an open command: the counts go back to 0 and the records are
    // forgotten, so that no position shows a record of an earlier command.
    void resetCounts();

    int count(FrameType type) const { return counts_[typeIndex(type)]; }

    // Record n (1 to 1000) of a type; a fresh record above the count.
    const TelemetryRecord& record(FrameType type, int n) const;

    // Adds one record to a type's history and returns it, or nullptr when the
    // history already holds 1000 records (the count then stays 1000).
    TelemetryRecord* append(FrameType type);
    // The same with a copy of a record made elsewhere; false when the history
    // is full.
    bool append(FrameType type, const TelemetryRecord& record);

    // Makes room in a full history for one more record, as a live session
    // does: record 1 goes, every other record is numbered one lower and the
    // count becomes 999. Returns false (and changes nothing) unless the
    // history holds 1000 records. Takes the same short time whatever the
    // history holds: the records stay where they are and the history's
    // start moves on (a live session drops one for every frame it takes).
    bool dropOldest(FrameType type);

private:
    // One block of memory holds every history's records, reserved at start
    // and given to the kernel as huge pages where it can: a few thousand
    // fresh 4 KiB pages cost more than decoding the frames that fill them.
    class RecordBlock {
    public:
        RecordBlock();
        ~RecordBlock();
        RecordBlock(const RecordBlock&) = delete;
        RecordBlock& operator=(const RecordBlock&) = delete;
        void* data() const { return data_; }
        std::size_t size() const { return size_; }

    private:
        std::size_t size_;
        void* data_;
    };
    using History = std::pmr::vector<TelemetryRecord>;

    RecordBlock block_;
    std::pmr::monotonic_buffer_resource blockResource_{block_.data(), block_.size()};
    // Room for 1000 records per type is reserved at start; a record is made
    // when its number is reached and kept until the next reset of the counts.
    static_assert(kTypeCount == 5);
    std::array<History, kTypeCount> histories_{History(&blockResource_), History(&blockResource_),
                                               History(&blockResource_), History(&blockResource_),
                                               History(&blockResource_)};
    std::array<int, kTypeCount> counts_{};
    // Where each history's record 1 is: record n is at (start + n - 1) mod
    // 1000. 0 until a history drops its oldest record.
    std::array<int, kTypeCount> starts_{};

    std::size_t placeOf(FrameType type, int n) const {
        const int at = starts_[typeIndex(type)] + n - 1;
        return static_cast<std::size_t>(at >= kHistoryCapacity ? at - kHistoryCapacity : at);
    }
};

}  // namespace orvek
