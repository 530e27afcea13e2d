// The screen-picture encoder checked by real decoders: zlib's inflate must give
// back every row (filter byte 0, then red, green, blue) and accept the
// checksum, and Qt's PNG reader must show the same pixels in the PNG file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../bench/full_page.h"
#include "canvas/page_render.h"
#include "canvas/png_file.h"
#include "canvas/rgb_deflate.h"
#include "screen/screen_file.h"

namespace kestrel {
namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::size_t stride = 0;  // in pixels
    std::vector<std::uint32_t> pixels;

    std::uint32_t& at(int x, int y) {
        return pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
    }
};

using Fill = std::function<std::uint32_t(int x, int y)>;

Picture make(int width, int height, const Fill& fill, int padding = 0) {
    Picture p{width, height, static_cast<std::size_t>(width + padding), {}};
    // Padding holds a colour no row has: read by mistake, it shows.
    p.pixels.assign(p.stride * static_cast<std::size_t>(height), 0xff123456);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = fill(x, y);
    return p;
}

Picture from_image(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return make(rgb.width(), rgb.height(), [&rgb](int x, int y) { return rgb.pixel(x, y); });
}

QImage page_image(ScreenDocument& doc, int page, bool numbers) {
    PageRenderer renderer(doc);
    return renderer.paint(page, numbers).copy();
}

// What a decoder must give back: per row the filter byte 0, then R, G, B.
std::vector<std::uint8_t> rows_of(Picture& p) {
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < p.height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t c = p.at(x, y);
            rows.insert(rows.end(),
                        {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                         static_cast<std::uint8_t>(c)});
        }
    }
    return rows;
}

struct Case {
    const char* name;
    std::function<Picture()> picture;
};

std::vector<Case> cases() {
    static std::mt19937 random(29);
    const auto noise = [](int, int) { return 0xff000000 | (random() & 0xffffff); };
    return {
        {"one colour", [] { return make(64, 40, [](int, int) { return 0xffc0c0c0u; }); }},
        {"1x1", [] { return make(1, 1, [](int, int) { return 0xff102030u; }); }},
        {"vertical stripes (each pixel as the one above)",
         [] {
             return make(97, 31, [](int x, int) { return x / 3 % 2 ? 0xff000000u : 0xffffffffu; });
         }},
        {"horizontal stripes (each pixel as the one on its left)",
         [] {
             return make(51, 30,
                         [](int, int y) { return 0xff000010u * static_cast<unsigned>(y % 7); });
         }},
        {"noise, odd width: literals only", [noise] { return make(61, 37, noise); }},
        // Rows repeat the row above but for one pixel moving along: runs one
        // row back of every length, across the filter bytes, many beyond 258
        // bytes and not multiples of 86 pixels.
        {"rows changed at one pixel",
         [] {
             return make(301, 60, [](int x, int y) {
                 return x == (y * 37) % 301 ? 0xff0000ffu
                                            : 0xff00ff00u + static_cast<unsigned>(x > 150);
             });
         }},
        {"runs on the left of 85 to 260 pixels",
         [] {
             return make(1000, 12, [](int x, int y) {
                 const int run = 85 + 15 * y;
                 return (x / run) % 2 ? 0xffff0000u : 0xff0000ffu + static_cast<unsigned>(y);
             });
         }},
        // 10922 pixels make a row of 32767 bytes: one row back is in reach;
        // one more pixel and it is not, and a reference there breaks the file.
        {"rows of 32767 bytes",
         [] { return make(10922, 3, [](int x, int) { return 0xff000000u | x; }); }},
        {"rows of 32770 bytes",
         [] { return make(10923, 3, [](int x, int) { return 0xff000000u | x; }); }},
        {"rows padded beyond the width",
         [] {
             return make(
                 13, 9, [](int x, int y) { return x < y ? 0xffffffffu : 0xff000000u; }, 3);
         }},
        // Alpha differing between equal colours, and colours differing in alpha only.
        {"alpha not opaque",
         [] {
             return make(40, 20, [](int x, int y) {
                 return static_cast<std::uint32_t>((x * 7 + y) % 256) << 24 |
                        (x / 10 % 2 ? 0x00ff8000u : 0x000080ffu);
             });
         }},
        {"the demo file's first page, tag numbers shown",
         [] {
             auto doc = make_screen_document();
             EXPECT_EQ(
                 load_screen_file(KESTREL_SOURCE_DIR "/examples/demo.dt3", FileLayout::kDt3, *doc),
                 FileStatus::kOk);
             return from_image(page_image(*doc, 0, true));
         }},
        {"a page of 100 tags and 100 pictures",
         [] {
             auto doc = make_screen_document();
             bench::fill_full_page(*doc);
             return from_image(page_image(*doc, 0, false));
         }},
    };
}

