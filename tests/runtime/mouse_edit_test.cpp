// Drawing-mode mouse editing: the snapping, the three jobs from press to
// release, the text-picture preview size and Escape.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/mouse_edit.h"

namespace kestrel {
namespace {

TEST(MouseEdit, SnapRectKeepsTheGridAndTheLimit) {
    const struct {
        int32_t sx, sy, px, py;
        PixelBox expected;
    } cases[] = {
        {8, 16, 60, 21, {8, 16, 48, 0}},
        {200, 200, -100, 200, {72, 200, 128, 0}},  // 300 px to the left
        {200, 200, 200, 200, {200, 200, 0, 0}},
        {200, 200, 207, 215, {200, 200, 0, 8}},
        {200, 200, 193, 185, {200, 192, 0, 8}},
        {0, 0, 1000, 1000, {0, 0, 128, 128}},
    };
    // snap_rect measures from the press point, cuts width and height toward zero to multiples of 8
    // and caps them at 128. A drag up or left moves the corner instead; e.g. 200,200 to 193,185 is
    // dy -15, cut to -8, so y becomes 192 with height 8, while dx -7 cuts to 0.
    for (const auto& c : cases)
        EXPECT_EQ(snap_rect(c.sx, c.sy, c.px, c.py), c.expected)
            << c.sx << "," << c.sy << " -> " << c.px << "," << c.py;
    // snap_picture keeps no grid: it puts the smaller coordinates first and gives the plain size,
    // 50 - 20 = 30 by 100 - 60 = 40.
    EXPECT_EQ(snap_picture(50, 60, 20, 100), (PixelBox{20, 60, 30, 40}));
    EXPECT_EQ(snap_picture(50, 60, 500, 7), (PixelBox{50, 7, 450, 53}));
}

TEST(MouseEdit, TextPictureSizeFromItsLongestLine) {
    const struct {
        const char* text;
        PixelBox size;
    } cases[] = {
        {"abc", {0, 0, 24, 17}},
        {"abc\r\nabcde", {0, 0, 40, 33}},
        {"\x89\x5e\x93\x5d", {0, 0, 32, 17}},  // two full-width characters count 4 bytes
        {"a\r\nb\r\nc\r\ndddd", {0, 0, 32, 52}},
        {"", {0, 0, 0, 17}},
    };
    // Width is 8 pixels per byte of the longest line between CR LF breaks, so "abcde" gives 40. A
    // single line, even an empty one, is 17 pixels high.
    for (const auto& c : cases)
        EXPECT_EQ(text_picture_size(c.text), c.size) << c.text;
}

// Owns a fresh document and a MouseEditing. begin writes the job and its editor into the request
// before mouse.begin reads it, so the work copy is taken as it stands at that call.
struct Job {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    MouseEditing mouse;
    EditingState& editing() { return doc->editing; }
    TagRecord& tag() { return doc->editing.tag_work; }
    void begin(MouseJob job, TagEditor from = TagEditor::kBitIo) {
        editing().request.job = job;
        editing().request.job_editor = from;
        mouse.begin(editing());
    }
};

TEST(MouseEdit, PlacingATagFromPressToRelease) {
    Job j;
    j.tag().tag_type = kTagButton;
    j.begin(MouseJob::kPlaceTag);
    EXPECT_TRUE(j.mouse.waiting());
    EXPECT_TRUE(j.mouse.press(j.editing(), 13, 21).handled);
    // A release before any movement keeps the placement waiting for one.
    EXPECT_FALSE(j.mouse.release(j.editing(), 13, 21).done);
    EXPECT_EQ(j.mouse.stage(), MouseEditing::Stage::kPressed);
    EXPECT_TRUE(j.mouse.move(j.editing(), 40, 30).redraw);
    EXPECT_TRUE(j.mouse.has_preview());
    // Press 13,21 snaps to 8,16. The release 60,21 is 52 pixels across, cut to 48, and 5 pixels
    // down, cut to 0, so x2 = 8 + 48 = 56 and y2 = 16.
    const MouseStep up = j.mouse.release(j.editing(), 60, 21);
    EXPECT_TRUE(up.done);
    EXPECT_EQ(int32_t{j.tag().x}, 8);
    EXPECT_EQ(int32_t{j.tag().y}, 16);
    EXPECT_EQ(int32_t{j.tag().width}, 48);
    EXPECT_EQ(int32_t{j.tag().height}, 0);
    EXPECT_EQ(int32_t{j.tag().x2}, 56);
    EXPECT_EQ(int32_t{j.tag().y2}, 16);
    // The editor the job was begun from is the one to reopen.
    EXPECT_EQ(j.mouse.editor_to_reopen(j.editing()), TagEditor::kBitIo);
}

TEST(MouseEdit, MovesGoByMultiplesOfEightFromTheRoundedGrabPoint) {
    const struct {
        int32_t type;
        int32_t press_x, press_y, release_x, release_y;
        int32_t x, y, x2, y2;
    } cases[] = {
        // A button at (96, 96) 32 x 32.
        {kTagButton, 96, 96, 109, 91, 104, 96, 136, 128},
        {kTagButton, 100, 100, 113, 95, 112, 96, 144, 128},
        {kTagButton, 100, 100, 80, 100, 80, 96, 112, 128},
        // A numeric output's corner first jumps to the press point; x2, y2 keep theirs.
        {kTagB5Output, 101, 99, 117, 99, 117, 99, 144, 128},
    };
    // Buttons move by the drag measured from the grab point rounded down to the grid: grab 100
    // becomes 96, release 113 is 17 away, cut to 16, so x goes from 96 to 112, and y 95 is 1
    // above, cut to 0. The numeric output lands x,y on the release point 117,99, and x2 moves by
    // the raw 16 pixels to 144.
    for (const auto& c : cases) {
        Job j;
        j.tag().tag_type = c.type;
        j.tag().x = 96, j.tag().y = 96, j.tag().width = 32, j.tag().height = 32;
        j.tag().x2 = 128, j.tag().y2 = 128;
        j.begin(MouseJob::kMoveTag, TagEditor::kNumericIo);
        j.mouse.press(j.editing(), c.press_x, c.press_y);
        // Moves halfway first, so the release does not come before any movement.
        j.mouse.move(j.editing(), (c.press_x + c.release_x) / 2, c.press_y);
        // The work copy itself changes only on release.
        if (c.type == kTagButton) {
            EXPECT_EQ(int32_t{j.tag().x}, 96);
        }
        EXPECT_TRUE(j.mouse.release(j.editing(), c.release_x, c.release_y).done);
        EXPECT_EQ(int32_t{j.tag().x}, c.x) << c.type << " " << c.release_x;
        EXPECT_EQ(int32_t{j.tag().y}, c.y) << c.type << " " << c.release_x;
        EXPECT_EQ(int32_t{j.tag().x2}, c.x2) << c.type << " " << c.release_x;
        EXPECT_EQ(int32_t{j.tag().y2}, c.y2) << c.type << " " << c.release_x;
    }
}

TEST(MouseEdit, PicturesAreStoredTopLeftToBottomRight) {
    Job j;
    j.editing().picture_work.pic_kind = kPicLine;
    j.begin(MouseJob::kDrawPicture);
    j.mouse.press(j.editing(), 40, 200);
    j.mouse.move(j.editing(), 240, 80);
    // Released before the refresh timer drew a preview: nothing yet.
    EXPECT_FALSE(j.mouse.release(j.editing(), 240, 80).done);
    EXPECT_TRUE(j.mouse.tick(j.editing()).redraw);
    EXPECT_TRUE(j.mouse.release(j.editing(), 240, 80).done);
    const PictureRecord& p = j.editing().picture_work;
    // The line drawn from 40,200 to 240,80 is stored with its smaller coordinates first, so the
    // drag's direction is not kept.
    EXPECT_EQ(int32_t{p.x1}, 40);
    EXPECT_EQ(int32_t{p.y1}, 80);
    EXPECT_EQ(int32_t{p.x2}, 240);
    EXPECT_EQ(int32_t{p.y2}, 200);

    Job text;
    text.editing().picture_work.pic_kind = kPicText;
    std::strcpy(text.editing().picture_work.pic_text, "abc\r\nabcde");
    text.begin(MouseJob::kDrawPicture);
    text.mouse.press(text.editing(), 10, 10);
    text.mouse.move(text.editing(), 100, 60);
    text.mouse.tick(text.editing());
    text.mouse.release(text.editing(), 100, 60);
    const PictureRecord& t = text.editing().picture_work;
    // A text picture takes the 40 × 33 size text_picture_size gives its text, placed at the
    // release point 100,60, whatever rectangle was dragged.
    EXPECT_EQ((PixelBox{t.x1, t.y1, t.x2 - t.x1, t.y2 - t.y1}), (PixelBox{100, 60, 40, 33}));
}

// Press, hold still, release: the picture starts and ends at the press point,
// whatever rectangle the job before left behind.
TEST(MouseEdit, APictureClickedWithoutAMoveIsAtThePressPoint) {
    Job j;
    j.editing().picture_work.pic_kind = kPicBox;
    j.begin(MouseJob::kDrawPicture);
    j.mouse.press(j.editing(), 40, 200);
    j.mouse.move(j.editing(), 240, 80);
    j.mouse.tick(j.editing());
    ASSERT_TRUE(j.mouse.release(j.editing(), 240, 80).done);
    // finish ends the first job; the second begins on the same editing state, whose picture still
    // holds the 40 to 240 rectangle.
    j.mouse.finish();

    j.begin(MouseJob::kDrawPicture);
    j.mouse.press(j.editing(), 300, 310);
    j.mouse.tick(j.editing());
    ASSERT_TRUE(j.mouse.release(j.editing(), 300, 310).done);
    const PictureRecord& p = j.editing().picture_work;
    EXPECT_EQ((PixelBox{p.x1, p.y1, p.x2, p.y2}), (PixelBox{300, 310, 300, 310}));
}

TEST(MouseEdit, EscapePutsTheWorkCopyBack) {
    for (MouseJob job : {MouseJob::kPlaceTag, MouseJob::kMoveTag, MouseJob::kDrawPicture}) {
        Job j;
        j.tag().tag_type = kTagB5Output;
        j.tag().x = 96, j.tag().y = 96, j.tag().x2 = 128, j.tag().y2 = 128;
        j.editing().picture_work.pic_kind = kPicBox;
        const TagRecord tag_before = j.tag();
        j.begin(job);
        j.mouse.press(j.editing(), 13, 21);
        j.mouse.move(j.editing(), 60, 90);
        j.mouse.tick(j.editing());
        const MouseStep step = j.mouse.cancel(j.editing());
        EXPECT_TRUE(step.done && step.cancelled);
        EXPECT_FALSE(j.mouse.active());
        // memcmp compares every byte of the record, so any field the job touched would show up
        // here.
        EXPECT_EQ(std::memcmp(&j.tag(), &tag_before, sizeof tag_before), 0);
        // The picture work copy is back at 0 although the drag reached 60,90.
        EXPECT_EQ(int32_t{j.editing().picture_work.x1}, 0);
    }
}

// Records the tags and pictures drawn.
struct RecordingCanvas : Canvas {
    std::vector<Rect> bitmaps;
    std::vector<Rect> lines;
    void draw_bitmap(int, int x, int y, int w, int h) override {
        // Stored as corners, x + w and y + h, so comparisons take a Rect.
        bitmaps.push_back({x, y, x + w, y + h});
    }
    void draw_tag_text(int, int, std::string_view) override {}
    void draw_text_in_rect(const Rect&, std::string_view, bool) override {}
    void draw_line(int x1, int y1, int x2, int y2) override { lines.push_back({x1, y1, x2, y2}); }
    void draw_overlay_text(int, int, std::string_view) override {}
    void clear() override {}
};

TEST(MouseEdit, ThePreviewIsTheTagWithItsOwnLookAtTheDraggedRectangle) {
    Job j;
    j.tag().tag_type = kTagButton;
    j.begin(MouseJob::kPlaceTag);
    CharDisplay chars;
    KeypadEntries entries;
    RecordingCanvas canvas;
    j.mouse.draw_preview(canvas, {chars, entries}, j.editing());
    EXPECT_TRUE(canvas.bitmaps.empty());  // nothing before the drag
    j.mouse.press(j.editing(), 16, 16);
    j.mouse.move(j.editing(), 60, 50);
    j.mouse.draw_preview(canvas, {chars, entries}, j.editing());
    ASSERT_EQ(canvas.bitmaps.size(), 1u);
    // Press 16,16 to 60,50 is 44 × 34, cut to 40 × 32, so the bitmap spans 16,16 to 56,48.
    EXPECT_EQ(canvas.bitmaps[0], (Rect{16, 16, 56, 48}));
}

}  // namespace
}  // namespace kestrel
