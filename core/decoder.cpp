#include "core/decoder.h"

#include <cstring>

#include "core/catalogue.h"

namespace orvek {

char callsignChar(std::uint8_t b) {
    int code = b / 2;
    if ((b & 1) && (b % 4 == 3)) ++code;  // odd byte: ties go to the even code
    return static_cast<char>(static_cast<unsigned char>(code));
}

namespace {

constexpr std::size_t kLinkLength = 16;

// The link text into out (kLinkLength characters).
void writeLinkText(const FrameBuffer& frame, char* out) {
    for (int i = 0; i < 6; ++i) out[i] = callsignChar(frame.bytes[static_cast<std::size_t>(i + 1)]);
    std::memcpy(out + 6, " -> ", 4);
    for (int i = 0; i < 6; ++i) out[10 + i] = callsignChar(frame.bytes[static_cast<std::size_t>(i + 8)]);
}

}  // namespace

bool isAx25UiFrame(const FrameBuffer& frame) {
    if (frame.count < 16) return false;
    const auto& b = frame.bytes;
    if (b[15] != 0x03 || b[16] != 0xF0) return false;
    for (const std::size_t first : {std::size_t{1}, std::size_t{8}})
        for (std::size_t i = first; i < first + 6; ++i) {
            if (b[i] & 1) return false;
            const char c = static_cast<char>(b[i] >> 1);
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) return false;
        }
    return true;
}

std::string linkText(const FrameBuffer& frame) {
    char link[kLinkLength];
    writeLinkText(frame, link);
    return std::string(link, kLinkLength);
}

namespace {

DecodeResult decodeType(TelemetryStore& store, const FrameTypeInfo& type) {
    TelemetryRecord* rec = store.append(type.type);
    if (!rec) return {DecodeStatus::HistoryFull, type.type};
    rec->timestamp = store.receiveTimestamp;
    char link[kLinkLength];  // assigned in place: the record's string keeps its buffer
    writeLinkText(store.frame, link);
    rec->link.assign(link, kLinkLength);
    for (const FieldSpec& f : type.layout)
        rec->values[static_cast<std::size_t>(f.slot)] = applyScale(readField(store.frame, f.offset, f.encoding), f.scale);
    return {DecodeStatus::Stored, type.type};
}

DecodeResult decodeType(TelemetryStore& store, FrameType type) {
    return decodeType(store, frameTypeInfo(type));
}

}  // namespace

DecodeResult decodeGeneralFrame(TelemetryStore& store) { return decodeType(store, FrameType::General); }
DecodeResult decodePowerFrame(TelemetryStore& store) { return decodeType(store, FrameType::Power); }
DecodeResult decodeObdhFrame(TelemetryStore& store) { return decodeType(store, FrameType::Obdh); }
DecodeResult decodeAocsFrame(TelemetryStore& store) { return decodeType(store, FrameType::Aocs); }
DecodeResult decodeFdirTmtcFrame(TelemetryStore& store) { return decodeType(store, FrameType::FdirTmtc); }

bool frameWouldBeStored(const TelemetryStore& store) {
    const FrameTypeInfo* type = frameTypeOfTypeByte(store.frame.bytes[18]);
    return type && store.count(type->type) < kHistoryCapacity;
}

DecodeResult decodeFrame(TelemetryStore& store) {
    const FrameTypeInfo* type = frameTypeOfTypeByte(store.frame.bytes[18]);
    return type ? decodeType(store, *type) : DecodeResult{};
}

}  // namespace orvek
