// Pages rendered off the window: the PNG of kestrel-cli screen render is what
// the program's own canvas shows, pixel for pixel; the PDF holds a sheet per
// used page with its tag table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QPrintPreviewWidget>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "app/program.h"
#include "canvas/page_render.h"
#include "canvas/png_file.h"
#include "tests_common/modal_script.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The example screen file that every test here opens or renders; the tests below rely on it having
// exactly two used pages, 00 and 01, with page 02 empty.
constexpr const char* kDemo = KESTREL_SOURCE_DIR "/examples/demo.dt3";

// The exit status and the combined standard output and error of one shell command.
struct Ran {
    int status;
    std::string out;
};

// Runs the command through the shell with both streams redirected into a file named stdout in dir,
// then reads that file back whole. Each call overwrites the previous output, so captured text
// belongs only to the latest command run in that directory.
Ran run(const std::string& command, const fs::path& dir) {
    const fs::path out = dir / "stdout";
    // std::system returns a wait status rather than the exit code, so WIFEXITED and WEXITSTATUS
    // decode it; a command ended by a signal is reported as -1.
    const int raw = std::system((command + " >'" + out.string() + "' 2>&1").c_str());
    std::ifstream in(out);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
            {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
}

// The fixed prefix of the tool's render subcommand; callers append the screen file, options and -o
// OUT.
std::string cli() {
    return KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli screen render";
}

// Each test gets a fresh temporary directory holding the settings, the rendered files and the
// captured command output.
class RenderTest : public ::testing::Test {
  protected:
    TempDir dir_;
};

TEST_F(RenderTest, ThePngIsWhatTheProgramsCanvasShows) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.show();
    p.shell().open_file(kDemo);
    QImage& shown = w.page()->image();
    ASSERT_EQ(shown.size(), QSize(kPageWidth, kPageHeight)) << "the page as the window holds it";

    QImage plain;
    // The order matters: the false pass stores the plain image, and the true pass compares against
    // it. The F6 action switches the numbers on and leaves them on, so the passes cannot be
    // swapped.
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "with the tag numbers (F6)" : "drawing mode");
        if (numbers) {
            w.action(kCmdShowTagNumbers)->trigger();
        } else {
            // Repainting makes the page image current before it is read, so the comparison sees
            // what the window shows.
            w.repaint();
        }
        // Both images are converted to RGB32 before comparing, so only their pixels can differ,
        // not their formats.
        const QImage program = w.page()->image().convertToFormat(QImage::Format_RGB32);
        const fs::path png = dir_.path() / "page.png";
        const Ran r =
            run(cli() + " " + kDemo + (numbers ? " --numbers" : "") + " -o '" + png.string() + "'",
                dir_.path());
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "") << "nothing said on success";
        const QImage rendered =
            QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32);
        // Sizes are checked first, so a mismatch reports the two sizes instead of a bare false
        // from the pixel comparison.
        ASSERT_EQ(rendered.size(), program.size());
        EXPECT_TRUE(rendered == program) << "pixel for pixel";
        if (numbers) {
            EXPECT_FALSE(program == plain) << "the numbers are drawn";
        } else {
            plain = program;
        }
    }
}

TEST_F(RenderTest, ThePdfHasASheetPerUsedPageWithItsTagTable) {
    const fs::path pdf = dir_.path() / "demo.pdf";
    ASSERT_EQ(run(cli() + " " + kDemo + " -o '" + pdf.string() + "'", dir_.path()).status, 0);
    // pdfinfo pads its field names with spaces, so the page count is matched together with that
    // padding.
    const Ran info = run("pdfinfo '" + pdf.string() + "'", dir_.path());
    ASSERT_EQ(info.status, 0) << info.out;
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;

    // The trailing "-" makes pdftotext write to standard output, which run captures; -layout keeps
    // the table's columns on shared lines.
    const Ran text = run("pdftotext -layout '" + pdf.string() + "' -", dir_.path());
    ASSERT_EQ(text.status, 0) << text.out;
    // The file name, both page headings and texts from the tag table must all appear somewhere in
    // the extracted text.
    for (const char* held : {"demo.dt3", "Page:00", "Page:01", "TAG", "種類", "入力", "出力",
                             "コメント", "PBL-緑", "M101", "寸動", "文字出", "D20", "前頁"}) {
        EXPECT_NE(text.out.find(held), std::string::npos) << held << "\n" << text.out;
    }
}

// Odd widths pad each scan line; a row read from the wrong place, or the
// channels in the wrong order, shows as a changed pixel.
TEST(PngFileTest, ImagesComeBackPixelForPixel) {
    // A fixed seed makes any failure repeat with the same pixels. In RGB888 a width of 3 gives 9
    // bytes of pixels per line, padded to 12, so padding read as pixels would change the result.
    std::mt19937 random(29);
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(5, 7), QSize(kPageWidth, 3)}) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << "x" << size.height() << " format " << format);
            QImage image(size, format);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixel(x, y, qRgb(random() % 256, random() % 256, random() % 256));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
            ASSERT_TRUE(write_png_fast(image, buffer));
            const QImage back = QImage::fromData(bytes, "PNG");
            ASSERT_EQ(back.size(), size);
            EXPECT_TRUE(back.convertToFormat(QImage::Format_RGB32) ==
                        image.convertToFormat(QImage::Format_RGB32));
        }
    }
    // A buffer that was never opened refuses writes, and a null image has nothing to encode; both
    // must report failure rather than success.
    QBuffer closed;
    EXPECT_FALSE(write_png_fast(QImage(4, 4, QImage::Format_RGB32), closed)) << "a refused write";
    QBuffer open;
    ASSERT_TRUE(open.open(QIODevice::WriteOnly));
    EXPECT_FALSE(write_png_fast(QImage(), open)) << "nothing to write";
}

