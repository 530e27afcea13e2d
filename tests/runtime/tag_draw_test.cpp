/*
 * Calls draw_tag, draw_label and draw_picture against a RecordingCanvas that logs each drawing
 * call as a string, then compares the log. draw_tag takes a type code, a position, a size and a
 * value, plus a TagDrawContext holding the character display and the shared keypad entries. Keypad
 * types draw their bitmap and then the entry text offset inside it. The tests pin the bitmap for
 * each type code, the number formats, the label rectangles, the bounds on comment numbers and the
 * clamping of coordinates to kCoordLimit.
 */
#include "runtime/tag_draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests_common/recording_canvas.h"

namespace kestrel {
namespace {

using Calls = std::vector<std::string>;

class TagDraw : public ::testing::Test {
  protected:
    // Clears the log first so that the calls returned belong to this one tag, drawn at 10,20.
    Calls draw(int32_t type, int32_t value, int32_t w = 64, int32_t h = 32) {
        canvas.calls.clear();
        draw_tag(canvas, TagDrawContext{chars, entries}, type, 10, 20, w, h, value);
        return canvas.calls;
    }
    RecordingCanvas canvas;
    CharDisplay chars;
    KeypadEntries entries;
};

TEST_F(TagDraw, EachTypeCodeDrawsItsBitmapOrText) {
    struct Case {
        int32_t type;
        int32_t value;
        Calls calls;
    };
    // Off and on codes map to separate bitmaps, so code 1 draws 121 and code 12 draws 122, while 0
    // and 99 draw nothing. Code 25 prints 16 bits as signed with a sign and five digits, so 0xFFFF
    // gives -00001. Code 28 prints 32 bits as eight hex digits. Code 32 takes value characters
    // from the character display, up to 20, and a negative count gives none.
    const Case cases[] = {
        {1, 0, {"bitmap 121 10,20 64x32"}},
        {2, 0, {"bitmap 123 10,20 64x32"}},
        {3, 0, {"bitmap 125 10,20 64x32"}},
        {4, 0, {"bitmap 127 10,20 64x32"}},
        {5, 0, {"bitmap 129 10,20 64x32"}},
        {12, 0, {"bitmap 122 10,20 64x32"}},
        {13, 0, {"bitmap 126 10,20 64x32"}},
        {14, 0, {"bitmap 128 10,20 64x32"}},
        {15, 0, {"bitmap 130 10,20 64x32"}},
        {51, 0, {"bitmap 151 10,20 64x32"}},
        {11, 0, {}},  // a lit "BUTTON" has no bitmap
        {0, 0, {}},
        {99, 0, {}},
        {21, 0, {"bitmap 131 10,20 140x170", "text 60,26 \"+00000\""}},
        {22, 0, {"bitmap 132 10,20 140x238", "text 60,26 \"0000  \""}},
        {23, 0, {"bitmap 131 10,20 140x170", "text 40,26 \"+0000000000\""}},
        {24, 0, {"bitmap 132 10,20 140x238", "text 30,26 \"00000000    \""}},
        {25, 0x8000, {"text 10,20 \"-32768\""}},
        {25, 0xFFFF, {"text 10,20 \"-00001\""}},
        {25, 0, {"text 10,20 \"+00000\""}},
        {26, 0xAB, {"text 10,20 \"00AB\""}},
        {27, -5, {"text 10,20 \"-0000000005\""}},
        {27, INT32_MIN, {"text 10,20 \"-2147483648\""}},
        {28, 0x12345678, {"text 10,20 \"12345678\""}},
        {28, -1, {"text 10,20 \"FFFFFFFF\""}},
        {31, 0, {"bitmap 133 10,20 295x154", "text 20,26 \"\""}},
        {32, 5, {"text 10,20 \"ABCDE\""}},
        {32, 99, {"text 10,20 \"ABCDEFGHIJKLMNOPQRST\""}},  // at most 20 characters
        {32, -3, {"text 10,20 \"\""}},
    };
    // The message names the type and the value, so a failing row can be found among the cases.
    for (const Case& c : cases)
        EXPECT_EQ(draw(c.type, c.value), c.calls) << "type " << c.type << " value " << c.value;
}

// Keypad types ignore the value passed and show the shared entries: b5 signed, h4 as four hex
// digits padded with spaces, b10 signed, h8 as eight hex digits, and text as typed.
TEST_F(TagDraw, KeypadsShowTheSharedEntries) {
    entries.b5 = -42;
    entries.h4 = 0xBEEF;
    entries.b10 = 1234567890;
    entries.h8 = 0xCAFEF00D;
    std::strcpy(entries.text.data(), "AB1");
    EXPECT_EQ(draw(21, 0).back(), "text 60,26 \"-00042\"");
    EXPECT_EQ(draw(22, 0).back(), "text 60,26 \"BEEF  \"");
    EXPECT_EQ(draw(23, 0).back(), "text 40,26 \"+1234567890\"");
    EXPECT_EQ(draw(24, 0).back(), "text 30,26 \"CAFEF00D    \"");
    EXPECT_EQ(draw(31, 0).back(), "text 20,26 \"AB1\"");
}

// Comment numbers are checked against the comment table before reading, and a comment without a
// terminating NUL is read only up to a bound.
TEST_F(TagDraw, LabelRectangleAndUntrustedCommentNumbers) {
    auto doc = make_screen_document();
    std::strcpy(doc->comments[7].data(), "START");
    std::memset(doc->comments[2999].data(), 'x', kTextBytes);  // no terminating NUL
    // A 64x32 label is inset by 4 on every side (104,54 to 160,78), while an 8x8 one keeps its
    // width and is inset by 1 from top and bottom (100,51 to 108,57).
    draw_label(canvas, *doc, 100, 50, 8, 8, 7);
    draw_label(canvas, *doc, 100, 50, 64, 32, 7);
    // Numbers 3000 and -1 lie outside the table and give an empty label; 2999, filled with no NUL,
    // yields exactly 255 characters.
    draw_label(canvas, *doc, 0, 0, 64, 32, 3000);
    draw_label(canvas, *doc, 0, 0, 64, 32, -1);
    draw_label(canvas, *doc, 0, 0, 64, 32, 2999);
    ASSERT_EQ(canvas.calls.size(), 5u);
    EXPECT_EQ(canvas.calls[0], "label 100,51-108,57 \"START\"");
    EXPECT_EQ(canvas.calls[1], "label 104,54-160,78 \"START\"");
    EXPECT_EQ(canvas.calls[2], "label 4,4-60,28 \"\"");
    EXPECT_EQ(canvas.calls[3], "label 4,4-60,28 \"\"");
    EXPECT_EQ(canvas.calls[4], "label 4,4-60,28 \"" + std::string(255, 'x') + "\"");
}

// A text picture draws its text inside x1,y1 to x2,y2, a line joins the two corners, a box draws
// four edges from the top left going clockwise, and kind 4 draws nothing.
TEST_F(TagDraw, PicturesTextLineAndBox) {
    PictureRecord p{};
    p.pic_kind = kPicText;
    std::strcpy(p.pic_text, "見出し");
    p.x1 = 1, p.y1 = 2, p.x2 = 30, p.y2 = 40;
    draw_picture(canvas, p);
    // With no NUL the text is cut at 255 bytes, as with labels.
    std::memset(p.pic_text, 'y', sizeof p.pic_text);  // no terminating NUL
    draw_picture(canvas, p);
    p.pic_kind = kPicLine;
    draw_picture(canvas, p);
    p.pic_kind = kPicBox;
    draw_picture(canvas, p);
    p.pic_kind = 4;
    draw_picture(canvas, p);
    EXPECT_EQ(canvas.calls,
              (Calls{"rtext 1,2-30,40 \"見出し\"",
                     "rtext 1,2-30,40 \"" + std::string(255, 'y') + "\"", "line 1,2-30,40",
                     "line 1,2-30,2", "line 30,2-30,40", "line 30,40-1,40", "line 1,40-1,2"}));
}

// Coordinates are clamped to plus or minus kCoordLimit before any offset is added, so keypad text
// at INT_MAX lands at kCoordLimit + 20 and kCoordLimit + 6 instead of overflowing; the height of
// -5 passes through unclamped.
TEST_F(TagDraw, CoordinatesFarOffThePageAreClampedWithoutOverflow) {
    canvas.calls.clear();
    draw_tag(canvas, TagDrawContext{chars, entries}, 1, INT_MAX, INT_MIN, INT_MAX, -5, 0);
    draw_tag(canvas, TagDrawContext{chars, entries}, 24, INT_MAX, INT_MAX, 0, 0, 0);
    draw_label(canvas, *make_screen_document(), INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0);
    PictureRecord p{};
    p.pic_kind = kPicBox;
    p.x1 = INT_MIN, p.y1 = INT_MIN, p.x2 = INT_MAX, p.y2 = INT_MAX;
    draw_picture(canvas, p);
    const std::string lim = std::to_string(kCoordLimit), neg = std::to_string(-kCoordLimit);
    EXPECT_EQ(canvas.calls[0], "bitmap 121 " + lim + "," + neg + " " + lim + "x-5");
    EXPECT_EQ(canvas.calls[2], "text " + std::to_string(kCoordLimit + 20) + "," +
                                   std::to_string(kCoordLimit + 6) + " \"00000000    \"");
    // A box spanning INT_MIN to INT_MAX has its first edge drawn along the clamped top, from
    // -kCoordLimit to kCoordLimit.
    EXPECT_EQ(canvas.calls[4], "line " + neg + "," + neg + "-" + lim + "," + neg);
}

}  // namespace
}  // namespace kestrel
