// The bounded reader the tag list import and kestrel-cli screen load share.
#include "screen/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// A file up to the limit comes whole, in memory of about its own size (a
// small import once took the whole limit up front); one past it comes longer
// than the limit, so the caller can refuse it, and no longer than a chunk more.
TEST(ReadAtMost, GivesTheWholeFileOrSaysItIsLonger) {
    constexpr std::size_t kLimit = std::size_t{16} << 20;
    struct Case {
        std::size_t size;
        std::size_t most;
        bool whole;
    };
    const Case cases[] = {
        {0, 100, true},    {1000, kLimit, true},  {100, 100, true},
        {101, 100, false}, {300000, 1000, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " of " + std::to_string(c.most));
        const auto path = dir.path() / "file";
        std::string content(c.size, 'x');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>('a' + i % 26);
        std::ofstream(path, std::ios::binary) << content;
        const Fd fd(::open(path.c_str(), O_RDONLY));
        ASSERT_GE(fd.get(), 0);
        const std::optional<std::string> bytes = read_at_most(fd.get(), c.most);
        ASSERT_TRUE(bytes);
        if (c.whole) {
            EXPECT_EQ(*bytes, content);
            EXPECT_LT(bytes->capacity(), c.size + (std::size_t{1} << 20));
        } else {
            EXPECT_GT(bytes->size(), c.most);
            EXPECT_LE(bytes->size(), c.most + (std::size_t{1} << 16) + 1);
            EXPECT_EQ(*bytes, content.substr(0, bytes->size()));
        }
    }
}

TEST(ReadAtMost, AFailedReadIsNoText) {
    TempDir dir;
    const Fd folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folder.get(), 0);
    errno = 0;
    EXPECT_FALSE(read_at_most(folder.get(), 100));
    EXPECT_EQ(errno, EISDIR);
}

}  // namespace
}  // namespace kestrel
