// The help documents that ship beside the program: the manual (HTML and PDF),
// the project's own page, the manual's sections by help topic, and the lines
// of the about box.
#pragma once

#include <filesystem>
#include <string>

namespace kestrel {

inline constexpr const char* kHelpManualFile = "kestrel_help.html";
inline constexpr const char* kHelpPdfFile = "kestrel_help.pdf";
inline constexpr const char* kProjectPageFile = "kestrel_home.html";

// Help topics of the dialogs' help buttons; 0 is the manual's contents.
enum HelpTopic : int {
    kHelpContents = 0,
    kHelpBitIo = 1,
    kHelpNumericIo = 2,
    kHelpCharIo = 3,
    kHelpPicture = 4,
    kHelpPlcConnection = 5,
    kHelpMonitor = 6,
    kHelpEnvironment = 7,
    kHelpNumericSet = 8,
    // The help menu's other two entries: the manual as a PDF, the project's page.
    kHelpPdfManual = 100,
    kHelpProjectPage = 101,
};
inline constexpr int kLastHelpTopic = 8;

// The folder of the help documents for a program that lies in
// program_directory: beside it (a build folder), else in the share folder of
// the prefix it is installed in (bin/../share/kestrel); the first that holds
// the manual. Neither: the program's own folder, where messages then say the
// manual was looked for.
std::filesystem::path help_directory(const std::filesystem::path& program_directory);

// The anchor of a topic's section in the manual ("topic5"); "contents" for 0
// and for a number that names no topic.
std::string help_anchor(int topic);

// The compiler this program was built with, as the about box names it
// ("GCC 12.2.0, C++20").
std::string compiler_line();

}  // namespace kestrel
