#include "export/export_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace orvek {

std::string ExportResult::statusText() const {
    if (path.empty()) return error;  // nothing could be named, e.g. "no input file"
    return ok ? path + " has been written" : path + " could not be written: " + error;
}

std::string exportPath(std::string_view inputPath, std::string_view suffix) {
    const std::size_t sep = inputPath.find_last_of("/\\");
    const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t dot = inputPath.find('.', nameStart);
    std::string path(inputPath.substr(0, dot));
    path.append(suffix);
    return path;
}

namespace {

std::string errnoText(int err, const char* fallback) { return err ? std::strerror(err) : fallback; }

std::string temporaryPath(const std::string& path) {
    static std::atomic<unsigned> serial{0};
    return path + ".part" + std::to_string(serial++);
}

}  // namespace

ExportResult writeFileSafely(const std::string& path, std::string_view contents) {
    ExportResult result;
    result.path = path;
    const std::string temp = temporaryPath(path);
    errno = 0;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        result.error = errnoText(errno, "cannot be created");
        return result;
    }
    const bool written = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
    int err = errno;
    const bool flushed = std::fflush(f) == 0;
    if (!flushed && !err) err = errno;
    const bool closed = std::fclose(f) == 0;
    if (!closed && !err) err = errno;
    if (!written || !flushed || !closed) {
        result.error = errnoText(err, "write error");
        std::remove(temp.c_str());
        return result;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        result.error = ec.message();
        std::remove(temp.c_str());
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace orvek
