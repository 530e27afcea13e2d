// The sheets of a screen file: laid out once (texts within their columns,
// nothing lost where a comment wraps, a long table going on over further
// sheets), drawn alike by QPainter and by the PDF writer, and the PDF written
// by kestrel-cli opening without a warning in poppler and qpdf with the
// right text and sheets, whatever the file name and the comments hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/print_preview.h"
#include "canvas/font_subset.h"
#include "canvas/page_render.h"
#include "canvas/page_sheets.h"
#include "canvas/sheet_layout.h"
#include "canvas/sheet_pdf.h"
#include "screen/cp932.h"
#include "screen/screen_file.h"
#include "screen/tag_types.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// The exit status is -1 when the child did not exit normally. out and err hold what it wrote to
// stdout and stderr.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the file as raw bytes. A file that cannot be opened gives an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program run without a shell (the file names hold quotes and the like).
Ran run(const std::vector<std::string>& args, const fs::path& dir) {
    // Output goes to fixed names in dir, so each run replaces the capture of the run before it.
    const fs::path out = dir / "stdout";
    const fs::path err = dir / "stderr";
    // The child redirects its streams and replaces itself with the program. Exit code 127 reports
    // a failed redirect or exec.
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH, so tools such as pdftoppm are found by name.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    // The captures are read only after waitpid, once the child has ended and its output files are
    // complete.
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(out), read_all(err)};
}

std::string cli() {
    // The binary's path is fixed at compile time from KESTREL_BINARY_DIR.
    return KESTREL_BINARY_DIR "/tools/kestrel-cli/kestrel-cli";
}

void set_comment(ScreenDocument& doc, int number, const std::string& utf8) {
    // Comments are held in CP932. The ASSERT leaves at least one byte of the kTextBytes field
    // after the text, and a failure returns from this helper only.
    const std::string cp932 = utf8_to_cp932(utf8).value();
    ASSERT_LT(cp932.size(), std::size_t{kTextBytes}) << utf8;
    std::copy(cp932.begin(), cp932.end(), doc.comments[static_cast<std::size_t>(number)].data());
}

TagRecord& labelled_tag(ScreenDocument& doc, int page, int slot, int comment) {
    // Slots form a grid ten per row, 8 units apart, each tag 8 by 8: slot 23 sits at x 24, y 16.
    // The input "M000100" is later expected to be listed as "M100".
    TagRecord& t = place_tag(doc, page, slot, kTagButton, 8 * (slot % 10), 8 * (slot / 10), 8, 8);
    set_in(t, kInSet, "M000100");
    t.comment_no = comment;
    return t;
}

// 255 bytes that wrap over several lines: words, a word longer than the
// column, and kanji without a space.
const std::string kLongWords = [] {
    // Traced: "stepN " is added for N from 0 to 18, giving 123 bytes. Then 90 x's bring it to 213,
    // 11 kanji of 3 UTF-8 bytes each bring it to 246, and "END" ends it at 249.
    std::string s;
    for (int i = 0; s.size() < 120; ++i)
        s += "step" + std::to_string(i) + " ";
    s += std::string(90, 'x');
    while (s.size() < 245)
        s += "漢";
    return s + "END";
}();

// The characters of a text run, through the glyphs' first characters.
std::u32string characters(const SheetFont& font, const Sheet& sheet, const SheetText& t) {
    // A glyph id maps back to a single character, which is enough to compare texts made of
    // ordinary characters.
    std::u32string s;
    for (const std::uint16_t g : sheet.glyphs_of(t))
        s += font.character_of(g);
    return s;
}

double width_of(const SheetFont& font, const Sheet& sheet, const SheetText& t) {
    // Advances are per unit of size, so each one is multiplied by the run's point size.
    double w = 0;
    for (const std::uint16_t g : sheet.glyphs_of(t))
        w += font.advance(g) * t.size;
    return w;
}

