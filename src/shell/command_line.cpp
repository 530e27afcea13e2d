/*
 * Reads the argument list to choose among help, version and running, and to find the screen file
 * to open; it also builds the help and version texts. Option scanning ends at "--". The help text
 * reports whether the settings file and the manual exist, without failing when they do not.
 */
#include "shell/command_line.h"

#include <initializer_list>
#include <system_error>

#include "kestrel_version.h"
#include "shell/help_documents.h"
#include "shell/settings.h"

namespace kestrel {

namespace {

// Scanning stops at "--". With "kestrel -- --help", for example, "--help" is a file name and the
// program runs rather than printing help.
bool given(const std::vector<std::string>& args, std::initializer_list<const char*> names) {
    for (const std::string& a : args) {
        if (a == "--") return false;  // file names from here on
        for (const char* name : names)
            if (a == name) return true;
    }
    return false;
}

}  // namespace

StartAction start_action(const std::vector<std::string>& args) {
    // Help is checked first, so when both options are given, help wins over version.
    if (given(args, {"--help", "-h"})) return StartAction::kHelp;
    if (given(args, {"--version"})) return StartAction::kVersion;
    return StartAction::kRun;
}

// Before "--", arguments starting with '-' are skipped; after it, any non-empty argument counts.
// Only the first such argument is used. A relative path is joined to the start folder: "a/b.dt3"
// started in /home/u gives /home/u/a/b.dt3.
std::filesystem::path file_argument(const std::vector<std::string>& args,
                                    const std::filesystem::path& start_directory) {
    bool options_end = false;
    for (const std::string& a : args) {
        if (!options_end && a == "--") {
            options_end = true;
            continue;
        }
        if (a.empty() || (!options_end && a.front() == '-')) continue;
        const std::filesystem::path path(a);
        return path.is_absolute() ? path : start_directory / path;
    }
    return {};
}

std::string help_text(const SettingsLocation& settings, const std::filesystem::path& help_folder) {
    std::string text =
        "usage: kestrel [FILE.dt3]\n"
        "\n"
        "Screen design and operation for a MELSEC PLC: ON-LINE over the MC protocol\n"
        "(TCP or RS-232C) or OFF-LINE as a simulation, a device monitor and FTP\n"
        "transfer of PLC program files.\n"
        "\n"
        "  FILE.dt3    the screen file to open\n"
        "  --help      this text\n"
        "  --version   the version\n"
        "\n";
    // An empty directory means no settings location was found.
    if (settings.directory.empty()) {
        text += "settings: none (no start folder and no home folder); the defaults apply\n";
    } else {
        const std::filesystem::path ini = settings.directory / kSettingsFileName;
        // The error_code overloads make a failed filesystem query count as "not there" rather than
        // throw.
        std::error_code ec;
        text += "settings: " + ini.string();
        if (!std::filesystem::exists(ini, ec)) text += " (made on the first save)";
        text += "\n";
    }
    std::error_code ec;
    const std::filesystem::path manual = help_folder / kHelpManualFile;
    text += "manual:   " + manual.string();
    if (!std::filesystem::exists(manual, ec)) text += " (not found)";
    text += "\n";
    return text;
}

std::string version_text() {
    return std::string("kestrel ") + kVersion + "\n";
}

}  // namespace kestrel