// Each way of passing over the pixels: a processor without AVX2 takes another.
TEST(RgbDeflateTest, ZlibInflatesTheRowsBack) {
    for (const Case& c : cases()) {
        Picture p = c.picture();
        const std::vector<std::uint8_t> expected = rows_of(p);
        for (const PixelPasses passes :
             {PixelPasses::kFastest, PixelPasses::kSse2, PixelPasses::kPlain}) {
            SCOPED_TRACE(testing::Message() << c.name << ", passes " << static_cast<int>(passes));
            const std::vector<std::uint8_t> before = {'k', 'e', 'p', 't'};
            std::vector<std::uint8_t> out = before;
            ASSERT_TRUE(
                deflate_rgb_rows(p.pixels.data(), p.width, p.height, p.stride, out, passes));
            ASSERT_GT(out.size(), before.size());
            EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin())) << "appended";

            std::vector<std::uint8_t> back(expected.size() + 1);
            uLongf back_size = back.size();
            uLong stream_size = out.size() - before.size();
            // Z_OK only for a whole stream whose checksum is right.
            ASSERT_EQ(
                uncompress2(back.data(), &back_size, out.data() + before.size(), &stream_size),
                Z_OK);
            EXPECT_EQ(stream_size, out.size() - before.size()) << "nothing after the stream";
            back.resize(back_size);
            EXPECT_TRUE(back == expected) << "the rows differ";
        }
    }
}

TEST(RgbDeflateTest, ThePngShowsThePixels) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Picture p = c.picture();
        const QImage image(reinterpret_cast<const uchar*>(p.pixels.data()), p.width, p.height,
                           static_cast<qsizetype>(p.stride * sizeof(std::uint32_t)),
                           QImage::Format_ARGB32);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(write_png_fast(image, buffer));
        const QImage back = QImage::fromData(bytes, "PNG");
        ASSERT_EQ(back.size(), image.size());
        EXPECT_FALSE(back.hasAlphaChannel());
        bool same = true;
        for (int y = 0; y < p.height && same; ++y)
            for (int x = 0; x < p.width && same; ++x)
                same = back.pixel(x, y) == (p.at(x, y) | 0xff000000u);
        EXPECT_TRUE(same) << "pixel for pixel, alpha dropped";
    }
}

TEST(RgbDeflateTest, RefusesPicturesWithoutPixels) {
    const std::vector<std::uint32_t> pixels(16, 0xffffffff);
    struct Bad {
        int width, height;
        std::size_t stride;
    };
    for (const Bad b : {Bad{0, 4, 4}, Bad{4, 0, 4}, Bad{-1, 4, 4}, Bad{4, -1, 4}, Bad{4, 4, 3}}) {
        SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << " stride " << b.stride);
        std::vector<std::uint8_t> out = {1, 2};
        EXPECT_FALSE(deflate_rgb_rows(pixels.data(), b.width, b.height, b.stride, out));
        EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2}));
    }
}

}  // namespace
}  // namespace kestrel