// 60 tags on page 4 take comment 2 on even slots and comment 1 on odd ones, so the long comment is
// listed 30 times.
TEST(SheetLayoutTest, CommentsWrapWithinTheirColumnAndTheTableGoesOnOverFurtherSheets) {
    std::optional<SheetFont> font = SheetFont::load();
    ASSERT_TRUE(font) << "IPAGothic (fonts-ipafont-gothic) is not installed";
    auto doc = make_screen_document();
    set_comment(*doc, 1, kLongWords);
    set_comment(*doc, 2, "short");
    for (int slot = 0; slot < 60; ++slot)
        labelled_tag(*doc, 4, slot, slot % 2 ? 1 : 2);
    const SheetOptions options{QStringLiteral("a.dt3"), QStringLiteral("2026-12-13 14:05"), false};
    const double width = 500, height = 700;
    const std::vector<int> pages = {4};
    // The sheet is 500 by 700 points and page 4 is the only page asked for.
    const std::vector<Sheet> sheets = lay_out_sheets(*font, *doc, pages, options, width, height);
    ASSERT_GE(sheets.size(), 3u);

    // The comment column starts at 48% of the width: 240 points on this sheet.
    const double comment_left = width * (1 - 0.52);
    // The descent at 8 points keeps the lowest row's descenders within the sheet.
    const double descent = font->descent() * 8;
    std::u32string comments;  // every comment line, in order
    int slots_seen = 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& sheet = sheets[i];
        SCOPED_TRACE("sheet " + std::to_string(i));
        EXPECT_EQ(sheet.page, 4);
        EXPECT_EQ(sheet.continued, i > 0);
        EXPECT_EQ(sheet.picture.has_value(), i == 0) << "the picture on the first sheet only";
        for (const SheetText& t : sheet.texts) {
            EXPECT_GE(t.x, 0);
            EXPECT_LE(t.x + width_of(*font, sheet, t), width + 1e-6);
            EXPECT_LE(t.y + descent, height) << "a row below the sheet's bottom";
            // Header texts, which are bold or of another size, are skipped. Body runs are sorted
            // by position: the comment column on the right, and slot numbers within 7% of the left
            // edge (35 points) that start with a digit.
            if (t.size != 8 || t.bold) continue;
            const std::u32string s = characters(*font, sheet, t);
            if (t.x >= comment_left) {
                // A comment line must end 2 points inside the sheet's right edge.
                EXPECT_LE(t.x + width_of(*font, sheet, t), width - 2 + 1e-6) << "out of its column";
                // Each comment line ends with a '|' so the lines can be split apart again below.
                comments += s + U"|";
            } else if (t.x < width * 0.07 && !s.empty() && s[0] >= U'0' && s[0] <= U'9') {
                // slots_seen runs across all sheets, so rows must go on in slot order from one
                // sheet to the next.
                EXPECT_EQ(s, utf8_characters(std::to_string(slots_seen))) << "rows in slot order";
                ++slots_seen;
            }
        }
    }
    EXPECT_EQ(slots_seen, 60) << "every row once";

    // The lines of each long comment give back its text, less the spaces at the breaks.
    const std::u32string long_text = utf8_characters(kLongWords);
    std::u32string joined;
    int long_ones = 0;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < comments.size();) {
        // Every line ends with a '|', so find always lands inside the string before at reaches the
        // end.
        const std::size_t bar = comments.find(U'|', at);
        const std::u32string line = comments.substr(at, bar - at);
        at = bar + 1;
        if (line == U"short") continue;
        EXPECT_NE(line.front(), U' ');
        EXPECT_NE(line.back(), U' ');
        joined += line;
        ++lines;
        // A line ending in "END" closes one listing of the long comment. With all spaces removed,
        // its joined lines must equal kLongWords, since a break at a space drops that space.
        if (line.ends_with(U"END")) {
            std::u32string without_spaces;
            for (const char32_t c : long_text)
                if (c != U' ') without_spaces += c;
            std::u32string got;
            for (const char32_t c : joined)
                if (c != U' ') got += c;
            EXPECT_EQ(got, without_spaces);
            EXPECT_GE(lines, 4u) << "the long comment wraps";
            joined.clear();
            lines = 0;
            ++long_ones;
        }
    }
    EXPECT_EQ(long_ones, 30);
}

// On paper too short for a row under the header, the row still goes on a sheet
// of its own (cut at the bottom): a printout lists every tag.
TEST(SheetLayoutTest, ARowTallerThanTheSheetIsCutRatherThanLeftOut) {
    // Six tags on page 0 and a sheet only 70 points tall, too short for a wrapped long comment
    // under the header.
    std::optional<SheetFont> font = SheetFont::load();
    ASSERT_TRUE(font) << "IPAGothic (fonts-ipafont-gothic) is not installed";
    auto doc = make_screen_document();
    set_comment(*doc, 1, kLongWords);
    set_comment(*doc, 2, "short");
    for (int slot = 0; slot < 6; ++slot)
        labelled_tag(*doc, 0, slot, slot % 2 ? 1 : 2);
    const SheetOptions options{QStringLiteral("a.dt3"), QStringLiteral("2026-12-13 14:05"), false};
    const std::vector<int> pages = {0};
    const std::vector<Sheet> sheets = lay_out_sheets(*font, *doc, pages, options, 300, 70);
    std::vector<int> listed;
    for (const Sheet& sheet : sheets) {
        for (const SheetText& t : sheet.texts) {
            const std::u32string s = characters(*font, sheet, t);
            // Only slot numbers 0 to 5 occur here, so a slot number is a one-character run.
            if (t.size == 8 && !t.bold && t.x < 300 * 0.07 && s.size() == 1 && s[0] >= U'0' &&
                s[0] <= U'9')
                listed.push_back(static_cast<int>(s[0] - U'0'));
        }
    }
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // A sheet for each of the six rows plus the first one with the picture gives at most 7.
    EXPECT_LE(sheets.size(), 7u) << "a sheet for each row at most, after the picture's";
}

