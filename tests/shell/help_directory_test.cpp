#include <gtest/gtest.h>

#include <fstream>

#include "shell/help_documents.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// The manual is found beside a program in a build folder and in the share
// folder of an installed one; a build folder's own copy wins.
TEST(HelpDirectory, BesideTheProgramElseInTheInstallPrefix) {
    struct Case {
        const char* manual_in;  // relative to the scratch root; "" for none
        const char* program_in;
        const char* expected;
    };
    const Case cases[] = {
        {"build", "build", "build"},
        {"usr/share/kestrel", "usr/bin", "usr/share/kestrel"},
        {"opt/ケストレル 1/share/kestrel", "opt/ケストレル 1/bin",
         "opt/ケストレル 1/share/kestrel"},
        {"", "usr/bin", "usr/bin"},  // nowhere: messages name the program's folder
        {"usr/share/kestrel", "usr/libexec", "usr/share/kestrel"},
    };
    for (const Case& c : cases) {
        TempDir root;
        std::filesystem::create_directories(root.path() / c.program_in);
        if (*c.manual_in != 0) {
            std::filesystem::create_directories(root.path() / c.manual_in);
            std::ofstream(root.path() / c.manual_in / kHelpManualFile) << "<html></html>";
        }
        EXPECT_EQ(help_directory(root.path() / c.program_in), root.path() / c.expected)
            << c.program_in;
    }
    // Both there: the build folder's manual, not an older installed one.
    TempDir root;
    for (const char* dir : {"bin", "share/kestrel"}) {
        std::filesystem::create_directories(root.path() / dir);
        std::ofstream(root.path() / dir / kHelpManualFile) << "<html></html>";
    }
    EXPECT_EQ(help_directory(root.path() / "bin"), root.path() / "bin");
}

}  // namespace
}  // namespace kestrel
