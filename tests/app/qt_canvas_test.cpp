// The Qt canvas and the drawn bitmaps, checked by their pixels.
#include "app/qt_canvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include "app/bitmaps.h"
#include "runtime/keypad.h"
#include "runtime/tag_draw.h"

namespace kestrel {
namespace {

bool is_dark(QRgb c) {
    return qGray(c) < 96;
}

int dark_pixels(const QImage& img, const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += is_dark(img.pixel(x, y));
    return n;
}

class QtCanvasTest : public ::testing::Test {
  protected:
    QtCanvasTest() : image(400, 300, QImage::Format_RGB32), canvas(image) { canvas.clear(); }
    void tag(int32_t type, int x, int y, int w, int h, int32_t value) {
        draw_tag(canvas, TagDrawContext{chars, entries}, type, x, y, w, h, value);
    }
    QImage image;
    QtCanvas canvas;
    CharDisplay chars;
    KeypadEntries entries;
};

TEST_F(QtCanvasTest, LampsAreLitBrightAndUnlitDark) {
    tag(kTagLampGreen + kLitTypeOffset, 10, 10, 64, 32, 0);
    tag(kTagLampGreen, 100, 10, 64, 32, 0);
    tag(kTagLampRed + kLitTypeOffset, 10, 60, 128, 64, 0);  // stretched to twice the size
    tag(kTagLampRed, 200, 60, 64, 32, 0);
    EXPECT_EQ(image.pixel(42, 26), qRgb(0x00, 0xFF, 0x00));
    EXPECT_EQ(image.pixel(132, 26), qRgb(0x00, 0x80, 0x00));
    EXPECT_EQ(image.pixel(74, 92), qRgb(0xFF, 0x00, 0x00));
    EXPECT_EQ(image.pixel(232, 76), qRgb(0x80, 0x00, 0x00));
    EXPECT_EQ(image.pixel(10, 10), qRgb(0, 0, 0)) << "black edge";
    EXPECT_EQ(image.pixel(10, 61), qRgb(0, 0, 0)) << "edge of the stretched lamp";
    EXPECT_EQ(image.pixel(139, 125), qRgb(0xFF, 0xFF, 0xFF)) << "nothing beyond the tag";
}

TEST_F(QtCanvasTest, NumericOutputShowsItsDigitsInTheTagFont) {
    tag(kTagB5Output, 20, 20, 48, 16, 0x8000);  // "-32768"
    const QRect text_box(20, 20, 48, 17);
    EXPECT_GT(dark_pixels(image, text_box), 40);
    // Each of the six characters is 8 pixels wide and has ink of its own.
    for (int i = 1; i < 6; ++i)
        EXPECT_GT(dark_pixels(image, QRect(20 + 8 * i, 20, 8, 17)), 3) << "character " << i;
    EXPECT_EQ(dark_pixels(image, QRect(68, 20, 20, 17)), 0) << "nothing past six characters";

    // The text background is opaque white: it covers what lay below.
    tag(kTagLampRed + kLitTypeOffset, 100, 100, 64, 32, 0);
    tag(kTagH4Output, 110, 108, 32, 16, 0x1111);
    EXPECT_EQ(image.pixel(111, 109), qRgb(0xFF, 0xFF, 0xFF));
}

TEST_F(QtCanvasTest, KeypadLegendsSitOnTheHitAreas) {
    struct Pad {
        int bitmap;
        const KeypadLayout* layout;
    };
    for (const Pad& pad :
         {Pad{kBmpKeypadDecimal, &decimal_keypad()}, Pad{kBmpKeypadHex, &hex_keypad()},
          Pad{kBmpKeypadChar, &char_keypad()}}) {
        const QImage& bmp = tag_bitmap(pad.bitmap);
        ASSERT_EQ(bmp.size(), QSize(pad.layout->width, pad.layout->height));
        for (const KeypadKey& k : pad.layout->keys) {
            // The legend's ink lies inside the key, clear of its raised frame.
            const QRect inside(QPoint(k.area.left + 3, k.area.top + 3),
                               QPoint(k.area.right - 3, k.area.bottom - 3));
            EXPECT_GT(dark_pixels(bmp, inside), 4) << pad.bitmap << " " << k.legend;
            // The key face is grey where the legend is not: at its inner corner.
            EXPECT_EQ(bmp.pixel(k.area.left + 2, k.area.top + 2), qRgb(0xC0, 0xC0, 0xC0))
                << pad.bitmap << " " << k.legend;
        }
    }
    EXPECT_EQ(tag_bitmap(kBmpKeypadDecimal).pixel(60, 15), qRgb(0xFF, 0xFF, 0xFF))
        << "entry window";
    EXPECT_TRUE(tag_bitmap(124).isNull());
}

TEST_F(QtCanvasTest, LinesLeaveOutTheirEndPoint) {
    canvas.draw_line(10, 200, 50, 200);
    EXPECT_TRUE(is_dark(image.pixel(10, 200)));
    EXPECT_TRUE(is_dark(image.pixel(49, 200)));
    EXPECT_FALSE(is_dark(image.pixel(50, 200)));
    canvas.draw_line(300, 250, 300, 210);
    EXPECT_TRUE(is_dark(image.pixel(300, 211)));
    EXPECT_FALSE(is_dark(image.pixel(300, 210)));
}

TEST_F(QtCanvasTest, HugeAndInvertedRectanglesAreHarmless) {
    canvas.draw_bitmap(kBmpButton, -kCoordLimit, -kCoordLimit, kCoordLimit * 2, kCoordLimit * 2);
    canvas.draw_bitmap(kBmpButton, 10, 10, -64, 32);
    canvas.draw_text_in_rect(Rect{300, 300, 10, 10}, "x", true);
    canvas.draw_line(-kCoordLimit, -kCoordLimit, kCoordLimit, kCoordLimit);
    canvas.draw_tag_text(kCoordLimit, kCoordLimit, "ABC");
    SUCCEED();
}

}  // namespace
}  // namespace kestrel
