// Telemetry frames for the tests and the sample generator: the AX.25 header
// (both addresses, control, protocol id) and the type byte in their places,
// every other byte 0 for the caller to fill. Positions are frame buffer
// indices: index 0 holds the KISS command byte, the AX.25 frame starts at 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/store.h"

namespace orvek::test {

inline constexpr int kAx25HeaderLength = 16;      // indices 1 to 16
inline constexpr int kSequenceIndex = 17;         // the first information byte
using orvek::kTypeByteIndex;
inline constexpr int kCycleIndex = 19;            // the byte before the fields
inline constexpr int kFirstFieldIndex = 20;
inline constexpr int kTelemetryFrameLength = 141;  // indices 1 to 141, as the satellite sends them

struct Ax25Addresses {
    std::string_view destination = "DST";
    std::string_view source = "SRC";
    // The source address ends the address field (its SSID byte 0x61); a
    // frame without the end mark (0x60) reads the same to the decoder.
    bool sourceEndsAddresses = true;
};

// The header of a UI frame (indices 1 to 16): each callsign as six
// characters shifted left by one bit, padded with spaces, then its SSID
// byte; control 0x03 (UI frame); protocol id 0xF0 (no layer 3).
inline std::vector<std::uint8_t> ax25Header(const Ax25Addresses& addresses = {}) {
    std::vector<std::uint8_t> header;
    header.reserve(kAx25HeaderLength);
    const auto putCallsign = [&](std::string_view call) {
        for (std::size_t i = 0; i < 6; ++i)
            header.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(i < call.size() ? call[i] : ' ') << 1));
    };
    putCallsign(addresses.destination);
    header.push_back(0x60);
    putCallsign(addresses.source);
    header.push_back(addresses.sourceEndsAddresses ? 0x61 : 0x60);
    header.push_back(0x03);
    header.push_back(0xF0);
    return header;
}

// The bytes of a frame of `length` bytes (element k is index k + 1): the
// header, the type byte at index 18 and 0 everywhere else. A frame shorter
// than that holds what fits.
inline std::vector<std::uint8_t> telemetryFrame(int typeByte, int length = kTelemetryFrameLength,
                                                const Ax25Addresses& addresses = {}) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(length), 0);
    std::vector<std::uint8_t> head = ax25Header(addresses);
    head.push_back(0x00);  // index 17
    head.push_back(static_cast<std::uint8_t>(typeByte));
    for (std::size_t i = 0; i < head.size() && i < frame.size(); ++i) frame[i] = head[i];
    return frame;
}

using Bytes = std::vector<std::uint8_t>;

// An AX.25 telemetry frame as the decoder sees it. Positions are frame buffer
// indices of a frame from a KISS file: index 1 is the first AX.25 byte, the
// type byte sits at 18 and the fields start at 20. Index 0 (the KISS command
// byte) is not part of the frame.
class Frame {
public:
    // length: the number of bytes after the command byte (indices 1 to length).
    explicit Frame(int typeByte, int length = kTelemetryFrameLength, std::string_view dest = "DST", std::string_view src = "SRC");

    // Puts bytes at index, index + 1, ...; grows the frame when needed.
    Frame& set(int index, std::initializer_list<std::uint8_t> bytes);
    Frame& set(int index, const Bytes& bytes);
    // Fills the field bytes (20 to the end) with a pattern that differs per seed.
    Frame& fillFields(unsigned seed);

    std::uint8_t at(int index) const { return bytes_.at(static_cast<std::size_t>(index - 1)); }
    const Bytes& bytes() const { return bytes_; }  // indices 1 to length
    int length() const { return static_cast<int>(bytes_.size()); }

private:
    Bytes bytes_;
};

// A frame as it follows the KISS command byte, as text: the header, the type
// byte at offset 17 (buffer index 18), then from offset 18 on bytes counting
// up from `fill` (no FESC among them).
std::string ax25Frame(std::uint8_t typeByte, std::size_t length = kTelemetryFrameLength, std::uint8_t fill = 0x11);

}  // namespace orvek::test
