// The program's data folder from the environment: XDG_DATA_HOME when set and
// not empty, else HOME/.local/share, else under "/"; orvek-decode's default
// archive is the file in it the window writes.
#include "core/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/archive_command.h"

namespace {

// Sets or unsets one variable for the life of the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvironmentValue() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, FromXdgDataHomeElseHomeElseUnderRoot) {
    const struct {
        std::optional<std::string> dataHome, home;
        std::string folder;
        bool known;  // a user's data folder: orvek-decode queues in its archive
    } cases[] = {
        {"/data", "/home/u", "/data/orvek-telemetry-decoder", true},
        {"/data/", "/home/u", "/data/orvek-telemetry-decoder", true},
        {"/data", std::nullopt, "/data/orvek-telemetry-decoder", true},
        // Taken as it is, as the window has always taken it.
        {"relative/data", "/home/u", "relative/data/orvek-telemetry-decoder", true},
        {"", "/home/u", "/home/u/.local/share/orvek-telemetry-decoder", true},
        {std::nullopt, "/home/u", "/home/u/.local/share/orvek-telemetry-decoder", true},
        {std::nullopt, "/home/u/", "/home/u/.local/share/orvek-telemetry-decoder", true},
        {std::nullopt, "/", "/.local/share/orvek-telemetry-decoder", true},
        // No user's data folder: the window's files under "/", as always;
        // orvek-decode sends to a shared archive straight.
        {std::nullopt, "", "/.local/share/orvek-telemetry-decoder", false},
        {std::nullopt, std::nullopt, "/.local/share/orvek-telemetry-decoder", false},
        {"", std::nullopt, "/.local/share/orvek-telemetry-decoder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("XDG_DATA_HOME=" + c.dataHome.value_or("(unset)") + " HOME=" + c.home.value_or("(unset)"));
        const EnvironmentValue data("XDG_DATA_HOME", c.dataHome);
        const EnvironmentValue home("HOME", c.home);
        EXPECT_EQ(orvek::programDataFolder(), c.folder);
        EXPECT_EQ(orvek::userDataFolderKnown(), c.known);
        const std::string archive = c.folder + "/archive.sqlite";
        EXPECT_EQ(orvek::programDataPath("archive.sqlite"), archive);
        EXPECT_EQ(orvek::defaultArchiveFile(), archive);
        EXPECT_EQ(orvek::cli::defaultQueuePath(), c.known ? archive : std::string());
    }
}

}  // namespace
