// The CSV of every record of KISS files as a file read would give it if the
// histories held no limit: each file read by the KISS reader, every data
// frame's values decoded and its CSV line written to STEM_typeN.csv. Timed
// next to a range export of the same records from an archive
// (orvek-decode --archive PATH --csv --out STEM) in docs/performance.md.
// usage: orvek-file-csv-stream STEM KISS_FILE...
#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "core/decoder.h"
#include "export/csv_export.h"
#include "input/kiss_reader.h"

namespace {

class CsvLines : public orvek::FrameSink {
public:
    explicit CsvLines(const std::string& stem) : names_(orvek::catalogueNames()) {
        for (const orvek::FrameType type : orvek::kAllFrameTypes) {
            const std::size_t i = orvek::typeIndex(type);
            files_[i] = std::fopen((stem + orvek::csvSuffix(type)).c_str(), "wb");
            values_[i] = orvek::SlotValues(orvek::slotRange(type));
            orvek::appendCsvHeader(type, names_, text_[i]);
        }
    }
    ~CsvLines() override {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            flush(i);
            if (files_[i]) std::fclose(files_[i]);
        }
    }
    void frameDecoded(const orvek::DecodedFrame& frame) override {
        const orvek::DecodeResult result = frame.result;
        if (result.status == orvek::DecodeStatus::Ignored) return;
        const std::size_t i = orvek::typeIndex(result.type);
        orvek::decodeValues(frame.buffer, result.type, values_[i]);
        orvek::appendCsvLine(result.type, frame.receiveTime, values_[i], ".", text_[i]);
        if (text_[i].size() >= (std::size_t{64} << 10)) flush(i);
    }

private:
    void flush(std::size_t i) {
        if (files_[i]) std::fwrite(text_[i].data(), 1, text_[i].size(), files_[i]);
        text_[i].clear();
    }
    std::array<std::string, orvek::kSlotCount> names_;
    std::array<std::FILE*, orvek::kTypeCount> files_{};
    std::array<orvek::SlotValues, orvek::kTypeCount> values_;
    std::array<std::string, orvek::kTypeCount> text_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: orvek-file-csv-stream STEM KISS_FILE...\n", stderr);
        return 2;
    }
    auto store = std::make_unique<orvek::TelemetryStore>();
    orvek::FrameDecoder decoder(*store);
    CsvLines lines(argv[1]);
    decoder.sinks().add(&lines);
    orvek::NullFrameLog log;
    for (int i = 2; i < argc; ++i) {
        const orvek::FileOutcome outcome = orvek::readKissFile(decoder, argv[i], log);
        if (!outcome.readable) {
            std::fprintf(stderr, "%s: %s\n", argv[i], outcome.error.c_str());
            return 1;
        }
    }
    return 0;
}
