// The command line as the desktop uses it: a screen file handed over by a
// double-click (spaces and Japanese in its path). --help and --version, which
// run the built program, are in startup_test.cpp.
#include <gtest/gtest.h>

#include <QStringList>
#include <fstream>
#include <string>

#include "app/program.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// Puts the current folder back after a test moved into another.
struct BackHome {
    std::filesystem::path dir = std::filesystem::current_path();
    ~BackHome() { std::filesystem::current_path(dir); }
};

TEST(CommandLine, OpensTheScreenFileItNames) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / "画面 フォルダ";
    std::filesystem::create_directories(folder);
    for (const char* name : {"デモ 画面.dt3", "-先頭.dt3"})
        std::filesystem::copy_file(std::filesystem::path(KESTREL_SOURCE_DIR) / "examples/demo.dt3",
                                   folder / name);
    BackHome back_home;
    std::filesystem::current_path(folder);
    struct Case {
        QStringList args;
        std::string opened;  // relative to the folder; "" for none
    };
    const QString absolute = QString::fromStdString((folder / "デモ 画面.dt3").string());
    const Case cases[] = {
        {{"kestrel", absolute}, "デモ 画面.dt3"},
        {{"kestrel", "--unknown", "デモ 画面.dt3"}, "デモ 画面.dt3"},  // relative to the start
        {{"kestrel", "--", "-先頭.dt3"}, "-先頭.dt3"},
        {{"kestrel", "-先頭.dt3"}, ""},  // an option without "--"
        {{"kestrel"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        Program p(load_settings(dir.path()));
        p.open_from_arguments(c.args);
        if (c.opened.empty()) {
            EXPECT_TRUE(p.document().untitled);
            continue;
        }
        EXPECT_EQ(p.document().file_name, (folder / c.opened).string());
        EXPECT_FALSE(p.document().untitled);
        EXPECT_NE(+p.document().tag(0, 0).tag_type, 0) << "the demo's first page was read";
    }
}

}  // namespace
}  // namespace kestrel
