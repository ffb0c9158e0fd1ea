// A file read into one of the stream readers (KISS, text dump), which take
// the bytes of a file as they come and the holes of a sparse file as counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/file_reader.h"

namespace orvek {

// readFileInPieces into reader: its feed(bytes) gets what is read, its
// feedZeros(count) the holes. Whether to finish the reader after a read
// error is the caller's rule.
template <class StreamReader>
bool readFileInto(const std::string& path, StreamReader& reader, std::string& error, ReadProgress* progress) {
    const ByteSink sink{[&reader](std::string_view bytes) { reader.feed(bytes); },
                        [&reader](std::uint64_t count) { reader.feedZeros(count); }};
    return readFileInPieces(path, sink, error, progress);
}

}  // namespace orvek