// With --all, the name given to -o is used as a pattern: "-NN" with the two-digit page number goes
// before the extension, only used pages get a file, and the bare name is never written.
TEST_F(RenderTest, ImagesOfEveryPageAndRefusals) {
    const fs::path out = dir_.path() / "p.png";
    ASSERT_EQ(run(cli() + " " + kDemo + " --all -o '" + out.string() + "'", dir_.path()).status, 0);
    EXPECT_TRUE(fs::exists(dir_.path() / "p-00.png"));
    EXPECT_TRUE(fs::exists(dir_.path() / "p-01.png"));
    EXPECT_FALSE(fs::exists(dir_.path() / "p-02.png")) << "page 2 holds nothing";
    EXPECT_FALSE(fs::exists(out));

    // Each refusal gives the arguments, the exit status they must produce and a fragment of the
    // message they must print. The table uses 2 for bad arguments and 1 for files that cannot be
    // rendered.
    struct Refusal {
        std::string args;
        int status;
        const char* says;
    };
    // A real file saved from an empty document, so the refusal comes from having no used page
    // rather than from a failed open.
    const std::string empty = (dir_.path() / "empty.dt3").string();
    {
        auto doc = make_screen_document();
        ASSERT_EQ(save_dt3(empty, *doc), FileStatus::kOk);
    }
    const std::string x = " -o '" + (dir_.path() / "x.pdf").string() + "'";
    for (const Refusal& r : {
             Refusal{std::string(kDemo) + " --page 100" + x, 2, "--page takes a page number"},
             Refusal{std::string(kDemo) + " --page 1 --all" + x, 2, "exclude each other"},
             Refusal{std::string(kDemo) + " -o out.jpg", 2, "OUT ends in .png or .pdf"},
             Refusal{std::string(kDemo), 2, "-o OUT.png or -o OUT.pdf is missing"},
             Refusal{empty + x, 1, "no page holds a tag or a picture"},
             Refusal{(dir_.path() / "missing.dt3").string() + x, 1, "ﾌｧｲﾙが開けません"},
         }) {
        const Ran got = run(cli() + " " + r.args, dir_.path());
        EXPECT_EQ(got.status, r.status) << r.args;
        EXPECT_NE(got.out.find(r.says), std::string::npos) << got.out;
    }
    // None of the refused runs may have left x.pdf behind.
    EXPECT_FALSE(fs::exists(dir_.path() / "x.pdf"));
}

// Print opens a modal preview; the script counts its sheets and rejects it so that trigger
// returns. Printing must not move the current page or mark the document modified.
TEST_F(RenderTest, PrintShowsTheSheetsInThePreview) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.show();
    p.shell().open_file(kDemo);
    const int page_before = p.document().current_page;
    int sheets = -1;
    ModalScript script;
    script.then([&sheets](QDialog& d) {
        if (auto* preview = d.findChild<QPrintPreviewWidget*>()) sheets = preview->pageCount();
        d.reject();
    });
    w.action(kCmdPrint)->trigger();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(sheets, 2) << "one per used page";
    EXPECT_EQ(p.document().current_page, page_before);
    EXPECT_FALSE(p.document().modified);
}

// Without the sheets' font the print command says so instead of opening a
// preview of blank sheets. Fontconfig is set up once a process starts, so the
// check runs in a fresh run of this program offered only the DejaVu fonts.
TEST_F(RenderTest, PrintWithoutTheSheetsFontSaysSo) {
    // Without the variable, this is the parent run. It starts the running test binary again
    // through /proc/<pid>/exe, selects only this test, and sets the variable together with a font
    // configuration that lists only DejaVu. The child's exit status is the verdict.
    if (std::getenv("KESTREL_PRINT_WITHOUT_FONT") == nullptr) {
        const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
        if (!fs::exists(dejavu)) GTEST_SKIP() << "no DejaVu fonts to offer";
        const fs::path conf = dir_.path() / "fonts.conf";
        // The font cache directory lies inside the temporary directory, so the child builds its
        // cache there.
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dejavu.string()
                            << "</dir><cachedir>" << (dir_.path() / "cache").string()
                            << "</cachedir></fontconfig>\n";
        const Ran child = run("KESTREL_PRINT_WITHOUT_FONT=1 FONTCONFIG_FILE='" + conf.string() +
                                  "' /proc/" + std::to_string(::getpid()) +
                                  "/exe --gtest_filter=RenderTest.PrintWithoutTheSheetsFontSaysSo",
                              dir_.path());
        EXPECT_EQ(child.status, 0) << child.out;
        return;
    }
    // In the child run, print must show a message naming the missing font, and no preview.
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.show();
    p.shell().open_file(kDemo);
    QString said;
    bool preview = false;
    ModalScript script;
    script.then([&](QDialog& d) {
        preview = d.findChild<QPrintPreviewWidget*>() != nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(&d)) said = box->text();
        d.reject();
    });
    w.action(kCmdPrint)->trigger();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(preview) << "no preview of blank sheets";
    EXPECT_TRUE(said.contains(QStringLiteral("IPAGothic"))) << said.toStdString();
}

}  // namespace
}  // namespace kestrel
