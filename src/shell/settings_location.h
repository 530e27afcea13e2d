// Where Kestrel.ini lives. A program started in a folder that holds one keeps
// using it (portable use: the program and its settings side by side); an
// installed program, started from the desktop in the home folder, keeps its
// settings in the user's configuration folder, made on the first save.
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrel {

struct SettingsLocation {
    std::filesystem::path directory;  // empty: no place at all, nothing is saved
    bool made_on_save = false;        // the configuration folder, perhaps not there yet

    bool operator==(const SettingsLocation&) const = default;
};

// The folder for a program started in start_directory (empty when that is
// gone), which does or does not hold Kestrel.ini, given $XDG_CONFIG_HOME and
// $HOME as found (empty when unset). A relative XDG_CONFIG_HOME is not used, as
// the base directory rules say; without either variable the start folder is
// used as before.
SettingsLocation settings_location(const std::filesystem::path& start_directory,
                                   bool start_has_file, std::string_view xdg_config_home,
                                   std::string_view home);

// The same for this process: the current folder and its environment.
SettingsLocation settings_location();

}  // namespace kestrel