// The same sheet through QPainter into an image and through the PDF writer
// and poppler, at the same resolution: alike but for anti-aliasing.
TEST(SheetLayoutTest, PainterAndPdfPlaceTheSameSheet) {
    TempDir dir;
    std::optional<SheetFont> font = SheetFont::load();
    ASSERT_TRUE(font);
    auto doc = make_screen_document();
    // A box picture gives the drawing shapes to compare, besides text.
    place_picture(*doc, 0, 0, kPicBox, 100, 100, 700, 500);
    set_comment(*doc, 1, kLongWords);
    for (int slot = 0; slot < 12; ++slot)
        labelled_tag(*doc, 0, slot, 1);
    const SheetOptions options{QStringLiteral("same.dt3"), QStringLiteral("2026-12-13 14:05"),
                               false};
    const std::vector<int> pages = {0};
    // A4 less the margin on each side, the space lay_out_sheets is given in points.
    const std::vector<Sheet> sheets = lay_out_sheets(
        *font, *doc, pages, options, kA4Width - 2 * kSheetMargin, kA4Height - 2 * kSheetMargin);
    ASSERT_FALSE(sheets.empty());
    PageRenderer renderer(*doc);
    QFile pdf(QString::fromStdString((dir.path() / "same.pdf").string()));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    // Only the first sheet is written, with the file name as its title.
    ASSERT_TRUE(write_sheets_pdf(pdf, *font, std::span(sheets).first(1), renderer, false,
                                 options.file_name));
    pdf.close();
    const int dpi = 100;
    // At 100 dpi in grey, -singlefile names the image poppler.png, with no page number.
    const Ran ppm = run({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-png", "-singlefile",
                         (dir.path() / "same.pdf").string(), (dir.path() / "poppler").string()},
                        dir.path());
    ASSERT_EQ(ppm.status, 0) << ppm.err;
    const QImage by_poppler = QImage(QString::fromStdString((dir.path() / "poppler.png").string()))
                                  .convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(by_poppler.isNull());

    // 100/72, about 1.39 pixels per point. The painter is moved by the margin in pixels, as the
    // PDF page holds the sheet inside its margin.
    const double unit = dpi / 72.0;
    const auto painted = [&](double shift) {
        QImage image(by_poppler.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate((kSheetMargin + shift) * unit, kSheetMargin * unit);
        // The picture of page 0, painted with the sheet in points scaled by unit.
        paint_sheet(p, *font, sheets[0], renderer.paint(0, false), unit);
        p.end();
        return image.convertToFormat(QImage::Format_Grayscale8);
    };
    // Blurred alike, the two differ little (anti-aliasing, the picture's
    // smoothing); a sheet painted 2 points off differs more.
    const auto difference = [&](const QImage& a) {
        // Both images are scaled to a quarter with smoothing. Then the mean absolute grey
        // difference per pixel is taken, so edge anti-aliasing mostly averages out.
        const QSize small = a.size() / 4;
        const QImage x = a.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage y = by_poppler.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double sum = 0;
        for (int row = 0; row < small.height(); ++row)
            for (int col = 0; col < small.width(); ++col)
                sum += std::abs(x.constScanLine(row)[col] - y.constScanLine(row)[col]);
        return sum / (small.width() * small.height());
    };
    const double same = difference(painted(0));
    // A 2-point shift is about 2.8 pixels at 100 dpi.
    const double shifted = difference(painted(2));
    EXPECT_LT(same, 2.5) << "mean difference in grey levels";
    EXPECT_GT(shifted, same + 1.5) << "the comparison sees a sheet 2 points off";
}

// The number of sheets laid out, the job asked for, and the 0-based sheet indices it must give, in
// order.
struct JobCase {
    const char* what;
    std::size_t sheets;
    SheetJob job;
    std::vector<std::size_t> order;
};

TEST(SheetJobTest, TheRangeOrderAndCopiesPickTheSheets) {
    // from and to are 1-based and inclusive, and 0 leaves that end open: {3, 0} on 4 sheets gives
    // 2, 3. The third field reverses the order. Copies are repeated as whole sets when the fifth
    // field is true and sheet by sheet otherwise, and 0 copies counts as one.
    const std::vector<JobCase> cases = {
        {"all", 4, {}, {0, 1, 2, 3}},
        {"sheets 2 to 3", 4, {2, 3}, {1, 2}},
        {"from 3 on", 4, {3, 0}, {2, 3}},
        {"up to 2", 4, {0, 2}, {0, 1}},
        {"a range past the last sheet is cut", 4, {3, 9}, {2, 3}},
        {"a range wholly past the last sheet gives nothing", 4, {5, 6}, {}},
        {"last first", 3, {0, 0, true}, {2, 1, 0}},
        {"a range last first", 4, {2, 3, true}, {2, 1}},
        {"two sets", 2, {0, 0, false, 2, true}, {0, 1, 0, 1}},
        {"each sheet twice", 2, {0, 0, false, 2, false}, {0, 0, 1, 1}},
        {"no copies is one", 2, {0, 0, false, 0, true}, {0, 1}},
        {"no sheets", 0, {}, {}},
    };
    for (const JobCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(job_order(c.sheets, c.job), c.order);
    }
}

// A printer set up as the print dialog leaves it: what it asked for is what
// comes out of it.
TEST(SheetJobTest, APrinterGetsTheSheetsOfItsRangeInItsOrder) {
    TempDir dir;
    auto doc = make_screen_document();
    std::vector<int> pages;
    for (int page = 0; page < 4; ++page) {
        // The comment numbered after each page reads "sheet1" to "sheet4", so each page's text
        // tells the printed sheets apart.
        set_comment(*doc, page, "sheet" + std::to_string(page + 1));
        labelled_tag(*doc, page, 0, page);
        pages.push_back(page);
    }
    const std::string pdf = (dir.path() / "printed.pdf").string();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    // The range 2 to 3, last page first, 2 copies collated, as the print dialog would leave them.
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    printer.setPageOrder(QPrinter::LastPageFirst);
    printer.setCopyCount(2);
    printer.setCollateCopies(true);
    const SheetJob job = sheet_job(printer);
    EXPECT_EQ(job.from, 2);
    EXPECT_EQ(job.to, 3);
    EXPECT_TRUE(job.last_first);
    // When the printer makes copies itself, the job asks for one set; otherwise the job repeats
    // the sheets.
    EXPECT_EQ(job.copies, printer.supportsMultipleCopies() ? 1 : 2);

    PageRenderer renderer(*doc);
    const SheetOptions options{QStringLiteral("job.dt3"), QStringLiteral("2026-12-13 14:05"),
                               false};
    ASSERT_TRUE(paint_sheets(printer, renderer, *doc, pages, options, job));
    // The file is whole once the painter has ended: the sheets as they came out.
    std::vector<std::string> printed;
    const Ran info = run({"pdfinfo", pdf}, dir.path());
    ASSERT_EQ(info.status, 0) << info.err;
    // std::stoi skips the spaces after "Pages:".
    const int sheets = std::stoi(info.out.substr(info.out.find("Pages:") + 6));
    for (int i = 1; i <= sheets; ++i) {
        const Ran text = run(
            {"pdftotext", "-f", std::to_string(i), "-l", std::to_string(i), pdf, "-"}, dir.path());
        const std::size_t at = text.out.find("sheet");
        // "sheet" plus its digit, 6 characters. A page without it is recorded as "?".
        printed.push_back(at == std::string::npos ? "?" : text.out.substr(at, 6));
    }
    // Last page first over 2 to 3 gives sheet3, then sheet2, repeated only when the job itself
    // makes the copies.
    const std::vector<std::string> one_set = {"sheet3", "sheet2"};
    std::vector<std::string> expected = one_set;
    if (job.copies == 2) expected.insert(expected.end(), one_set.begin(), one_set.end());
    EXPECT_EQ(printed, expected);
}

// Big-endian 16-bit words: -1 becomes 0xFF 0xFF and 0x0001 becomes 0x00 0x01.
std::string be16s(std::initializer_list<int> words) {
    std::string s;
    for (const int w : words) {
        s += static_cast<char>(w >> 8 & 0xFF);
        s += static_cast<char>(w & 0xFF);
    }
    return s;
}

// A font of four glyphs: 1 is made of 3 (a composite), 0 and 2 are outlines.
const std::string outline0 = be16s({1, 0, 0, 10, 10}) + "zero";
// -1 contours marks a composite. Flag 0x0001 means word arguments, and it takes glyph 3 at offset
// 0,0: 18 bytes.
const std::string composite1 = be16s({-1, 0, 0, 10, 10, 0x0001, 3, 0, 0});
const std::string outline2 = be16s({1, 0, 0, 10, 10}) + "two!";
const std::string outline3 = be16s({1, 0, 0, 10, 10}) + "3333";

// Its tables, the glyphs located by `loca` (short offsets, halved) when given.
std::map<std::string, std::string> tiny_font(std::optional<std::string> loca = std::nullopt) {
    // Offsets 0, 14, 32, 46 and an end at 60. Short loca stores them halved: 0, 7, 16, 23, 30.
    const std::string glyf = outline0 + composite1 + outline2 + outline3;
    const int o1 = static_cast<int>(outline0.size());
    const int o2 = o1 + static_cast<int>(composite1.size());
    const int o3 = o2 + static_cast<int>(outline2.size());
    // maxp gives numGlyphs 4, and hmtx holds 4 bytes of metrics for each of the 4 glyphs.
    return {{"head", std::string(54, '\0')},
            {"maxp", be16s({1, 0, 4})},
            {"hhea", std::string(36, '\1')},
            {"hmtx", std::string(16, '\2')},
            {"loca",
             loca.value_or(be16s({0, o1 / 2, o2 / 2, o3 / 2, static_cast<int>(glyf.size()) / 2}))},
            {"glyf", glyf}};
}

// A tag the font lacks is answered with an empty view.
std::string subset_of(const std::map<std::string, std::string>& tables, std::vector<bool> used) {
    return subset_truetype(
        [&](const char* tag) {
            const auto it = tables.find(tag);
            return it == tables.end() ? std::string_view() : std::string_view(it->second);
        },
        std::move(used));
}

TEST(FontSubsetTest, KeepsTheGlyphsUsedAndTheirPartsWithTheirNumbers) {
    const std::map<std::string, std::string> tables = tiny_font();
    // Only glyph 1, the composite, is asked for.
    const std::string font = subset_of(tables, {false, true, false, false});
    ASSERT_FALSE(font.empty());

    // The subset's tables by tag, from its directory.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(font[at])) << 24 |
               static_cast<std::size_t>(static_cast<unsigned char>(font[at + 1])) << 16 |
               static_cast<std::size_t>(static_cast<unsigned char>(font[at + 2])) << 8 |
               static_cast<unsigned char>(font[at + 3]);
    };
    std::map<std::string, std::string> got;
    // numTables sits at byte 4. Directory entries are 16 bytes from byte 12, with the table's
    // offset at +8 and its length at +12.
    const int count =
        static_cast<unsigned char>(font[4]) << 8 | static_cast<unsigned char>(font[5]);
    for (int i = 0; i < count; ++i) {
        const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
        got[font.substr(entry, 4)] = font.substr(u32(entry + 8), u32(entry + 12));
    }
    // Five long offsets of 4 bytes each. Byte 51 is the low byte of head's indexToLocFormat, and 1
    // means long.
    ASSERT_EQ(got["loca"].size(), 5u * 4) << "long offsets";
    ASSERT_EQ(got["head"].size(), 54u);
    EXPECT_EQ(got["head"][51], 1) << "the head says the offsets are long";
    std::vector<std::string> glyphs;
    const std::string& loca = got["loca"];
    for (std::size_t g = 0; g < 4; ++g) {
        // Only the low 16 bits of each long offset are read; the glyf of this small font fits
        // below them.
        const auto at = [&](std::size_t k) {
            return static_cast<std::size_t>(static_cast<unsigned char>(loca[4 * k + 2])) << 8 |
                   static_cast<unsigned char>(loca[4 * k + 3]);
        };
        // A glyph's length is the gap to the next offset, so an unused glyph has equal offsets and
        // comes out empty.
        glyphs.push_back(got["glyf"].substr(at(g), at(g + 1) - at(g)));
    }
    // Compared as prefixes, so padding after each glyph is allowed.
    EXPECT_EQ(glyphs[0].substr(0, outline0.size()), outline0) << ".notdef always stays";
    EXPECT_EQ(glyphs[1].substr(0, composite1.size()), composite1);
    EXPECT_EQ(glyphs[2], "") << "not used";
    EXPECT_EQ(glyphs[3].substr(0, outline3.size()), outline3) << "a part of glyph 1";
    // The horizontal metrics are copied unchanged, keeping each glyph's number.
    EXPECT_EQ(got["hmtx"], tables.at("hmtx"));
}

