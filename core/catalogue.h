// The frame layouts as data: one table per frame type, each field with its
// slot, buffer offset, encoding, scale and the texts the window shows for it.
#pragma once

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

// The layout of a frame type (1 to 5), in slot order.
std::span<const FieldSpec> frameLayout(int type);

// The field of a slot, or nullptr for slot 85 and slots out of range.
const FieldSpec* fieldOfSlot(SlotIndex slot);

// Catalogue texts of a slot; empty for slot 85.
std::string_view slotName(SlotIndex slot);
std::string_view slotUnit(SlotIndex slot);
std::string_view slotDescription(SlotIndex slot);

// "type 1 (General)" ... "type 5 (FDIR and TMTC)".
std::string_view typeHeading(int type);
// Tab captions "General", "Power", "OBDH", "AOCS", "FDIR/TMTC".
std::string_view typeTabCaption(int type);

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
