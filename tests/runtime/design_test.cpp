// The design model: hit-testing, the grid, dragging within the limits, and
// each align and distribute, on small hand-made pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "runtime/design.h"

namespace kestrel {
namespace {

constexpr int kPage = 4;

struct Page {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    DesignModel design;
    Page() {
        doc->current_page = kPage;
        design.set_page_area(400, 300);
    }
    TagRecord& tag(int slot) { return doc->tag(kPage, slot); }
    PictureRecord& picture(int slot) { return doc->picture(kPage, slot); }
    void put_tag(int slot, int32_t type, PixelBox b) {
        TagRecord& t = tag(slot);
        t.tag_type = type;
        t.x = b.x;
        t.y = b.y;
        t.width = b.width;
        t.height = b.height;
        t.x2 = b.x + b.width;
        t.y2 = b.y + b.height;
    }
    void put_picture(int slot, int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        PictureRecord& p = picture(slot);
        p.pic_kind = kind;
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
    }
    PixelBox box(ItemRef item) const { return item_box(*doc, kPage, item); }
};

constexpr ItemRef tag(int slot) {
    return {ItemKind::kTag, slot};
}
constexpr ItemRef pic(int slot) {
    return {ItemKind::kPicture, slot};
}

TEST(Design, HitTestingPrefersTagsThenWhatIsDrawnLast) {
    Page p;
    p.put_picture(0, kPicBox, 0, 0, 200, 200);  // a frame around the tags
    p.put_tag(3, kTagButton, {40, 40, 64, 32});
    p.put_tag(7, kTagPblGreen, {80, 56, 64, 32});  // overlaps tag 3, drawn after it
    p.put_picture(9, kPicText, 30, 30, 100, 100);  // drawn after tag 3, yet under it
    p.put_picture(1, kPicLine, 300, 10, 400, 10);
    p.put_picture(2, kPicText, 300, 100, 380, 120);
    p.put_picture(4, kPicLine, 300, 250, 300, 250);  // a line of one point
    const struct {
        int32_t x, y;
        std::optional<ItemRef> expected;
    } cases[] = {
        {50, 50, tag(3)},   // over the text picture 9
        {40, 40, tag(3)},   // the top-left corner belongs to the tag
        {90, 60, tag(7)},   // both tags: the later one
        {143, 87, tag(7)},  // its last pixel
        {144, 60, std::nullopt},
        {35, 35, pic(9)},  // the text alone
        {1, 100, pic(0)},  // near the frame's edge
        {197, 150, pic(0)},
        {150, 150, std::nullopt},  // inside the frame: a band may start here
        {350, 12, pic(1)},
        {350, 14, std::nullopt},  // 4 px from the line
        {403, 10, pic(1)},        // past its end, within reach
        {310, 110, pic(2)},
        {300, 252, pic(4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hit_item(*p.doc, kPage, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(Design, BandSelectsWhatLiesWhollyInside) {
    Page p;
    p.put_tag(3, kTagButton, {40, 40, 64, 32});
    p.put_tag(7, kTagButton, {80, 56, 64, 32});
    p.put_picture(3, kPicLine, 50, 100, 10, 90);
    p.design.press(*p.doc, 0, 0, {});
    p.design.move(*p.doc, 120, 110, {});
    EXPECT_EQ(p.design.drag(), DesignModel::Drag::kBand);
    p.design.release(*p.doc, 120, 110, {});
    EXPECT_EQ(p.design.selection(), (std::vector<ItemRef>{tag(3), pic(3)}));
    // Shift adds what a second band holds; a click elsewhere clears it all.
    p.design.press(*p.doc, 300, 300, {.shift = true});
    p.design.release(*p.doc, 70, 50, {.shift = true});
    EXPECT_EQ(p.design.selection(), (std::vector<ItemRef>{tag(3), pic(3), tag(7)}));
    p.design.press(*p.doc, 300, 290, {});
    p.design.release(*p.doc, 300, 290, {});
    EXPECT_TRUE(p.design.selection().empty());
}

TEST(Design, ClicksSelectAndToggle) {
    Page p;
    p.put_tag(3, kTagButton, {40, 40, 64, 32});
    p.put_tag(7, kTagButton, {200, 40, 64, 32});
    p.design.press(*p.doc, 50, 50, {});
    p.design.release(*p.doc, 50, 50, {});
    EXPECT_EQ(p.design.selection(), std::vector<ItemRef>{tag(3)});
    p.design.press(*p.doc, 210, 50, {.ctrl = true});
    p.design.release(*p.doc, 210, 50, {.ctrl = true});
    EXPECT_EQ(p.design.selection(), (std::vector<ItemRef>{tag(3), tag(7)}));
    EXPECT_EQ(p.design.status_text(*p.doc), "2 個選択");
    p.design.press(*p.doc, 50, 50, {.shift = true});
    EXPECT_EQ(p.design.selection(), std::vector<ItemRef>{tag(7)});
    // A plain click on a selected item keeps the selection (it may be dragged).
    p.design.set_selection({tag(3), tag(7)});
    p.design.press(*p.doc, 50, 50, {});
    EXPECT_EQ(p.design.selection(), (std::vector<ItemRef>{tag(3), tag(7)}));
}

TEST(Design, StatusNamesTheSelectedItem) {
    Page p;
    p.put_tag(15, kTagPblGreen, {40, 80, 64, 32});
    p.tag(15).in_dev_letter = 'M';
    std::memcpy(p.tag(15).in_dev_no, "000200", kDevNoChars);
    p.put_picture(2, kPicLine, 10, 20, 50, 20);
    p.design.set_selection({tag(15)});
    EXPECT_EQ(p.design.status_text(*p.doc), "PBL-緑 TAG 15 M200 (40,80) 64×32");
    p.design.set_selection({pic(2)});
    EXPECT_EQ(p.design.status_text(*p.doc), "ライン 絵画 2 (10,20) 40×0");
}

TEST(Design, OffsetsSnapTowardsZero) {
    const struct {
        int64_t delta;
        bool snap;
        int32_t expected;
    } cases[] = {{0, true, 0},     {7, true, 0},
                 {8, true, 8},     {15, true, 8},
                 {-7, true, 0},    {-9, true, -8},
                 {-16, true, -16}, {13, false, 13},
                 {-3, false, -3},  {int64_t{1} << 40, true, kCoordLimit}};
    for (const auto& c : cases)
        EXPECT_EQ(snap_offset(c.delta, c.snap), c.expected) << c.delta << " " << c.snap;
}

// Drags within a 400 x 300 page: each row presses at a point (an item or a
// handle), releases at another (Shift held by then: off the grid) and
// expects the dragged item's box.
TEST(Design, DragsStayOnTheGridAndWithinTheLimits) {
    const struct {
        const char* name;
        int32_t px, py, rx, ry;
        PointerMods mods;
        ItemRef item;
        PixelBox expected;
    } cases[] = {
        {"move snapped", 50, 50, 63, 70, {}, tag(3), {48, 56, 64, 32}},
        {"move unsnapped", 50, 50, 63, 70, {.shift = true}, tag(3), {53, 60, 64, 32}},
        {"move stops at the left", 50, 50, -500, 50, {}, tag(3), {0, 40, 64, 32}},
        {"move stops at the right", 50, 50, 2000, 2000, {}, tag(3), {336, 268, 64, 32}},
        {"right handle: at most 128", 104, 56, 400, 56, {}, tag(3), {40, 40, 128, 32}},
        {"right handle: one grid step at least", 104, 56, 0, 56, {}, tag(3), {40, 40, 8, 32}},
        {"right handle unsnapped: 1 px", 104, 56, 0, 56, {.shift = true}, tag(3), {40, 40, 1, 32}},
        {"top-left handle", 40, 40, 25, 30, {}, tag(3), {32, 32, 72, 40}},
        {"bottom handle", 72, 72, 72, 91, {}, tag(3), {40, 40, 64, 48}},
        {"box handle past the page", 300, 280, 900, 900, {}, pic(5), {200, 200, 200, 100}},
        {"line end within the page", 380, 20, 500, -40, {}, pic(6), {300, 0, 100, 20}},
        {"keypad has no handles: moved", 100, 150, 108, 158, {}, tag(8), {48, 108, 140, 170}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        p.put_tag(3, kTagButton, {40, 40, 64, 32});
        p.put_picture(5, kPicBox, 200, 200, 300, 280);
        p.put_picture(6, kPicLine, 300, 20, 380, 20);
        p.put_tag(8, kTagB5Input, {40, 100, 140, 170});
        p.design.set_selection({c.item});
        p.design.press(*p.doc, c.px, c.py, {});  // Shift at the press would add to the selection
        const std::optional<std::string> label = p.design.release(*p.doc, c.rx, c.ry, c.mods);
        EXPECT_EQ(p.box(c.item), c.expected);
        EXPECT_TRUE(label.has_value());
        if (c.item.kind == ItemKind::kTag) {
            EXPECT_EQ(+p.tag(c.item.slot).x2, c.expected.x + c.expected.width);
            EXPECT_EQ(+p.tag(c.item.slot).y2, c.expected.y + c.expected.height);
        }
    }
}

TEST(Design, EscapeDuringADragPutsEverythingBack) {
    Page p;
    p.put_tag(3, kTagButton, {40, 40, 64, 32});
    p.put_picture(6, kPicLine, 200, 20, 280, 20);
    const TagRecord tag_before = p.tag(3);
    const PictureRecord line_before = p.picture(6);
    p.design.set_selection({tag(3), pic(6)});
    p.design.press(*p.doc, 50, 50, {});
    p.design.move(*p.doc, 90, 90, {});
    EXPECT_EQ(p.box(tag(3)), (PixelBox{80, 80, 64, 32}));  // shown where it would land
    EXPECT_EQ(p.box(pic(6)), (PixelBox{240, 60, 80, 0}));
    EXPECT_TRUE(p.design.cancel_drag(*p.doc));
    EXPECT_EQ(std::memcmp(&p.tag(3), &tag_before, sizeof tag_before), 0);
    EXPECT_EQ(std::memcmp(&p.picture(6), &line_before, sizeof line_before), 0);
    EXPECT_EQ(p.design.drag(), DesignModel::Drag::kNone);
    // A release at the press point changes nothing and names no step.
    p.design.press(*p.doc, 50, 50, {});
    EXPECT_FALSE(p.design.release(*p.doc, 53, 52, {}).has_value());
}

TEST(Design, NudgeAndDeleteActOnTheSelection) {
    Page p;
    p.put_tag(3, kTagButton, {40, 40, 64, 32});
    p.put_picture(3, kPicText, 8, 8, 40, 24);
    p.tag(3).comment_no = 12;
    std::strcpy(p.doc->comments[12].data(), "PUMP");
    p.design.set_selection({tag(3), pic(3)});
    EXPECT_EQ(p.design.nudge(*p.doc, -8, 0), "移動 (2 個)");
    EXPECT_EQ(p.box(tag(3)), (PixelBox{32, 40, 64, 32}));
    EXPECT_EQ(p.box(pic(3)), (PixelBox{0, 8, 32, 16}));
    // The text is at the page's edge: the whole selection stays where it is.
    EXPECT_FALSE(p.design.nudge(*p.doc, -1, 0).has_value());
    EXPECT_EQ(p.design.delete_selection(*p.doc), "削除 (2 個)");
    EXPECT_EQ(+p.tag(3).tag_type, kTagFree);
    EXPECT_EQ(+p.tag(3).x, 0);
    EXPECT_EQ(+p.picture(3).pic_kind, kPicFree);
    EXPECT_STREQ(p.doc->comments[12].data(), "PUMP");  // others may show it
    EXPECT_TRUE(p.design.selection().empty());
    EXPECT_FALSE(p.design.delete_selection(*p.doc).has_value());
}

// Three tags A, B, C selected in that order; each row is one operation and
// the boxes it leaves.
TEST(Design, AlignAndDistribute) {
    const PixelBox a{10, 10, 32, 16}, b{50, 30, 64, 32}, c{120, 20, 16, 48};
    const struct {
        AlignOp op;
        PixelBox a, b, c;
    } cases[] = {
        {AlignOp::kLeft, {10, 10, 32, 16}, {10, 30, 64, 32}, {10, 20, 16, 48}},
        {AlignOp::kRight, {104, 10, 32, 16}, {72, 30, 64, 32}, {120, 20, 16, 48}},
        {AlignOp::kTop, {10, 10, 32, 16}, {50, 10, 64, 32}, {120, 10, 16, 48}},
        {AlignOp::kBottom, {10, 52, 32, 16}, {50, 36, 64, 32}, {120, 20, 16, 48}},
        {AlignOp::kCentresH, {57, 10, 32, 16}, {41, 30, 64, 32}, {65, 20, 16, 48}},
        {AlignOp::kCentresV, {10, 31, 32, 16}, {50, 23, 64, 32}, {120, 15, 16, 48}},
        {AlignOp::kSameWidth, {10, 10, 32, 16}, {50, 30, 32, 32}, {120, 20, 32, 48}},
        {AlignOp::kSameHeight, {10, 10, 32, 16}, {50, 30, 64, 16}, {120, 20, 16, 16}},
        // 112 px of tags over 126: the 14 px left over make two gaps of 7.
        {AlignOp::kDistributeH, {10, 10, 32, 16}, {49, 30, 64, 32}, {120, 20, 16, 48}},
        // By top: A (10..26), C (20..68), B (30..62); B ends where it is, the
        // overlap shared out: C starts 22 px before A's end.
        {AlignOp::kDistributeV, {10, 10, 32, 16}, {50, 30, 64, 32}, {120, 4, 16, 48}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(align_text(row.op));
        Page p;
        p.put_tag(1, kTagButton, a);
        p.put_tag(2, kTagButton, b);
        p.put_tag(3, kTagButton, c);
        p.design.set_selection({tag(1), tag(2), tag(3)});
        const std::optional<std::string> label = p.design.align(*p.doc, row.op);
        EXPECT_EQ(p.box(tag(1)), row.a);
        EXPECT_EQ(p.box(tag(2)), row.b);
        EXPECT_EQ(p.box(tag(3)), row.c);
        EXPECT_EQ(label, std::string(align_text(row.op)) + " (3 個)");
        for (int slot : {1, 2, 3})
            EXPECT_EQ(+p.tag(slot).x2, p.tag(slot).x + p.tag(slot).width);
    }
}

TEST(Design, AlignKeepsLinesAndFixedSizes) {
    Page p;
    p.put_tag(1, kTagButton, {100, 10, 32, 16});
    p.put_picture(2, kPicLine, 200, 100, 150, 140);  // drawn right to left
    p.put_tag(3, kTagB5Input, {40, 100, 140, 170});  // a keypad is as large as its bitmap
    p.design.set_selection({tag(1), pic(2)});
    EXPECT_FALSE(p.design.can_align(AlignOp::kDistributeH));
    p.design.align(*p.doc, AlignOp::kLeft);
    EXPECT_EQ(+p.picture(2).x1, 150);
    EXPECT_EQ(+p.picture(2).x2, 100);
    p.design.align(*p.doc, AlignOp::kSameWidth);
    EXPECT_EQ(+p.picture(2).x1, 132);  // its box 32 wide, still right to left
    EXPECT_EQ(+p.picture(2).x2, 100);
    p.design.set_selection({tag(1), tag(3)});
    EXPECT_FALSE(p.design.align(*p.doc, AlignOp::kSameWidth).has_value());
    EXPECT_EQ(p.box(tag(3)).width, 140);
    p.design.set_selection({tag(1)});
    EXPECT_FALSE(p.design.align(*p.doc, AlignOp::kLeft).has_value());
}

TEST(Design, HandlesFollowTheKindOfItem) {
    Page p;
    p.put_tag(1, kTagButton, {8, 16, 32, 24});
    p.put_tag(2, kTagH4Output, {8, 60, 32, 16});
    p.put_picture(3, kPicLine, 1, 2, 30, 40);
    const auto handles = item_handles(*p.doc, kPage, tag(1));
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_EQ(handles[4].handle, Handle::kBottomRight);
    EXPECT_EQ(handles[4].x, 40);
    EXPECT_EQ(handles[4].y, 40);
    EXPECT_TRUE(item_handles(*p.doc, kPage, tag(2)).empty());
    const auto ends = item_handles(*p.doc, kPage, pic(3));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[1].handle, Handle::kLineEnd);
    EXPECT_EQ(ends[1].x, 30);
    EXPECT_TRUE(item_handles(*p.doc, kPage, tag(50)).empty());
}

}  // namespace
}  // namespace kestrel
