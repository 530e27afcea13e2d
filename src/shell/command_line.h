// The program's own command line: --help, --version and the screen file to
// open ("kestrel FILE.dt3", as the desktop starts it for a double-clicked
// file). Qt's options (-platform, -style, ...) are Qt's: QApplication takes
// them out before the file is looked for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "shell/settings_location.h"

namespace kestrel {

enum class StartAction { kRun, kHelp, kVersion };

// --help or -h anywhere asks for the help text, else --version for the version.
StartAction start_action(const std::vector<std::string>& args);

// The first argument that is no option, made absolute against the start folder
// (the text is passed on byte for byte: spaces and Japanese stay as they are).
// Everything after "--" is a file name even when it begins with '-'. Empty for none.
std::filesystem::path file_argument(const std::vector<std::string>& args,
                                    const std::filesystem::path& start_directory);

// kestrel --help: usage, then the settings file and the manual this start uses.
std::string help_text(const SettingsLocation& settings, const std::filesystem::path& help_folder);

// kestrel --version.
std::string version_text();

}  // namespace kestrel
