#include "telemetry_frame.h"

#include <random>

namespace orvek::test {

Frame::Frame(int typeByte, int length, std::string_view dest, std::string_view src)
    : bytes_(telemetryFrame(typeByte, length, {dest, src})) {}

Frame& Frame::set(int index, const Bytes& bytes) {
    const std::size_t first = static_cast<std::size_t>(index - 1);
    if (bytes_.size() < first + bytes.size()) bytes_.resize(first + bytes.size(), 0);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes_[first + k] = bytes[k];
    return *this;
}

Frame& Frame::set(int index, std::initializer_list<std::uint8_t> bytes) { return set(index, Bytes(bytes)); }

Frame& Frame::fillFields(unsigned seed) {
    std::mt19937 rng(seed);
    for (std::size_t i = kFirstFieldIndex - 1; i < bytes_.size(); ++i) bytes_[i] = static_cast<std::uint8_t>(rng());
    return *this;
}

std::string ax25Frame(std::uint8_t typeByte, std::size_t length, std::uint8_t fill) {
    const std::vector<std::uint8_t> frame = telemetryFrame(typeByte, static_cast<int>(length));
    std::string f(frame.begin(), frame.end());
    // No FESC in the filler: a FESC followed by TFEND would unescape, in the
    // readers' two passes, to FESC FEND and shorten the frame.
    for (std::size_t offset = kCycleIndex - 1; offset < f.size(); ++offset) {
        const auto b = static_cast<std::uint8_t>(fill + offset);
        f[offset] = static_cast<char>(b == 0xDB ? 0xDA : b);
    }
    return f;
}

}  // namespace orvek::test
