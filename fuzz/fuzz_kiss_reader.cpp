// libFuzzer target: arbitrary bytes as a KISS file, through the reader, the
// decoder and a frame log that checks every line it is given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/kiss_reader.h"

namespace {

// Uppercase hex digits indexed by a nibble, used to rebuild the expected dump of each byte.
const char kHex[] = "0123456789ABCDEF";

// Every line must be "<timestamp> | <count, at least 3 digits> | <hex dump>",
// the hex dump being buffer indices 1 to count, two uppercase digits a byte.
class CheckedFrameLog : public orvek::FrameLog {
public:
    explicit CheckedFrameLog(const orvek::FrameDecoder& decoder) : decoder_(decoder) {}

    // Reads the decoder's buffer and receive time at the moment it is called, so the check holds
    // only if the line is given while the buffer still holds the frame it describes.
    void appendLine(std::string_view line) override {
        ++lines;
        const orvek::FrameBuffer& frame = decoder_.buffer();
        const int count = frame.count;
        // Index 0 is not dumped; count must stay below the buffer size so that indices 1 to count
        // are in range.
        FUZZ_CHECK(count >= 0 && count < orvek::kFrameBufferSize);
        const std::string& ts = decoder_.receiveTime();
        FUZZ_CHECK(ts.size() <= static_cast<std::size_t>(orvek::kTimestampLength));
        const std::string head = ts + " | " + orvek::countPicture(count) + " | ";
        FUZZ_CHECK(line.substr(0, head.size()) == head);
        const std::string_view hex = line.substr(head.size());
        // Two digits per byte with no separators: a 3-byte frame gives a 6-character dump.
        FUZZ_CHECK(hex.size() == 2 * static_cast<std::size_t>(count));
        for (int i = 1; i <= count; ++i) {
            const std::uint8_t b = frame.bytes[static_cast<std::size_t>(i)];
            // b >> 4 is the high nibble and b & 15 the low one, so byte 0xA7 must appear as "A7".
            FUZZ_CHECK(hex[2 * static_cast<std::size_t>(i - 1)] == kHex[b >> 4]);
            FUZZ_CHECK(hex[2 * static_cast<std::size_t>(i - 1) + 1] == kHex[b & 15]);
        }
    }

    // Counts appendLine calls, compared after the read with the outcome's data frames.
    int lines = 0;

private:
    // Held by reference, so the decoder must outlive the log; here both last for one run.
    const orvek::FrameDecoder& decoder_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvek::TelemetryStore& store = orvek_fuzz::freshStore();
    orvek::FrameDecoder& decoder = orvek_fuzz::freshDecoder(store);
    // prefilled is subtracted from the counts below, so only records of this run are checked.
    const int prefilled = orvek_fuzz::prefillFor(size);
    orvek_fuzz::prefill(store, prefilled);

    CheckedFrameLog log(decoder);
    orvek::FileOutcome outcome;
    readKissBytes(decoder, std::string_view(reinterpret_cast<const char*>(data), size), log, outcome);

    // Every data frame gives exactly one log line, whether it was stored or not.
    FUZZ_CHECK(log.lines == outcome.dataFrames);
    FUZZ_CHECK(decoder.buffer().count >= 0 && decoder.buffer().count < orvek::kFrameBufferSize);
    FUZZ_CHECK(decoder.receiveTime().size() <= static_cast<std::size_t>(orvek::kTimestampLength));
    int stored = 0;
    for (const orvek::FrameType type : orvek::kAllFrameTypes) stored += store.count(type) - prefilled;
    // A frame is either stored, counted in notStored, or neither, so together they cannot exceed
    // the data frames.
    FUZZ_CHECK(stored + outcome.notStoredTotal() <= outcome.dataFrames);
    // Each oversized piece takes at least 514 input bytes, so a 1028-byte input can report at most
    // two.
    FUZZ_CHECK(outcome.oversizedPieces >= 0 && outcome.oversizedPieces <= static_cast<int>(size / 514));
    // For a KISS read, lostData must follow only these two counts. The other loss conditions must
    // therefore stay clear here.
    FUZZ_CHECK(outcome.lostData() == (outcome.oversizedPieces > 0 || outcome.notStoredTotal() > 0));
    // problems() must give one line for each non-zero condition: oversized pieces, and each of the
    // five notStored counts.
    FUZZ_CHECK(outcome.problems().size() ==
               static_cast<std::size_t>((outcome.oversizedPieces > 0) +
                                        (outcome.notStored[0] > 0) + (outcome.notStored[1] > 0) +
                                        (outcome.notStored[2] > 0) + (outcome.notStored[3] > 0) +
                                        (outcome.notStored[4] > 0)));
    // The newest records are checked only after the whole input has been read.
    orvek_fuzz::checkNewestRecords(store, prefilled, size);
    return 0;
}
