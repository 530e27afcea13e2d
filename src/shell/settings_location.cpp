/*
 * Picks the folder of Kestrel.ini: the current folder when it already holds an entry of that name,
 * else XDG_CONFIG_HOME/kestrel or HOME/.config/kestrel, marked to be made on the first save. One
 * overload takes the environment as arguments; the other reads it.
 */
#include "shell/settings_location.h"

#include <cstdlib>
#include <system_error>

#include "shell/settings.h"

namespace kestrel {

namespace {

constexpr const char* kConfigFolder = "kestrel";

std::string_view env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

SettingsLocation settings_location(const std::filesystem::path& start_directory,
                                   bool start_has_file, std::string_view xdg_config_home,
                                   std::string_view home) {
    if (!start_directory.empty() && start_has_file) return {start_directory, false};
    // Example: no file in the start folder and XDG_CONFIG_HOME=/x/cfg gives /x/cfg/kestrel with
    // made_on_save true.
    if (absolute(xdg_config_home))
        return {std::filesystem::path(xdg_config_home) / kConfigFolder, true};
    if (absolute(home)) return {std::filesystem::path(home) / ".config" / kConfigFolder, true};
    // Neither variable is absolute: the start folder, even without a file, which is empty when the
    // current folder could not be read.
    return {start_directory, false};
}

SettingsLocation settings_location() {
    std::error_code ec;
    std::filesystem::path start = std::filesystem::current_path(ec);
    if (ec) start.clear();
    // Anything by that name counts, so that a Kestrel.ini the program cannot
    // use is left alone rather than passed over for another file.
    bool has_file = false;
    if (!start.empty()) {
        // symlink_status does not follow a link, so a dangling link still counts as the file.
        const auto type = std::filesystem::symlink_status(start / kSettingsFileName, ec).type();
        has_file = type != std::filesystem::file_type::not_found &&
                   type != std::filesystem::file_type::none;
    }
    return settings_location(start, has_file, env("XDG_CONFIG_HOME"), env("HOME"));
}

}  // namespace kestrel
