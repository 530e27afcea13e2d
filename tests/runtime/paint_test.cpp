/*
 * Checks paint_page through a canvas that records each drawing call as a string, and also runs the
 * press and release paths of runtime/input over damaged records. The fixture builds a screen
 * document, a shared PLC block and the runtime, character and keypad state that PaintSources
 * bundles. paint() clears the record, paints in drawing or run mode with an optional number
 * overlay, and returns the calls in order. Tags and pictures come from place_tag, place_picture
 * and set_out, and device words from plc->images.
 */
#include "runtime/paint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "runtime/input.h"
#include "tests_common/keypad_press.h"
#include "tests_common/recording_canvas.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

using Calls = std::vector<std::string>;

class PaintTest : public ::testing::Test {
  protected:
    Calls paint(bool drawing_mode, int number_display = 0) {
        canvas.calls.clear();
        paint_page(canvas, PaintSources{*doc, plc->images, rt, chars, entries, drawing_mode,
                                        number_display});
        return canvas.calls;
    }
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    RuntimeState rt;
    CharDisplay chars;
    KeypadEntries entries;
    RecordingCanvas canvas;
};

TEST_F(PaintTest, TagsAndPicturesInterleaveBySlot) {
    std::strcpy(doc->comments[1].data(), "RUN");
    place_tag(*doc, 0, 0, kTagButton, 10, 10, 64, 32).comment_no = 1;
    place_picture(*doc, 0, 0, kPicLine, 0, 0, 100, 0);
    place_picture(*doc, 0, 1, kPicText, 5, 5, 50, 20, "上");
    place_tag(*doc, 0, 2, kTagB5Input, 100, 0, 140, 170);
    place_tag(*doc, 1, 3, kTagButton, 0, 0, 64, 32);  // another page
    // Slot order decides the drawing order: slot 0's tag, then slot 0's picture, slot 1's picture
    // and slot 2's tag. The page 1 tag is not drawn. The label is inset 4 pixels: 10 + 4 = 14 and
    // 10 + 64 - 4 = 70.
    EXPECT_EQ(paint(true), (Calls{"bitmap 121 10,10 64x32", "label 14,14-70,38 \"RUN\"",
                                  "line 0,0-100,0", "rtext 5,5-50,20 \"上\"",
                                  "bitmap 131 100,0 140x170", "text 150,6 \"+00000\""}));
}

TEST_F(PaintTest, LampsFollowTheirBitOutsideDrawingModeAndAreUnlitInIt) {
    struct Case {
        int32_t out_action;
        bool bit;
        bool drawing;
        int bitmap;
    };
    const Case cases[] = {
        {kOutLampOn, false, false, kBmpLampGreen},     {kOutLampOn, true, false, kBmpLampGreenLit},
        {kOutLampOff, false, false, kBmpLampGreenLit}, {kOutLampOff, true, false, kBmpLampGreen},
        {kOutLampOn, true, true, kBmpLampGreen},       {kOutLampOff, false, true, kBmpLampGreen},
    };
    for (const Case& c : cases) {
        // Each case replaces the tag in slot 7, so only one lamp is on the page.
        TagRecord& t = place_tag(*doc, 0, 7, kTagLampGreen, 0, 0, 64, 32);
        set_out(t, c.out_action, "M000021");  // word 1, bit 5
        // 0xFFDF sets every bit but bit 5, so only the watched bit can change the lamp.
        plc->images.store('M', 1, c.bit ? 0x0020 : 0xFFDF);
        const Calls calls = paint(c.drawing);
        ASSERT_FALSE(calls.empty());
        // kOutLampOff shows lit while the bit is off, and drawing mode shows the unlit bitmap
        // either way.
        EXPECT_EQ(calls[0], "bitmap " + std::to_string(c.bitmap) + " 0,0 64x32")
            << c.out_action << " bit " << c.bit << " drawing " << c.drawing;
    }
}

TEST_F(PaintTest, NumericAndCharacterOutputsShowTheirWords) {
    set_out(place_tag(*doc, 0, 0, kTagB5Output, 0, 0, 48, 16), kOutB5, "D000100");
    set_out(place_tag(*doc, 0, 1, kTagH8Output, 0, 20, 64, 16), kOutH8, "D000200");
    TagRecord& c = place_tag(*doc, 0, 2, kTagCharOutput, 0, 40, 40, 16);
    set_out(c, kOutChar, "R000000");
    c.char_count = 5;
    // 0x8000 shows as -32768, read as a signed word.
    plc->images.store('D', 100, 0x8000);
    plc->images.store('D', 200, 0x5678);  // the lower word
    plc->images.store('D', 201, 0x1234);
    // Characters run low byte first, two to a word: R0 gives g and h, R1 i and j, R2 k, and
    // char_count 5 stops there.
    plc->images.store('R', 0, 'h' << 8 | 'g');
    plc->images.store('R', 1, 'j' << 8 | 'i');
    plc->images.store('R', 2, 'k');
    EXPECT_EQ(paint(false),
              (Calls{"text 0,0 \"-32768\"", "text 0,20 \"12345678\"", "text 0,40 \"ghijk\""}));
    // Drawing mode shows no device: zeros and, once reset, the alphabet.
    chars.reset();
    EXPECT_EQ(paint(true),
              (Calls{"text 0,0 \"+00000\"", "text 0,20 \"00000000\"", "text 0,40 \"ABCDE\""}));
}

