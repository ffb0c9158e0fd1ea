// libFuzzer target: arbitrary bytes as a gr-satellites text dump, through the
// reader, the decoder and a frame log that checks every line it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/text_dump_reader.h"

namespace {

// Every line must be "<timestamp> | <count> | <type number> | <block text>",
// the type number being the hex text of buffer byte 18 read as decimal,
// minus 2, and the block text holding no space and no lowercase letter.
class CheckedFrameLog : public orvek::FrameLog {
public:
    explicit CheckedFrameLog(const orvek::FrameDecoder& decoder) : decoder_(decoder) {}

    void appendLine(std::string_view line) override {
        ++lines;
        const orvek::FrameBuffer& frame = decoder_.buffer();
        FUZZ_CHECK(frame.count >= 0);
        const std::uint8_t b = frame.bytes[orvek::kTypeByteIndex];
        FUZZ_CHECK((b >> 4) <= 9 && (b & 15) <= 9);
        const std::string& ts = decoder_.receiveTime();
        FUZZ_CHECK(ts.size() <= static_cast<std::size_t>(orvek::kTimestampLength));
        const std::string head = ts + " | " + orvek::countPicture(frame.count) + " | " +
                                 std::to_string((b >> 4) * 10 + (b & 15) - 2) + " | ";
        FUZZ_CHECK(line.substr(0, head.size()) == head);
        for (char c : line.substr(head.size())) FUZZ_CHECK(c != ' ' && !(c >= 'a' && c <= 'z'));
    }

    int lines = 0;

private:
    const orvek::FrameDecoder& decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvek::TelemetryStore& store = orvek_fuzz::freshStore();
    orvek::FrameDecoder& decoder = orvek_fuzz::freshDecoder(store);
    const int prefilled = orvek_fuzz::prefillFor(size);
    orvek_fuzz::prefill(store, prefilled);

    CheckedFrameLog log(decoder);
    orvek::FileOutcome outcome;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readTextDumpText(decoder, text, log, outcome);

    FUZZ_CHECK(outcome.characters == size);
    FUZZ_CHECK(log.lines <= 2 * outcome.dataFrames);
    FUZZ_CHECK(outcome.oversizedPieces == 0);
    FUZZ_CHECK(decoder.buffer().count >= 0);
    FUZZ_CHECK(decoder.receiveTime().size() <= static_cast<std::size_t>(orvek::kTimestampLength));
    int stored = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) stored += store.count(type) - prefilled;
    FUZZ_CHECK(stored + outcome.notStoredTotal() <= outcome.dataFrames);
    FUZZ_CHECK(outcome.truncatedBlocks <= outcome.dataFrames);
    // A frame byte the block did not reach keeps what it held: with the
    // buffer zeroed at the start, index count + 2 and above stay 0 when no
    // earlier block of this run was longer. Checked for single-block inputs.
    if (outcome.dataFrames == 1 && decoder.buffer().count + 2 < orvek::kFrameBufferSize)
        for (int i = decoder.buffer().count + 2; i < orvek::kFrameBufferSize; ++i)
            FUZZ_CHECK(decoder.buffer().bytes[static_cast<std::size_t>(i)] == 0);
    orvek_fuzz::checkNewestRecords(store, prefilled, size);
    return 0;
}
