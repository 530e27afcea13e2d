/*
 * Finds the folder holding the manual, turns topic numbers into manual anchors and names the
 * compiler for the about box from predefined macros.
 */
#include "shell/help_documents.h"

#include <system_error>

namespace kestrel {

std::filesystem::path help_directory(const std::filesystem::path& program_directory) {
    const std::filesystem::path candidates[] = {
        program_directory,
        (program_directory / ".." / "share" / "kestrel").lexically_normal(),
    };
    for (const auto& dir : candidates) {
        std::error_code ec;
        // The error code keeps an unreadable candidate from throwing; it then just counts as not
        // holding the manual.
        if (std::filesystem::is_regular_file(dir / kHelpManualFile, ec)) return dir;
    }
    return program_directory;
}

std::string help_anchor(int topic) {
    if (topic < 1 || topic > kLastHelpTopic) return "contents";
    return "topic" + std::to_string(topic);
}

std::string compiler_line() {
#if defined(__clang__)
    std::string line = "Clang " __clang_version__;
#elif defined(__GNUC__)
    std::string line = "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
                       "." + std::to_string(__GNUC_PATCHLEVEL__);
#else
    std::string line = "C++";
#endif
    // A __cplusplus of 202002 gives 202002 / 100 = 2020 and 2020 % 100 = 20, hence "C++20".
    return line + ", C++" + std::to_string(__cplusplus / 100 % 100);
}

}  // namespace kestrel
