// conf.ini as the window reads it: where it is looked for, and the lines
// that matter for the screenshot folder and the "S" button.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "ui/main_window.h"
#include "ui/screenshot.h"
#include "ui/window_settings.h"
#include "ui_test_support.h"

namespace {

using orvek::test::writeFile;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.isValid() && config.isValid());
        window = std::make_unique<orvek::ui::MainWindow>(".");
    }
    void writeProgramConf(const std::string& text) { writeFile(QDir(program.path()).filePath("conf.ini"), text); }
    void writeUserConf(const std::string& text) {
        ASSERT_TRUE(QDir(config.path()).mkpath("orvek-telemetry-decoder"));
        writeFile(config.filePath("orvek-telemetry-decoder/conf.ini"), text);
    }
    void load() { window->loadSettings(program.path(), config.path()); }
    bool buttonShown() { return !window->findChild<QPushButton*>("Command1")->isHidden(); }

    QTemporaryDir program;
    QTemporaryDir config;
    std::unique_ptr<orvek::ui::MainWindow> window;
};

TEST_F(SettingsTest, WithoutConfIniScreenshotsGoToTheProgramFolderAndTheButtonIsShown) {
    load();
    EXPECT_EQ(window->screenshotFolder(), program.path() + "/");
    EXPECT_TRUE(window->screenshotButtonVisible());
    EXPECT_TRUE(buttonShown());
}

TEST_F(SettingsTest, LinesOfConfIni) {
    struct Case {
        const char* text;
        const char* folder;  // nullptr: the program's folder
        bool shown;
    };
    const Case cases[] = {
        {"SCREENSHOT=no\n", nullptr, false},
        {"SCREENSHOT=\n", nullptr, false},
        {"SCREENSHOT = Yes \n", nullptr, true},
        {"SCREENSHOT=no\r\n", nullptr, false},
        {"SCREENSHOT=yes\r\nSCREENSHOT=NO", nullptr, false},  // the last line of a key wins
        {"#SCREENSHOT=no\n", nullptr, true},                    // a comment
        {" #SCREENSHOT=no\n", nullptr, true},                   // not a comment, but no known key either
        {"SCREENSHOT\n", nullptr, true},                        // no "=": ignored
        {"# shots\nIMAGE_PATH = /home/Me/Shots/\nscreenshot = yes\n", "/home/Me/Shots/", true},
        {"image_path=/first/\r\nIMAGE_PATH=/Second/\r\n", "/Second/", true},
        {"\nIMAGE_PATH=/a=b/\n\n", "/a=b/", true},  // the value runs from the first "="
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        window = std::make_unique<orvek::ui::MainWindow>(".");
        writeProgramConf(c.text);
        load();
        EXPECT_EQ(window->screenshotFolder(), c.folder ? QString(c.folder) : program.path() + "/");
        EXPECT_EQ(window->screenshotButtonVisible(), c.shown);
        EXPECT_EQ(buttonShown(), c.shown);
    }
}

TEST_F(SettingsTest, TheProgramFolderComesBeforeTheUserConfigurationFolder) {
    writeUserConf("IMAGE_PATH=/from/user/\nSCREENSHOT=no\n");
    load();
    EXPECT_EQ(window->screenshotFolder(), "/from/user/");
    EXPECT_FALSE(buttonShown());

    writeProgramConf("IMAGE_PATH=/from/program/\n");
    load();
    EXPECT_EQ(window->screenshotFolder(), "/from/program/");
    EXPECT_TRUE(buttonShown());  // the user's file is not read at all
}

TEST(SettingsPlaces, UserConfigurationFolderFollowsXdgConfigHome) {
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    EXPECT_EQ(orvek::ui::userConfigFolder(), home.path());
    EXPECT_EQ(orvek::ui::settingsFileCandidates("/home/me/orvek", home.path()),
              QStringList({"/home/me/orvek/conf.ini", home.path() + "/orvek-telemetry-decoder/conf.ini"}));
    if (old.isNull()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", old);
}

// Installed in a system folder, the program's own folder is neither read for
// conf.ini nor written with pictures, whoever runs it: root can write /usr/bin.
TEST(SettingsPlaces, SystemFoldersAreNeverTheProgramsOwn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString linkToSystem = tmp.filePath("bin-link");
    ASSERT_TRUE(QFile::link("/usr/bin", linkToSystem));
    ASSERT_TRUE(QDir(tmp.path()).mkpath("own"));
    struct Case {
        QString folder;
        bool system;
    };
    const Case cases[] = {
        {"/usr/bin", true},
        {"/usr/local/bin", true},
        {"/usr", true},
        {"/opt/orvek", true},
        {"/bin", true},
        {"/sbin", true},
        {"/lib/x86_64-linux-gnu", true},
        {"/lib64", true},
        {"/etc", true},
        {"/var/tmp", true},  // writable by everyone, still the system's
        {"/", true},
        {"/home/../usr/bin", true},
        {"/usr/bin/", true},
        {linkToSystem, true},  // a link into /usr/bin is /usr/bin
        {"/usrlocal/bin", false},
        {"/optional", false},
        {"/home/me/orvek", false},
        {tmp.filePath("own"), false},
    };
    const QString config = tmp.filePath("config");
    const QString userConf = config + "/orvek-telemetry-decoder/conf.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(orvek::ui::isSystemFolder(c.folder), c.system);
        const QStringList candidates = orvek::ui::settingsFileCandidates(c.folder, config);
        if (c.system)
            EXPECT_EQ(candidates, QStringList{userConf});
        else
            EXPECT_EQ(candidates, QStringList({QDir(c.folder).filePath("conf.ini"), userConf}));
    }
}

// A conf.ini beside a program in a system folder is not read, and the pictures
// go to the pictures folder even when the program's folder can be written.
TEST(SettingsPlaces, ASystemProgramFolderIsNotUsedEvenWhenWritable) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = tmp.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home + "/Pictures"));
    qputenv("HOME", home.toLocal8Bit());

    // /var/tmp is a system folder anyone can write, as /usr/bin is for root.
    QTemporaryDir program("/var/tmp/orvek-program-XXXXXX");
    ASSERT_TRUE(program.isValid());
    ASSERT_TRUE(QFileInfo(program.path()).isWritable());
    writeFile(QDir(program.path()).filePath("conf.ini"), "IMAGE_PATH=/from/program/\nSCREENSHOT=no\n");

    const orvek::ui::LoadedSettings loaded = orvek::ui::loadSettings(program.path(), tmp.filePath("config"));
    EXPECT_TRUE(loaded.file.isEmpty());
    EXPECT_EQ(orvek::ui::fromLocalPath(loaded.settings.imageFolder), home + "/Pictures/");
    EXPECT_TRUE(loaded.settings.screenshotVisible);
    EXPECT_EQ(orvek::ui::defaultScreenshotFolder(program.path()), home + "/Pictures/");

    qputenv("HOME", oldHome);
}

}  // namespace