// A damaged font (its glyphs located backwards or past the end of its
// outlines) gives no subset: embedded, it would leave every viewer unable to
// draw the text.
TEST(FontSubsetTest, RefusesGlyphsLocatedOutsideTheOutlines) {
    // end is the halved length of glyf: 60 / 2 = 30.
    const int end = static_cast<int>(tiny_font().at("glyf").size()) / 2;
    for (const std::string& loca : {
             be16s({0, 6, 4, 12, end}),                   // glyph 1 ends before it starts
             be16s({0, 6, 16, 22, end + 8}),              // the last glyph ends past the outlines
             be16s({0, 0x7000, 0x7100, 0x7200, 0x7300}),  // all past them
         }) {
        SCOPED_TRACE(testing::PrintToString(loca));
        // All glyphs are marked used, so each bad location has to be reached.
        EXPECT_EQ(subset_of(tiny_font(loca), {true, true, true, true}), "");
    }
}

// A document for the PDF writer, the sheets it makes and text they show.
struct PdfCase {
    // Cases run by name, each with the file name to save under and a fill for the document.
    const char* what;
    std::string file_name;
    std::function<void(ScreenDocument&)> fill;
    int sheets;  // 0: more than one
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
};

TEST(SheetPdfTest, DocumentsOpenWithoutAWarningAndHoldTheirText) {
    const std::vector<PdfCase> cases = {
        {"one page",
         "one.dt3",
         [](ScreenDocument& doc) {
             set_comment(doc, 1, "運転準備");
             labelled_tag(doc, 0, 0, 1);
             // A green lamp with no comment, listed as "LAMP緑".
             place_tag(doc, 0, 7, kTagLampGreen, 100, 100, 32, 32);
         },
         1,
         {"one.dt3", "Page:00", "TAG", "種類", "入力", "出力", "コメント", "BUTTON", "M100",
          "運転準備", "LAMP緑"},
         {"(続き)"}},
        {"a long table",
         "long.dt3",
         [](ScreenDocument& doc) {
             // 100 tags on page 9, all with the long comment, so the table runs over more than two
             // sheets, marked "(続き)".
             set_comment(doc, 1, kLongWords);
             for (int slot = 0; slot < 100; ++slot)
                 labelled_tag(doc, 9, slot, 1);
         },
         0,
         {"Page:09 (続き)", "step0", "99 BUTTON", "END"},
         {}},
        {"pictures only",
         "pictures.dt3",
         [](ScreenDocument& doc) { place_picture(doc, 5, 3, kPicText, 10, 10, 200, 40, "ABC"); },
         1,
         {"Page:05", "TAG", "コメント"},
         {"BUTTON"}},
        {"odd characters",
         "odd (1) <a> %d \\ [x] {y} & \"q\" ' 漢字.dt3",
         [](ScreenDocument& doc) {
             // Characters that are special in PDF strings, a control character and a circled
             // digit.
             set_comment(doc, 1, "(\\) <%> #'\"\x01 ①");
             labelled_tag(doc, 2, 0, 1);
         },
         1,
         {"odd (1) <a> %d \\ [x] {y} & \"q\" ' 漢字.dt3", "(\\) <%> #'\"", "①"},
         {}},
        {"characters outside the font",
         "x😀한y.dt3",
         [](ScreenDocument& doc) {
             set_comment(doc, 1, "ok");
             labelled_tag(doc, 0, 0, 1);
         },
         1,
         {"x\uFFFD\uFFFDy.dt3", "ok"},
         {}},
    };
    for (const PdfCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto doc = make_screen_document();
        c.fill(*doc);
        const std::string file = (dir.path() / c.file_name).string();
        const std::string pdf = (dir.path() / "out.pdf").string();
        // Saved to disk and rendered by kestrel-cli, the way a user would run it.
        ASSERT_EQ(save_dt3(file, *doc), FileStatus::kOk);
        const Ran made = run({cli(), "screen", "render", file, "-o", pdf}, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, "");

        const Ran info = run({"pdfinfo", pdf}, dir.path());
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.err, "") << "poppler's complaints";
        // pdfinfo's Title line must hold the full path of the screen file.
        EXPECT_NE(info.out.find("Title:           " + file), std::string::npos) << info.out;
        const std::size_t at = info.out.find("Pages:");
        ASSERT_NE(at, std::string::npos);
        const int sheets = std::stoi(info.out.substr(at + 6));
        if (c.sheets > 0)
            EXPECT_EQ(sheets, c.sheets);
        else
            EXPECT_GT(sheets, 2);

        const Ran fonts = run({"pdffonts", pdf}, dir.path());
        EXPECT_EQ(fonts.err, "");
        // pdffonts' columns say the font is embedded, subset and has a map to Unicode.
        EXPECT_NE(fonts.out.find("+IPAGothic                     CID TrueType      Identity-H "
                                 "      yes yes yes"),
                  std::string::npos)
            << "an embedded subset with its map to characters\n"
            << fonts.out;

        const Ran check = run({"qpdf", "--check", pdf}, dir.path());
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
            << check.out;
        EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
        EXPECT_EQ(check.err, "");

        // -layout keeps each row on one line, so "99 BUTTON" stays together.
        const Ran text = run({"pdftotext", "-layout", pdf, "-"}, dir.path());
        EXPECT_EQ(text.err, "");
        for (const std::string& s : c.shown)
            EXPECT_NE(text.out.find(s), std::string::npos) << s << "\n" << text.out;
        for (const std::string& s : c.not_shown)
            EXPECT_EQ(text.out.find(s), std::string::npos) << s << "\n" << text.out;

        const Ran drawn =
            run({"pdftoppm", "-r", "20", "-png", pdf, (dir.path() / "s").string()}, dir.path());
        EXPECT_EQ(drawn.status, 0);
        EXPECT_EQ(drawn.err, "") << "poppler's complaints while drawing";
        EXPECT_TRUE(fs::exists(dir.path() / (sheets > 9 ? "s-01.png" : "s-1.png")));
    }
}

