#include "test_support.h"

namespace orvek::test {

void loadFrame(FrameDecoder& decoder, const Frame& frame) {
    FrameBuffer& buffer = decoder.buffer();
    buffer.bytes[0] = 0;
    for (int i = 1; i <= frame.length(); ++i) buffer.bytes[static_cast<std::size_t>(i)] = frame.at(i);
    buffer.count = static_cast<std::int16_t>(frame.length());
}

}  // namespace orvek::test
