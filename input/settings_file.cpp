#include "input/settings_file.h"

#include "core/ascii_case.h"
#include "input/file_reader.h"

namespace orvek {

namespace {

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

void applyLine(std::string_view line, Settings& settings) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = trimSpaces(line.substr(0, eq));
    const std::string_view value = trimSpaces(line.substr(eq + 1));
    if (equalIgnoringCase(key, "IMAGE_PATH"))
        settings.imageFolder.assign(value);  // keeps its case: file systems here tell case apart
    else if (equalIgnoringCase(key, "SCREENSHOT"))
        settings.screenshotVisible = equalIgnoringCase(value, "YES");
}

}  // namespace

void applySettingsText(std::string_view text, Settings& settings) {
    // Editors may begin the file with a UTF-8 byte-order mark: it is not part of the first key.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        applyLine(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), settings);
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;  // CR LF is one line end
    }
}

bool loadSettingsFile(const std::string& path, Settings& settings) {
    std::string text;
    std::string error;
    if (!readWholeFile(path, text, error)) return false;
    applySettingsText(text, settings);
    return true;
}

}  // namespace orvek
