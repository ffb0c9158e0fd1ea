#include "core/decoder.h"

#include "core/catalogue.h"

namespace orvek {

char callsignChar(std::uint8_t b) {
    int code = b / 2;
    if ((b & 1) && (b % 4 == 3)) ++code;  // odd byte: ties go to the even code
    return static_cast<char>(static_cast<unsigned char>(code));
}

std::string linkText(const FrameBuffer& frame) {
    std::string link;
    link.reserve(16);
    for (int i = 1; i <= 6; ++i) link += callsignChar(frame.bytes[static_cast<std::size_t>(i)]);
    link += " -> ";
    for (int i = 8; i <= 13; ++i) link += callsignChar(frame.bytes[static_cast<std::size_t>(i)]);
    return link;
}

namespace {

DecodeResult decodeType(TelemetryStore& store, int type) {
    TelemetryRecord* rec = store.append(type);
    if (!rec) return DecodeResult::HistoryFull;
    rec->timestamp = store.receiveTimestamp;
    rec->link = linkText(store.frame);
    for (const FieldSpec& f : frameLayout(type))
        rec->values[static_cast<std::size_t>(f.slot)] = applyScale(readField(store.frame, f.offset, f.encoding), f.scale);
    return DecodeResult::Stored;
}

}  // namespace

DecodeResult decodeGeneralFrame(TelemetryStore& store) { return decodeType(store, 1); }
DecodeResult decodePowerFrame(TelemetryStore& store) { return decodeType(store, 2); }
DecodeResult decodeObdhFrame(TelemetryStore& store) { return decodeType(store, 3); }
DecodeResult decodeAocsFrame(TelemetryStore& store) { return decodeType(store, 4); }
DecodeResult decodeFdirTmtcFrame(TelemetryStore& store) { return decodeType(store, 5); }

DecodeResult decodeFrame(TelemetryStore& store) {
    switch (store.frame.bytes[18]) {
        case 3: return decodeGeneralFrame(store);
        case 4: return decodePowerFrame(store);
        case 5: return decodeObdhFrame(store);
        case 6: return decodeAocsFrame(store);
        case 7: return decodeFdirTmtcFrame(store);
        default: return DecodeResult::Ignored;
    }
}

}  // namespace orvek
