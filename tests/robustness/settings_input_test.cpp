// conf.ini with bad content: binary bytes, very long lines, no line end,
// missing or a folder. The good lines apply; nothing else changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/settings_file.h"
#include "robustness_support.h"

using namespace robustness;

namespace {

// The folder the defaults start from; a case that expects it shows that no line of its file
// changed imageFolder.
const std::string kDefaultFolder = "/opt/orvek/";

// Settings as they are before loading, so each case's expected folder and visibility are what its
// good lines changed from these.
orvek::Settings defaults() {
    orvek::Settings s;
    s.imageFolder = kDefaultFolder;
    s.screenshotVisible = true;
    return s;
}

TEST(BadSettings, GoodLinesApplyWhateverSurroundsThem) {
    // 10u << 20 is 10,485,760 bytes of 'Q', used as a comment, a line without '=', a key or a
    // value.
    const std::string tenMegabytes(10u << 20, 'Q');
    // folder and visible are the values expected after loading text; in the first case the later
    // "SCREENSHOT = no" wins over "SCREENSHOT=YES", so visible is false.
    struct Case {
        const char* name;
        std::string text;
        std::string folder;
        bool visible;
    };
    const std::vector<Case> cases{
        {"binary lines around settings",
         std::string("\0\xff\xfe\x01garbage\n", 12) + "IMAGE_PATH = /shots/\n" + std::string("\x01\x02=\x03\n\xff=\xff\r\n", 10) +
             "\x80\x81" + std::string(1, '\0') + "SCREENSHOT=YES\n" + "SCREENSHOT = no",
         "/shots/", false},
        {"10 MB comment line", "#" + tenMegabytes + "\nSCREENSHOT=no\n", kDefaultFolder, false},
        {"10 MB line without =", tenMegabytes + "\r\nIMAGE_PATH=/a/\r\n", "/a/", true},
        {"10 MB value", "SCREENSHOT=no\nIMAGE_PATH = /" + tenMegabytes + "/", "/" + tenMegabytes + "/", false},
        {"10 MB key", tenMegabytes + "=/b/\nSCREENSHOT=no", kDefaultFolder, false},
        {"no line end at all", "IMAGE_PATH = /c/", "/c/", true},
        {"CR LF, last line without LF", "SCREENSHOT=no\r\nIMAGE_PATH=/d/\r", "/d/", false},
        {"only line ends and equals signs", "\n\r\n=\n==\n \n", kDefaultFolder, true},
        {"empty file", "", kDefaultFolder, true},
        {"UTF-8 byte-order mark before the first setting", "\xEF\xBB\xBFIMAGE_PATH = /e/\nSCREENSHOT=no\n", "/e/", false},
        {"CR-only line ends", "# old editor\rSCREENSHOT=no\rIMAGE_PATH=/f/\r", "/f/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir / "conf.ini", c.text);
        orvek::Settings s = defaults();
        // A readable file loads successfully whatever its lines hold; only the settings it changes
        // are checked below.
        ASSERT_TRUE(orvek::loadSettingsFile((dir / "conf.ini").string(), s));
        // Sizes are compared first and the folders through EXPECT_TRUE, so a mismatch does not
        // print a 10 MiB string in the failure message.
        EXPECT_EQ(s.imageFolder.size(), c.folder.size());
        EXPECT_TRUE(s.imageFolder == c.folder);
        EXPECT_EQ(s.screenshotVisible, c.visible);
    }
}

TEST(BadSettings, UnreadableFileLeavesDefaultsAndCreatesNothing) {
    TempDir dir;
    const fs::path missing = dir / "conf.ini";
    orvek::Settings s = defaults();
    // A missing file fails to load and is not created by the attempt.
    EXPECT_FALSE(orvek::loadSettingsFile(missing.string(), s));
    EXPECT_FALSE(fs::exists(missing));

    // A folder at the settings path fails the same way, and the defaults stay as they were.
    fs::create_directory(missing);
    EXPECT_FALSE(orvek::loadSettingsFile(missing.string(), s));
    EXPECT_EQ(s.imageFolder, kDefaultFolder);
    EXPECT_TRUE(s.screenshotVisible);
}

}  // namespace
