// libFuzzer target: arbitrary bytes as conf.ini, through applySettingsText,
// checked against a plain line-by-line reading of the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "input/settings_file.h"

namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orvek::Settings settings;
    settings.imageFolder = "/opt/orvek/";
    orvek::applySettingsText(text, settings);

    // The same rules, written the slow way: skip a UTF-8 byte-order mark,
    // split at every CR and every LF (the empty line inside CR LF is skipped
    // like any empty line), skip comments and lines without "=", the last
    // line of a key wins.
    std::string folder = "/opt/orvek/";
    bool visible = true;
    std::size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (start <= text.size()) {
        std::size_t nl = text.find_first_of("\r\n", start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = upper(trim(line.substr(0, eq)));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key == "IMAGE_PATH") folder = std::string(value);
        if (key == "SCREENSHOT") visible = upper(value) == "YES";
    }
    FUZZ_CHECK(settings.imageFolder == folder);
    FUZZ_CHECK(settings.screenshotVisible == visible);
    FUZZ_CHECK(settings.imageFolder.find_first_of("\r\n") == std::string::npos);
    return 0;
}