// A file with one labelled tag on page 0, saved in `folder` as in.dt3.
std::string one_tag_file(const fs::path& folder, const std::string& comment) {
    // EXPECT is used, since an ASSERT cannot stop a function that returns a value.
    auto doc = make_screen_document();
    set_comment(*doc, 1, comment);
    labelled_tag(*doc, 0, 0, 1);
    const std::string file = (folder / "in.dt3").string();
    EXPECT_EQ(save_dt3(file, *doc), FileStatus::kOk);
    return file;
}

// Where OUT goes: to the very bytes of its name (not to the name with its
// invalid UTF-8 mended), through a symbolic link to the file it names, and
// never over something that is not a file (a FIFO, a link to /dev/null: as
// root the device would otherwise be lost); a refusal says why.
TEST(SheetPdfTest, OutputGoesToTheNameGivenAndNeverReplacesWhatIsNotAFile) {
    TempDir dir;
    const std::string file = one_tag_file(dir.path(), "ok");
    // Two FIFOs, a link to one of them, a link to /dev/null, a regular old.pdf with a link to it,
    // and a folder named folder.pdf.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.pdf").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.png").c_str(), 0644), 0);
    fs::create_symlink("fifo.pdf", dir.path() / "to-fifo.pdf");
    fs::create_symlink("/dev/null", dir.path() / "to-null.pdf");
    std::ofstream(dir.path() / "old.pdf") << "old";
    fs::create_symlink("old.pdf", dir.path() / "link.pdf");
    fs::create_directory(dir.path() / "folder.pdf");

    struct Target {
        std::string name;  // in dir
        int status;
        std::string written;  // the regular file that holds the output, or empty
        std::string why;      // what the refusal says after "could not be written"
    };
    for (const Target& t : {
             // Bytes 0xFF 0xFE are not valid UTF-8. They must reach the file system unchanged and
             // be written under exactly that name.
             Target{"bad\xff\xfe name.pdf", 0, "bad\xff\xfe name.pdf", ""},
             Target{"bad\xff\xfe name.png", 0, "bad\xff\xfe name.png", ""},
             Target{"link.pdf", 0, "old.pdf", ""},
             Target{"fifo.pdf", 1, "", "is not a regular file"},
             Target{"to-fifo.pdf", 1, "", "is not a regular file"},
             Target{"fifo.png", 1, "", "is not a regular file"},
             Target{"folder.pdf", 1, "", "is a folder"},
             Target{"missing/x.pdf", 1, "", "no such folder"},
             Target{"missing/x.png", 1, "", "no such folder"},
             Target{"old.pdf/x.pdf", 1, "", "Not a directory"},
             Target{"to-null.pdf", 1, "", "is not a regular file"},
         }) {
        SCOPED_TRACE(t.name);
        const fs::path out = dir.path() / t.name;
        const Ran made =
            run({cli(), "screen", "render", file, "--page", "0", "-o", out.string()}, dir.path());
        EXPECT_EQ(made.status, t.status) << made.err;
        if (t.status != 0) {
            // A refusal is written as "<path>: could not be written (<why>)" on its own line.
            EXPECT_NE(made.err.find(out.string() + ": could not be written (" + t.why + ")\n"),
                      std::string::npos)
                << made.err;
        }
        if (!t.written.empty()) {
            const std::string bytes = read_all(dir.path() / t.written);
            // A PDF or PNG signature shows which file the output reached.
            EXPECT_TRUE(bytes.starts_with("%PDF-") || bytes.starts_with("\x89PNG"))
                << "nothing at the name given";
        }
    }
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo.pdf")) << "the FIFO stays";
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.pdf")) << "the link stays";
    // The UTF-8 bytes of U+FFFD in any entry would mean a file was made at a mended name.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos)
            << "a file at a mended name: " << entry.path();
}

