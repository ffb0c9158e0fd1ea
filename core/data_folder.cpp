#include "core/data_folder.h"

#include <cstdlib>

namespace orvek {

namespace {

// A variable of the environment; empty when unset.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// A folder from the environment, its trailing slashes left off so that
// joining never doubles one ("/" itself becomes "").
std::string withoutTrailingSlashes(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string programDataFolder() {
    constexpr std::string_view kSubfolder = "/orvek-telemetry-decoder";
    const std::string data = environmentValue("XDG_DATA_HOME");
    if (!data.empty()) return withoutTrailingSlashes(data) + std::string(kSubfolder);
    return withoutTrailingSlashes(environmentValue("HOME")) + "/.local/share" + std::string(kSubfolder);
}

bool userDataFolderKnown() { return !environmentValue("XDG_DATA_HOME").empty() || !environmentValue("HOME").empty(); }

std::string programDataPath(std::string_view name) { return programDataFolder() + '/' + std::string(name); }

std::string defaultArchiveFile() { return programDataPath("archive.sqlite"); }

}  // namespace orvek
