#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <string>

namespace {

// Runs a shell command; returns its exit status and what it wrote on stderr.
std::pair<int, std::string> run(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1 >/dev/null").c_str(), "r");
    if (p == nullptr) return {-1, out};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    const int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Startup, WithoutADisplayOneLineSaysSoAndTheExitIsNonZero) {
    const auto [code, err] = run("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                 std::string(KESTREL_BINARY_DIR) + "/kestrel");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("display"), std::string::npos) << err;
    EXPECT_NE(err.find("xvfb-run"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
}

TEST(Startup, AnUnreachableDisplayIsOneLineToo) {
    const auto [code, err] = run("env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 " +
                                 std::string(KESTREL_BINARY_DIR) + "/kestrel");
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("cannot connect to the display ':4711'"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "exactly one line: " << err;
}

}  // namespace