// The sheets' font as IPAGothic comes, with its glyph locations ("loca")
// overwritten by `fill`, in `folder`; false when it is not installed.
bool damaged_ipagothic(const fs::path& folder, char fill) {
    // A missing file reads as empty and is reported as not installed.
    std::string font = read_all("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf");
    if (font.size() < 12) return false;
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | static_cast<unsigned char>(font[at + k]);
        return v;
    };
    // numTables is the upper 16 bits of the 32-bit word at byte 4.
    const std::size_t tables = u32(4) >> 16;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        // Every byte of the loca table is overwritten. Filled with 0xFF, the offsets point far
        // past the outlines.
        if (font.compare(entry, 4, "loca") == 0)
            std::fill_n(font.begin() + u32(entry + 8), u32(entry + 12), fill);
    }
    fs::create_directories(folder);
    std::ofstream(folder / "ipag.ttf", std::ios::binary) << font;
    return true;
}

// Without a sound IPAGothic the command says what is wrong with the font
// instead of writing sheets in whatever font stands in for it (their
// Japanese as boxes, the file claiming IPAGothic) or blaming the disk.
TEST(SheetPdfTest, WithoutASoundSheetsFontTheCommandSaysWhy) {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    if (!fs::exists(dejavu / "DejaVuSans.ttf")) GTEST_SKIP() << "no DejaVu fonts to offer";
    TempDir dir;
    const std::string file = one_tag_file(dir.path(), "運転準備");
    ASSERT_TRUE(damaged_ipagothic(dir.path() / "damaged", '\xFF'));
    // Fontconfig is pointed at DejaVu alone, where IPAGothic is missing, then at the damaged copy.
    // Each case must give its own message.
    struct Fonts {
        fs::path folder;
        const char* says;
    };
    for (const Fonts& f : {
             Fonts{dejavu, "the font IPAGothic (fonts-ipafont-gothic) is not installed"},
             Fonts{dir.path() / "damaged", "the font IPAGothic could not be embedded"},
         }) {
        SCOPED_TRACE(f.folder);
        const fs::path conf = dir.path() / "fonts.conf";
        // The config lists only the one folder. Its cache is kept in the temporary folder, so the
        // user's font cache is neither used nor changed.
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << f.folder.string()
                            << "</dir><cachedir>" << (dir.path() / "cache").string()
                            << "</cachedir></fontconfig>\n";
        const fs::path pdf = dir.path() / "out.pdf";
        // env sets FONTCONFIG_FILE for the child alone.
        const Ran made = run({"env", "FONTCONFIG_FILE=" + conf.string(), cli(), "screen", "render",
                              file, "-o", pdf.string()},
                             dir.path());
        EXPECT_EQ(made.status, 1);
        EXPECT_NE(made.err.find(f.says), std::string::npos) << made.err;
        // A failed run must leave no PDF behind.
        EXPECT_FALSE(fs::exists(pdf));
    }
}

// kestrel-cli draws on Qt's offscreen platform whatever the desktop session
// asks of Qt (QT_QPA_PLATFORM=wayland or xcb), and whether or not a display
// is there: a platform that cannot start would abort the command.
TEST(SheetPdfTest, TheCommandNeedsNoDisplayWhateverThePlatformAsked) {
    TempDir dir;
    const std::string file = one_tag_file(dir.path(), "ok");
    for (const char* platform : {"xcb", "wayland", "no-such-platform"}) {
        for (const char* out : {"out.pdf", "out.png"}) {
            SCOPED_TRACE(std::string(platform) + " " + out);
            const fs::path to = dir.path() / out;
            // env -u removes both display variables, so no display is reachable, whatever platform
            // is named.
            const Ran made = run({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                  std::string("QT_QPA_PLATFORM=") + platform, cli(), "screen",
                                  "render", file, "--page", "0", "-o", to.string()},
                                 dir.path());
            EXPECT_EQ(made.status, 0) << made.err;
            EXPECT_EQ(made.err, "");
            EXPECT_TRUE(fs::exists(to));
            // Removed, so the next round's existence check sees only its own output.
            fs::remove(to);
        }
    }
}

}  // namespace
}  // namespace kestrel
