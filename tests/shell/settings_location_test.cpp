/*
 * Checks where the settings file is kept. settings_location uses the start folder when it already
 * holds the file. Otherwise it uses an absolute XDG_CONFIG_HOME, or else HOME's .config, with a
 * kestrel folder flagged to be made, and it falls back to the start folder when neither is usable.
 * The fixture runs load_settings and save_settings in a temporary start folder, with
 * XDG_CONFIG_HOME pointed into the same temporary tree. It puts the working folder and the
 * variable back afterwards.
 */
#include "shell/settings_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "shell/settings.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

TEST(SettingsLocation, StartFolderWithAFileElseTheConfigurationFolder) {
    struct Case {
        const char* start;
        bool start_has_file;
        const char* xdg_config_home;
        const char* home;
        SettingsLocation expected;
    };
    // The flag in the expected location is set only for the configuration folder, which the first
    // save has to create. With an empty start the file flag counts for nothing: the row with true
    // still gives /home/u/.config/kestrel.
    const Case cases[] = {
        // Portable use: the start folder's own file wins over everything.
        {"/bench/kestrel", true, "/cfg", "/home/u", {"/bench/kestrel", false}},
        {"/bench/kestrel", true, "", "", {"/bench/kestrel", false}},
        // Installed use: the configuration folder, made on the first save.
        {"/home/u", false, "/cfg", "/home/u", {"/cfg/kestrel", true}},
        {"/home/u", false, "", "/home/u", {"/home/u/.config/kestrel", true}},
        // A relative XDG_CONFIG_HOME is not a base directory.
        {"/home/u", false, "cfg", "/home/u", {"/home/u/.config/kestrel", true}},
        {"/home/u", false, "cfg", "", {"/home/u", false}},
        // The start folder was removed: nothing there to keep.
        {"", false, "/cfg", "/home/u", {"/cfg/kestrel", true}},
        {"", true, "", "/home/u", {"/home/u/.config/kestrel", true}},
        // No environment to go by: the start folder, as a portable program.
        {"/bench/kestrel", false, "", "", {"/bench/kestrel", false}},
        {"", false, "", "", {"", false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_location(c.start, c.start_has_file, c.xdg_config_home, c.home),
                  c.expected)
            << "start '" << c.start << "' file " << c.start_has_file << " XDG '"
            << c.xdg_config_home << "' HOME '" << c.home << "'";
    }
}

// Runs in a start folder with XDG_CONFIG_HOME set, and puts both back.
class SettingsInProcess : public ::testing::Test {
  protected:
    SettingsInProcess() : old_dir_(std::filesystem::current_path()) {
        // When the variable is unset, old_xdg_ stays empty, which tells the destructor to unset it
        // again instead of setting it to an empty value.
        if (const char* v = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = v;
        std::filesystem::create_directories(start());
        std::filesystem::current_path(start());
        ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    }
    ~SettingsInProcess() override {
        // This runs before dir_'s own destructor, so the temporary tree is no longer the current
        // folder by the time dir_ goes.
        std::filesystem::current_path(old_dir_);
        if (old_xdg_)
            ::setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path start() const { return dir_.path() / "start folder"; }
    std::filesystem::path config_ini() const {
        // This is the path the configuration-folder case should produce, because XDG_CONFIG_HOME
        // points at dir_/config.
        return dir_.path() / "config" / "kestrel" / "Kestrel.ini";
    }

  private:
    TempDir dir_;
    std::filesystem::path old_dir_;
    std::optional<std::string> old_xdg_;
};

TEST_F(SettingsInProcess, TheFirstSaveMakesTheConfigurationFolder) {
    Settings s = load_settings();
    EXPECT_EQ(s.plc_port, 1050);
    EXPECT_FALSE(std::filesystem::exists(config_ini().parent_path())) << "not made by loading";
    s.plc_port = 5010;
    ASSERT_TRUE(save_settings(s));
    EXPECT_TRUE(std::filesystem::is_regular_file(config_ini()));
    // The save went to the configuration folder, so the start folder, which had no file, still has
    // none.
    EXPECT_FALSE(std::filesystem::exists(start() / "Kestrel.ini"));
    EXPECT_EQ(load_settings().plc_port, 5010) << "read back from the configuration folder";
}

TEST_F(SettingsInProcess, AFileInTheStartFolderIsUsedAndTheOtherLeftAlone) {
    // A file placed in the start folder beforehand makes that folder the location for both loading
    // and saving.
    std::ofstream(start() / "Kestrel.ini", std::ios::binary) << "[Setting]\r\nport_no=2000\r\n";
    Settings s = load_settings();
    EXPECT_EQ(s.plc_port, 2000);
    s.plc_port = 2001;
    ASSERT_TRUE(save_settings(s));
    EXPECT_EQ(load_settings(start()).plc_port, 2001);
    // While the start folder's file is in use, the configuration folder is never created, not even
    // by a save.
    EXPECT_FALSE(std::filesystem::exists(config_ini().parent_path()));
}

}  // namespace
}  // namespace kestrel
