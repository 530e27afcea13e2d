// The Qt canvas and the drawn bitmaps, checked by their pixels.
#include "canvas/qt_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "canvas/bitmaps.h"
#include "runtime/keypad.h"
#include "runtime/tag_draw.h"
#include "screen/cp932.h"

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

// Texts in rectangles (labels, text pictures) follow the '&' prefix rule that
// screen files are written for: "&&" shows one '&', and "&R" shows R underlined.
TEST_F(QtCanvasTest, AmpersandsInTextsAreDrawnAsThePlatformDrawsThem) {
    const QRect r(20, 20, 200, 40);
    const auto plain = [&](const QString& text) {
        QImage img(image.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
        return img;
    };
    const auto drawn = [&](std::string_view text) {
        canvas.clear();
        canvas.draw_text_in_rect(Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, text,
                                 false);
        return image.copy();
    };
    EXPECT_EQ(drawn("A&&B"), plain(QStringLiteral("A&B")));

    // "&Run": the letters of "Run" with no '&' among them, and a line under the R.
    const QImage run = drawn("&Run");
    const QImage reference = plain(QStringLiteral("Run"));
    const QFontMetrics fm{QFont()};
    const int baseline = r.top() + fm.ascent();
    const QRect letters(r.left(), r.top(), r.width(), fm.ascent());
    const QRect below(r.left(), baseline, r.width(), fm.descent() + 1);
    const auto rightmost_ink = [](const QImage& img, const QRect& area) {
        int right = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (is_dark(img.pixel(x, y))) right = std::max(right, x);
        return right;
    };
    EXPECT_NEAR(rightmost_ink(run, letters), rightmost_ink(reference, letters), 1)
        << "no '&' is shown";
    EXPECT_EQ(dark_pixels(reference, below), 0);
    EXPECT_GE(dark_pixels(run, below), 3) << "R is underlined";
    EXPECT_LT(rightmost_ink(run, below), r.left() + fm.horizontalAdvance(QLatin1Char('R')) + 1)
        << "under R only";
}

TEST_F(QtCanvasTest, APressedFaceIsInvertedInsideItsRectangleOnly) {
    tag(kTagButton, 10, 10, 64, 32, 0);
    const QRgb face = image.pixel(40, 20);
    canvas.draw_pressed(Rect{10, 10, 74, 42});
    EXPECT_EQ(image.pixel(40, 20), face ^ 0x00FFFFFFu);
    EXPECT_EQ(image.pixel(74, 20), qRgb(0xFF, 0xFF, 0xFF)) << "right of the face";
    EXPECT_EQ(image.pixel(40, 42), qRgb(0xFF, 0xFF, 0xFF)) << "below the face";
    canvas.draw_pressed(Rect{-kCoordLimit, -kCoordLimit, kCoordLimit, kCoordLimit});
    canvas.draw_pressed(Rect{50, 50, 10, 10});
    EXPECT_EQ(image.pixel(40, 20), face) << "the whole image inverted back";
}

// The selection's marks come after the page in the same paint, while the
// page's painter is still at work on the image.
TEST_F(QtCanvasTest, SelectionMarksAreDrawnOverAPageBeingPainted) {
    tag(kTagButton, 40, 40, 64, 32, 0);
    const Rect outline{40, 40, 104, 72};
    const Rect handle{100, 68, 108, 76};
    canvas.draw_marks(std::span(&outline, 1), std::span(&handle, 1));
    canvas.draw_line(200, 200, 260, 200);
    canvas.take_dirty();
    const QRgb blue = qRgb(0, 90, 220);
    EXPECT_EQ(image.pixel(104, 72), blue) << "inside the handle";
    int dashes = 0;
    for (int x = 41; x < 100; ++x)
        dashes += image.pixel(x, 40) == blue;
    EXPECT_GT(dashes, 10) << "the outline's top edge";
    EXPECT_EQ(image.pixel(230, 200), qRgb(0, 0, 0)) << "the pen is the page's again after";
}

// Texts are shaped once and drawn from what was kept: the pixels are those of
// the platform's own text drawing, the first time and every time after.
TEST_F(QtCanvasTest, KeptTextsDrawThePlatformsPixels) {
    const QFont font = tag_font();
    const QFontMetrics fm(font);
    const auto reference = [&](const std::function<void(QPainter&)>& draw) {
        QImage img(image.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        draw(p);
        return img;
    };
    const auto drawn = [&](const std::function<void()>& draw) {
        canvas.clear();
        draw();
        canvas.take_dirty();
        return image.copy();
    };
    for (const char* text : {"-32768", "ABC  xyz",
                             "\x9e\x74"
                             "1"}) {  // "釦1" in CP932
        SCOPED_TRACE(text);
        const QString q = QString::fromStdString(cp932_to_utf8_lossy(text));
        const QImage expected = reference([&](QPainter& p) {
            p.setFont(font);
            p.drawText(QPoint(20, 30 + fm.ascent()), q);
        });
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(drawn([&] { canvas.draw_tag_text(20, 30, text); }), expected) << pass;
    }
    const QRect r(40, 50, 120, 60);
    for (const bool centred : {false, true}) {
        for (const char* text : {"Start", "\x89\x5e\x93\x5d", "line one\r\nline 2"}) {
            SCOPED_TRACE(std::string(text) + (centred ? " centred" : ""));
            QString q = QString::fromStdString(cp932_to_utf8_lossy(text));
            q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            const QImage expected = reference([&](QPainter& p) {
                p.setClipRect(r);
                p.drawText(r, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop, q);
            });
            for (int pass = 0; pass < 2; ++pass) {
                EXPECT_EQ(drawn([&] {
                              canvas.draw_text_in_rect(
                                  Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}, text,
                                  centred);
                          }),
                          expected)
                    << pass;
            }
        }
    }
}

TEST_F(QtCanvasTest, HugeAndInvertedRectanglesAreHarmless) {
    // Inverted or wholly off the image: nothing is drawn.
    const QImage blank = image.copy();
    canvas.draw_bitmap(kBmpButton, 10, 10, -64, 32);
    canvas.draw_text_in_rect(Rect{300, 300, 10, 10}, "x", true);
    canvas.draw_tag_text(kCoordLimit, kCoordLimit, "ABC");
    EXPECT_TRUE(image == blank) << "inverted or off-image: nothing drawn";

    // A line across the whole coordinate range: the image's diagonal, and only it.
    canvas.draw_line(-kCoordLimit, -kCoordLimit, kCoordLimit, kCoordLimit);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(is_dark(image.pixel(x, y)), x == y) << x << "," << y;

    // A bitmap stretched over the whole range: the image sees the middle of its
    // face, one colour everywhere.
    canvas.clear();
    canvas.draw_bitmap(kBmpButton, -kCoordLimit, -kCoordLimit, kCoordLimit * 2, kCoordLimit * 2);
    const QImage& button = tag_bitmap(kBmpButton);
    const QRgb middle = button.pixel(button.width() / 2, button.height() / 2);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), middle) << x << "," << y;
}

}  // namespace
}  // namespace kestrel
