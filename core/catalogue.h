// The frame layouts as data: one table per frame type, each field with its
// slot, buffer offset, encoding, scale and the texts the window shows for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/field_readers.h"
#include "core/store.h"

namespace orvek {

enum class Scale { None, Tenth, Hundredth, Sixteenth };

struct FieldSpec {
    SlotIndex slot;
    std::int16_t offset;
    FieldEncoding encoding;
    Scale scale;
    std::string_view name;
    std::string_view unit;         // empty when the slot has no unit
    std::string_view description;  // tool tip text
};

// What makes a frame type: its number, the type byte (buffer index 18) that
// carries it, its slots, the caption of its tab, the heading the report and
// the messages give it, and its layout. Everything else about the five types
// is derived from these entries.
struct FrameTypeInfo {
    FrameType type;
    std::uint8_t typeByte;
    SlotRange range;              // its slots
    std::string_view tabCaption;  // "General", "Power", "OBDH", "AOCS", "FDIR/TMTC"
    std::string_view heading;     // "type 1 (General)" ... "type 5 (FDIR and TMTC)"
    std::span<const FieldSpec> layout;  // in slot order
};

// The five frame types, in the order of their numbers.
std::span<const FrameTypeInfo> frameTypes();
// The entry of a type.
const FrameTypeInfo& frameTypeInfo(FrameType type);
// The entry of the type a type byte carries, or nullptr when it names none.
const FrameTypeInfo* frameTypeOfTypeByte(std::uint8_t typeByte);

// The first slots of the AOCS vectors shown as three series together (three
// slots each): ACS_ORBIT, ACS_MAG and ACS_SUN.
inline constexpr std::array<SlotIndex, 3> kAocsVectorFirstSlots{152, 155, 158};

// The layout of a frame type, in slot order.
std::span<const FieldSpec> frameLayout(FrameType type);

// The field of a slot, or nullptr for slot 85 and slots out of range.
const FieldSpec* fieldOfSlot(SlotIndex slot);

// Catalogue texts of a slot; empty for slot 85.
std::string_view slotName(SlotIndex slot);
std::string_view slotUnit(SlotIndex slot);
std::string_view slotDescription(SlotIndex slot);

// The heading and the tab caption of a type.
std::string_view typeHeading(FrameType type);
std::string_view typeTabCaption(FrameType type);

// The scaled value of a field: 0.1 and 0.01 multiply, 16 divides.
inline double applyScale(double raw, Scale scale) {
    switch (scale) {
        case Scale::None: return raw;
        case Scale::Tenth: return raw * 0.1;
        case Scale::Hundredth: return raw * 0.01;
        case Scale::Sixteenth: return raw / 16.0;
    }
    return raw;
}

}  // namespace orvek