TEST_F(PaintTest, NumberOverlaysOnlyInDrawingMode) {
    place_tag(*doc, 0, 0, kTagLampRed, 10, 20, 64, 32);
    place_tag(*doc, 0, 57, kTagB5Output, 30, 40, 48, 16);
    place_picture(*doc, 0, 3, kPicBox, 5, 6, 7, 8);
    auto overlays = [](const Calls& calls) {
        Calls out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                     [](const std::string& s) { return s.rfind("overlay", 0) == 0; });
        return out;
    };
    // Tag numbers are slot numbers drawn at the tag's x,y, and picture numbers are drawn at x1,y1.
    EXPECT_EQ(overlays(paint(true, kNumbersTags)),
              (Calls{"overlay 10,20 \"0\"", "overlay 30,40 \"57\""}));
    EXPECT_EQ(overlays(paint(true, kNumbersPictures)), (Calls{"overlay 5,6 \"3\""}));
    EXPECT_TRUE(overlays(paint(true, kNumbersNone)).empty());
    EXPECT_TRUE(overlays(paint(false, kNumbersTags)).empty());
    // The overlays come after everything else of the page.
    EXPECT_EQ(paint(true, kNumbersTags).back(), "overlay 30,40 \"57\"");
}

// Every field of a damaged page at its worst: nothing is read or written out of
// bounds (the asan build checks), nothing hangs.
TEST_F(PaintTest, DamagedRecordsPaintAndPressSafely) {
    // Six extremes times fourteen types make 84 records, cut off at kSlotsPerPage. The break
    // leaves only the inner loop, so later values find no slot.
    const int32_t bad[] = {INT32_MIN, -1, 0, 3000, 999999, INT32_MAX};
    int slot = 0;
    for (int32_t v : bad) {
        for (int32_t type : {1, 2, 11, 21, 22, 23, 24, 25, 28, 31, 32, 51, 99, -7}) {
            if (slot >= kSlotsPerPage) break;
            TagRecord& t = doc->tag(0, slot);
            std::memset(&t, 0xFF, sizeof t);  // texts without terminators, all bits set
            t.tag_type = type;
            t.x = v, t.y = v / 2, t.width = v, t.height = v / 3, t.x2 = INT32_MAX, t.y2 = INT32_MAX;
            t.comment_no = v;
            t.char_count = v;
            t.page_no = v;
            t.page_flag = slot % 5 == 0;
            t.in_action = slot % 12;
            t.out_action = slot % 9;
            t.out_dev_letter = "DMXQW"[slot % 5];
            t.in_dev_letter = "DMXQW"[(slot + 1) % 5];
            // Device numbers that are too large or not digits at all.
            std::memcpy(t.out_dev_no, slot % 2 ? "999999" : "ZZZZZZ", kDevNoChars);
            PictureRecord& p = doc->picture(0, slot);
            std::memset(&p, 'x', sizeof p);
            p.pic_kind = slot % 5;
            p.x1 = v, p.y1 = v / 3, p.x2 = INT32_MAX, p.y2 = INT32_MIN;
            ++slot;
        }
    }
    // Every 997th D word is nonzero, so damaged reads do not see only zeros.
    for (uint32_t w = 0; w < DeviceImages::size('D'); w += 997)
        plc->images.store('D', w, 0x0101);
    paint(false, kNumbersTags);
    paint(true, kNumbersTags);
    paint(true, kNumbersPictures);
    EXPECT_FALSE(canvas.calls.empty());

    CanvasInputHost host(canvas);
    InputState state;
    int queued = 0;
    // Forty presses stepping 7,11 along a diagonal reach positions across the page.
    for (int i = 0; i < 40; ++i) {
        press_tags(InputTarget{*doc, *plc, entries, state, host}, 7 * i, 11 * i);
        release_tags(*plc, state);
        // A page-switch tag may move the document off page 0; resetting keeps every press on the
        // damaged page.
        state.page_switch_done = false;
        doc->current_page = 0;
        // What a damaged record queues is still a well-formed write: one of the
        // four kinds, to a letter the record names, a text no longer than an
        // entry and terminated.
        while (const WriteRequest* w = plc->queue.front()) {
            ++queued;
            EXPECT_NE(std::string_view("DMXQW").find(w->device.letter()), std::string_view::npos)
                << i;
            switch (w->req_kind) {
                case kReqChar:
                    EXPECT_LE(::strnlen(w->text.data(), w->text.size()),
                              static_cast<std::size_t>(kMaxCharCount))
                        << i;
                    break;
                case kReqBit:
                case kReqWord:
                case kReqDoubleWord:
                    break;
                default:
                    ADD_FAILURE() << "kind " << w->req_kind << " at press " << i;
            }
            EXPECT_EQ(w->text.back(), '\0') << i;
            plc->queue.pop();
        }
    }
    EXPECT_GT(queued, 0) << "the presses reached the damaged tags";
    // After all the presses the keypad entry still fits within kMaxCharCount.
    EXPECT_LE(entry_length(entries), static_cast<std::size_t>(kMaxCharCount));
}

}  // namespace
}  // namespace kestrel
