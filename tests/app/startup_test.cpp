/*
 * Starts the built kestrel binary through a shell and checks its output and exit code when no
 * display can be used, and for --help, -h and --version. The helper run hands a command to popen
 * with a redirection appended, so the pipe carries stdout or stderr alone, and it takes the exit
 * code from pclose. Each test puts an env(1) prefix before the program that removes or sets the
 * display variables, so the outcome does not depend on the environment the tests run in.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel_version.h"
#include "tests_common/temp_dir.h"

namespace {

// Runs a shell command; returns its exit status and what it wrote on stderr,
// or on stdout when asked.
std::pair<int, std::string> run(const std::string& command, bool stdout_only = false) {
    std::string out;
    // The order of the redirections matters in the stderr case: 2>&1 first points stderr at the
    // pipe, then >/dev/null moves only stdout away, so the pipe reads stderr alone.
    FILE* p = ::popen((command + (stdout_only ? " 2>/dev/null" : " 2>&1 >/dev/null")).c_str(), "r");
    if (p == nullptr) return {-1, out};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    const int status = ::pclose(p);
    // A program ended by a signal is reported as -1, the same as a failed popen, so it can never
    // pass a check for exit code 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Without a display the program says so in one line on stderr and exits with 1.
TEST(Startup, WithoutAUsableDisplayOneLineSaysSoAndTheExitIsOne) {
    const struct {
        const char* what;
        const char* environment;  // for env(1) before the program
        std::vector<const char*> said;
    } cases[] = {
        {"no display", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", {"display", "xvfb-run"}},
        {"an unreachable display",
         "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711",
         {"cannot connect to the display ':4711'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [code, err] = run(std::string("env ") + c.environment + " " +
                                     std::string(KESTREL_BINARY_DIR) + "/kestrel");
        EXPECT_EQ(code, 1);
        for (const char* part : c.said)
            EXPECT_NE(err.find(part), std::string::npos) << err;
        // The first newline must be the last character, so a message split over two lines, or one
        // without its newline, fails here.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
    }
}

// --help and --version need no display; --help names the files this start uses.
TEST(CommandLine, HelpNamesTheSettingsFileAndTheManualVersionPrintsTheVersion) {
    kestrel::TempDir dir;
    const std::string program = std::string(KESTREL_BINARY_DIR) + "/kestrel";
    // Running from a fresh temporary folder, with XDG_CONFIG_HOME pointed inside it, makes the
    // settings path that the help prints predictable; DISPLAY is removed to show that these
    // options start without one.
    const std::string start = "cd '" + dir.path().string() +
                              "' && env -u DISPLAY XDG_CONFIG_HOME='" + dir.path().string() +
                              "/config' " + program;
    auto [code, out] = run(start + " --help", true);
    EXPECT_EQ(code, 0);
    // rfind at position 0 checks that the output begins with the usage line rather than merely
    // containing it.
    EXPECT_EQ(out.rfind("usage: kestrel [FILE.dt3]\n", 0), 0u) << out;
    EXPECT_NE(out.find("settings: " + dir.path().string() +
                       "/config/kestrel/Kestrel.ini (made on the first save)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("manual:   " + std::string(KESTREL_BINARY_DIR) + "/kestrel_help.html\n"),
              std::string::npos)
        << out;

    // Once a Kestrel.ini exists in the start folder, the help names that file instead of the one
    // under XDG_CONFIG_HOME, and without the first-save note.
    std::ofstream(dir.path() / "Kestrel.ini") << "[Setting]\r\n";
    std::tie(code, out) = run(start + " -h", true);
    EXPECT_NE(out.find("settings: " + dir.path().string() + "/Kestrel.ini\n"), std::string::npos)
        << "the start folder's own file: " << out;

    std::tie(code, out) = run(start + " --version", true);
    EXPECT_EQ(code, 0);
    // The whole of stdout must be this single line.
    EXPECT_EQ(out, std::string("kestrel ") + KESTREL_VERSION + "\n");
}

}  // namespace
