#include "test_support.h"

namespace orvek::test {

void loadFrame(TelemetryStore& store, const Frame& frame) {
    store.frame.bytes[0] = 0;
    for (int i = 1; i <= frame.length(); ++i) store.frame.bytes[static_cast<std::size_t>(i)] = frame.at(i);
    store.frame.count = static_cast<std::int16_t>(frame.length());
}

}  // namespace orvek::test
