// Recording to CSV: every line handed over reaches the file, and a recorder
// killed in the middle of its work (a crash) leaves a file that parses and
// holds every line it had flushed.
#include "runtime/trend_recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = text.str();
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find('\n', at);
        // A line without its ending would be a torn write.
        if (end == std::string::npos) {
            lines.push_back("TORN:" + all.substr(at));
            break;
        }
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::string row(int k) {
    return "2026-12-13T14:00:00.000," + std::to_string(k) + "," + std::to_string(k * 2) + "\n";
}

TEST(TrendRecorder, WritesTheHeaderAndEveryLineAndCountsThem) {
    TempDir dir;
    const auto path = dir.path() / "trend.csv";
    TrendRecorder r;
    ASSERT_EQ(r.start(path, "time,D000100,D000101\n"), "");
    EXPECT_TRUE(r.recording());
    for (int k = 0; k < 1000; ++k)
        r.add(row(k));
    r.flush_soon();
    ASSERT_TRUE(wait_until([&] { return r.flushed_lines() == 1000; }));
    EXPECT_EQ(r.bytes(), std::filesystem::file_size(path));
    r.add(row(1000));
    r.stop();          // writes what is left
    r.add(row(1001));  // after the end: dropped
    const auto lines = lines_of(path);
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_EQ(lines[0], "time,D000100,D000101");
    EXPECT_EQ(lines[1001] + "\n", row(1000));

    // A file that cannot be made: the reason, and no recording.
    EXPECT_NE(r.start(dir.path() / "no-such-folder" / "t.csv", "time\n"), "");
    EXPECT_FALSE(r.recording());
}

TEST(TrendRecorder, AKilledRecorderLeavesEveryFlushedLineWholeAndAtMostTheLastCut) {
    TempDir dir;
    const auto path = dir.path() / "killed.csv";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The recording process: flushes 500 lines, keeps adding, and is killed.
        TrendRecorder r;
        if (!r.start(path, "time,a,b\n").empty()) ::_exit(2);
        for (int k = 0; k < 500; ++k)
            r.add(row(k));
        r.flush_soon();
        if (!wait_until([&] { return r.flushed_lines() == 500; })) ::_exit(3);
        (void)!::write(ready[1], "x", 1);
        for (int k = 500;; ++k) {
            r.add(row(k));
            if (k % 100 == 0) r.flush_soon();
        }
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto lines = lines_of(path);
    // The kernel may end a write that SIGKILL lands in part-way: the line being
    // written then stops short. It was not flushed yet; it must be the start of
    // the next row, and every line before it whole.
    if (!lines.empty() && lines.back().starts_with("TORN:")) {
        const std::string torn = lines.back().substr(5);
        lines.pop_back();
        EXPECT_TRUE(row(static_cast<int>(lines.size() - 1)).starts_with(torn)) << torn;
    }
    ASSERT_GE(lines.size(), 501u);
    EXPECT_EQ(lines[0], "time,a,b");
    for (std::size_t k = 1; k < lines.size(); ++k)
        ASSERT_EQ(lines[k] + "\n", row(static_cast<int>(k - 1))) << k;
}

}  // namespace
}  // namespace kestrel
