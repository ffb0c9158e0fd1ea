// conf.ini: the screenshot folder and whether the screenshot button is shown.
// One setting a line, KEY = value; keys are matched without regard to case;
// empty lines and lines starting with "#" are comments; the last line of a
// key wins. Line ends LF, CR LF or CR alone; a UTF-8 byte-order mark at the
// start is skipped.
#pragma once

#include <string>
#include <string_view>

namespace orvek {

struct Settings {
    std::string imageFolder;        // text the screenshot's file name is appended to
    bool screenshotVisible = true;  // the "S" button
};

// Applies every setting line of text to settings.
void applySettingsText(std::string_view text, Settings& settings);

// Reads the file at path and applies it; false (settings unchanged) when it
// cannot be read.
bool loadSettingsFile(const std::string& path, Settings& settings);

}  // namespace orvek
