#include "input/file_outcome.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/catalogue.h"
#include "input/frame_log.h"

namespace orvek {

std::string countPicture(int count) {
    std::string digits = std::to_string(count < 0 ? -count : count);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return count < 0 ? "-" + digits : digits;
}

int FileOutcome::notStoredTotal() const {
    int total = 0;
    for (int n : notStored) total += n;
    return total;
}

bool FileOutcome::lostData() const {
    return !readable || !recognised || oversizedPieces > 0 || notStoredTotal() > 0 || skippedEntries > 0 ||
           !unreadRest.empty();
}

std::vector<std::string> FileOutcome::problems() const {
    std::vector<std::string> lines;
    if (!recognised) lines.push_back(path + ": not a recognised telemetry file: skipped");
    if (!readable) lines.push_back(path + ": could not be read: " + error);
    for (const std::string& n : skipNotes) lines.push_back(path + ": " + n);
    if (skippedEntries > static_cast<int>(skipNotes.size()))
        lines.push_back(path + ": " + std::to_string(skippedEntries - static_cast<int>(skipNotes.size())) +
                        " more could not be read and were skipped");
    if (!unreadRest.empty()) lines.push_back(path + ": " + unreadRest);
    if (duplicatesDropped > 0)
        lines.push_back(path + ": " + std::to_string(duplicatesDropped) +
                        (duplicatesDropped == 1 ? " duplicate frame" : " duplicate frames") +
                        " dropped (the same bytes received within 60 s of each other count once)");
    for (const std::string& n : notes) lines.push_back(path + ": " + n);
    if (oversizedPieces > 0)
        lines.push_back(path + ": " + std::to_string(oversizedPieces) +
                        (oversizedPieces == 1 ? " frame was" : " frames were") +
                        " skipped: longer than the 513-byte frame buffer");
    for (int type = 1; type <= kTypeCount; ++type) {
        const int n = notStored[static_cast<std::size_t>(type - 1)];
        if (n > 0)
            lines.push_back(path + ": " + std::to_string(n) + (n == 1 ? " frame" : " frames") + " of " +
                            std::string(typeHeading(type)) + " not stored: its history already holds " +
                            std::to_string(kHistoryCapacity) + " records");
    }
    if (truncatedBlocks > 0)
        lines.push_back(path + ": " + std::to_string(truncatedBlocks) +
                        (truncatedBlocks == 1 ? " dump was" : " dumps were") +
                        " cut at the end of the 513-byte frame buffer");
    return lines;
}

bool readWholeFile(const std::string& path, std::string& out, std::string& error) {
    out.clear();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "it is a folder, not a file";
        return false;
    }
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        error = errno ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) out.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f.get());
        out.append(chunk, n);
        if (n < sizeof chunk) break;
    }
    if (std::ferror(f.get())) {
        error = errno ? std::strerror(errno) : "read error";
        out.clear();
        return false;
    }
    return true;
}

}  // namespace orvek
