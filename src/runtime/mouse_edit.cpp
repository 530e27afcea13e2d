/*
 * Turns drawing-mode pointer events into tag and picture rectangles. begin takes the job and saves
 * copies of the work records; press fixes the start or grab point; move and tick refresh the
 * preview boxes; release writes the final geometry into the editing state's work copy and reports
 * the job done. cancel puts the saved copies back. The stage gates every event: a press counts
 * only while waiting, a move only after a press, and a release only from the stage its job needs.
 * Tags snap to the 8-pixel grid, while pictures follow the pointer freely.
 */
#include "runtime/mouse_edit.h"

#include <algorithm>
#include <cstdlib>

namespace kestrel {

namespace {

// Grid pitch for tag positions, placed sizes and move offsets.
constexpr int32_t kGrid = 8;
// Largest width or height of a placed tag; it is itself a multiple of kGrid.
constexpr int32_t kMaxTagSide = 128;

// Examples: 13 gives 8, and -3 gives -((3 + 7) / 8 * 8) = -8.
int32_t floor_to_grid(int32_t v) {
    // Rounded down, also for a point left of or above the page.
    return v >= 0 ? v / kGrid * kGrid : -((-v + kGrid - 1) / kGrid * kGrid);
}

// One side of snap_rect: the size from start to pointer and where it begins.
void snap_side(int32_t start, int32_t pointer, int32_t& at, int32_t& size) {
    // The difference is taken in 64 bits so that extreme coordinates cannot overflow.
    const int64_t distance = std::abs(int64_t{pointer} - start);
    size = static_cast<int32_t>(std::min<int64_t>(distance / kGrid * kGrid, kMaxTagSide));
    // With the pointer before the start, the side ends at the start. For example, start 16 and
    // pointer 3 give a distance of 13, a size of 8 and a position of 8.
    at = pointer >= start ? start : start - size;
}

// Numeric and character tags: moving one first puts its corner at the press point.
bool corner_jumps_to_press(int32_t tag_type) {
    // Only the numeric and character I/O editors make the corner jump.
    const TagEditor editor = editor_of(tag_type);
    return editor == TagEditor::kNumericIo || editor == TagEditor::kCharIo;
}

}  // namespace

// Each axis is handled on its own. For example, start (16,16) and pointer (45,10) give x 16, width
// 24, y 16 and height 0.
PixelBox snap_rect(int32_t sx, int32_t sy, int32_t px, int32_t py) {
    PixelBox r;
    snap_side(sx, px, r.x, r.width);
    snap_side(sy, py, r.y, r.height);
    return r;
}

PixelBox snap_picture(int32_t sx, int32_t sy, int32_t px, int32_t py) {
    const auto side = [](int32_t a, int32_t b) {
        // The side is computed in 64 bits and then capped at kCoordLimit.
        return static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{a} - b), kCoordLimit));
    };
    // The top-left corner is the smaller coordinate on each axis.
    return {std::min(sx, px), std::min(sy, py), side(px, sx), side(py, sy)};
}

// For example, "AB\r\nCDE" has two lines with a longest of 3 bytes, so the size is 24 by 33. Empty
// text counts as one line: 0 by 17.
PixelBox text_picture_size(std::string_view text) {
    std::size_t longest = 0;
    int lines = 0;
    for (std::size_t begin = 0;; ++lines) {
        const std::size_t end = text.find("\r\n", begin);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        longest = std::max(longest, stop - begin);
        if (end == std::string_view::npos) {
            ++lines;
            break;
        }
        begin = end + 2;
    }
    // Three or more lines all share the height 52.
    const int32_t height = lines == 1 ? 17 : lines == 2 ? 33 : 52;
    return {0, 0, static_cast<int32_t>(longest) * kGrid, height};
}

// The copies of both work records are what cancel restores.
void MouseEditing::begin(const EditingState& editing) {
    job_ = editing.request.job;
    job_editor_ = editing.request.job_editor;
    stage_ = job_ == MouseJob::kNone ? Stage::kNone : Stage::kWaiting;
    tag_before_ = editing.tag_work;
    picture_before_ = editing.picture_work;
    // No preview is drawn until a move or tick shows one.
    preview_shown_ = false;
}

MouseStep MouseEditing::press(EditingState& editing, int32_t x, int32_t y) {
    // A press outside the waiting stage is swallowed while a job runs, so it is never taken as
    // operator input.
    if (stage_ != Stage::kWaiting) return {.handled = active()};
    switch (job_) {
        case MouseJob::kPlaceTag:
            start_x_ = floor_to_grid(x);
            start_y_ = floor_to_grid(y);
            break;
        case MouseJob::kMoveTag: {
            TagRecord& work = editing.tag_work;
            // The corner jumps to the unsnapped press point before the grab point is taken, so
            // release offsets apply from there.
            if (corner_jumps_to_press(work.tag_type)) {
                work.x = x;
                work.y = y;
            }
            start_x_ = floor_to_grid(x);
            start_y_ = floor_to_grid(y);
            // The preview starts at the tag's current place. A redraw is asked because the corner
            // may just have jumped.
            tag_preview_ = {work.x, work.y, work.width, work.height};
            break;
        }
        case MouseJob::kDrawPicture:
            // Pictures keep the raw press point, without the grid.
            start_x_ = x;
            start_y_ = y;
            // A release without a move takes this point, never an older job's rectangle.
            picture_preview_ = {x, y, 0, 0};
            break;
        case MouseJob::kNone:
            return {};
    }
    stage_ = Stage::kPressed;
    return {.handled = true, .redraw = job_ == MouseJob::kMoveTag};
}

// Examples: pointer 5 and grab 20 give -15 / 8 * 8 = -8; pointer 30 and grab 20 give 8.
int32_t MouseEditing::grid_offset(int32_t pointer, int32_t grab) {
    // Integer division truncates towards zero, as the offsets must.
    return static_cast<int32_t>((int64_t{pointer} - grab) / kGrid * kGrid);
}

MouseStep MouseEditing::tag_move(const EditingState& editing, int32_t x, int32_t y) {
    const TagRecord& work = editing.tag_work;
    // The offset is added to the work record, not to the last preview, so each move is measured
    // from the grab point. The size stays the same.
    tag_preview_ = {clamp_coord(int64_t{work.x} + grid_offset(x, start_x_)),
                    clamp_coord(int64_t{work.y} + grid_offset(y, start_y_)), work.width,
                    work.height};
    preview_shown_ = true;
    return {.handled = true, .redraw = true};
}

MouseStep MouseEditing::move(EditingState& editing, int32_t x, int32_t y) {
    if (stage_ != Stage::kPressed && stage_ != Stage::kDragging) return {.handled = active()};
    switch (job_) {
        case MouseJob::kPlaceTag:
            // The first move puts a placement into dragging, which its release requires.
            tag_preview_ = snap_rect(start_x_, start_y_, x, y);
            preview_shown_ = true;
            stage_ = Stage::kDragging;
            return {.handled = true, .redraw = true};
        case MouseJob::kMoveTag:
            // A move stays "pressed" while dragging.
            return tag_move(editing, x, y);
        case MouseJob::kDrawPicture:
            // A text picture only follows the pointer's position; tick takes its size from the
            // text.
            if (editing.picture_work.pic_kind == kPicText) {
                picture_preview_.x = x;
                picture_preview_.y = y;
            } else {
                picture_preview_ = snap_picture(start_x_, start_y_, x, y);
            }
            return {.handled = true};  // drawn at the next tick
        case MouseJob::kNone:
            break;
    }
    return {};
}

MouseStep MouseEditing::tick(const EditingState& editing) {
    // Ticks matter only for a picture job after its press.
    if (job_ != MouseJob::kDrawPicture || (stage_ != Stage::kPressed && stage_ != Stage::kDragging))
        return {};
    const PictureRecord& work = editing.picture_work;
    if (work.pic_kind == kPicText) {
        // pic_text is a fixed buffer that may fill up with no terminator, so the search stops at
        // its end.
        const std::size_t n =
            std::find(work.pic_text, work.pic_text + kTextBytes, '\0') - work.pic_text;
        const PixelBox size = text_picture_size({work.pic_text, n});
        picture_preview_.width = size.width;
        picture_preview_.height = size.height;
    }
    preview_shown_ = true;
    // A picture release needs this dragging stage, so a press and release with no tick in between
    // writes nothing.
    stage_ = Stage::kDragging;
    return {.handled = true, .redraw = true};
}

MouseStep MouseEditing::release(EditingState& editing, int32_t x, int32_t y) {
    switch (job_) {
        case MouseJob::kPlaceTag: {
            // Released before any movement: the placement goes on with the next one.
            if (stage_ != Stage::kDragging) break;
            // The rectangle is recomputed from the release point rather than taken from the
            // preview.
            const PixelBox r = snap_rect(start_x_, start_y_, x, y);
            TagRecord& work = editing.tag_work;
            work.x = r.x;
            work.y = r.y;
            work.width = r.width;
            work.height = r.height;
            // x2 and y2 are the right and bottom edges: position plus size.
            work.x2 = r.x + r.width;
            work.y2 = r.y + r.height;
            tag_preview_ = r;
            stage_ = Stage::kReleased;
            return {.handled = true, .redraw = true, .done = true};
        }
        case MouseJob::kMoveTag: {
            // A move job never leaves the pressed stage, so this check only rules out a release
            // with no press.
            if (stage_ != Stage::kPressed) break;
            const int32_t dx = grid_offset(x, start_x_), dy = grid_offset(y, start_y_);
            TagRecord& work = editing.tag_work;
            // Each edge is shifted and clamped on its own; width and height are not touched.
            work.x = clamp_coord(int64_t{work.x} + dx);
            work.x2 = clamp_coord(int64_t{work.x2} + dx);
            work.y = clamp_coord(int64_t{work.y} + dy);
            work.y2 = clamp_coord(int64_t{work.y2} + dy);
            tag_preview_ = {work.x, work.y, work.width, work.height};
            preview_shown_ = true;
            stage_ = Stage::kReleased;
            return {.handled = true, .redraw = true, .done = true};
        }
        case MouseJob::kDrawPicture: {
            if (stage_ != Stage::kDragging) break;
            PictureRecord& work = editing.picture_work;
            const PixelBox& r = picture_preview_;
            work.x1 = r.x;
            work.y1 = r.y;
            // The far corner is clamped. The near corner came from the pointer and stays as it is.
            work.x2 = clamp_coord(int64_t{r.x} + r.width);
            work.y2 = clamp_coord(int64_t{r.y} + r.height);
            stage_ = Stage::kReleased;
            return {.handled = true, .redraw = true, .done = true};
        }
        case MouseJob::kNone:
            return {};
    }
    // A release in the wrong stage is swallowed while the job is active, and the job goes on.
    return {.handled = active()};
}

// Both records are restored whatever the job. done is set so the window reopens the editor.
MouseStep MouseEditing::cancel(EditingState& editing) {
    if (!active()) return {};
    editing.tag_work = tag_before_;
    editing.picture_work = picture_before_;
    stage_ = Stage::kReleased;
    preview_shown_ = false;
    return {.handled = true, .redraw = true, .done = true, .cancelled = true};
}

// The tag type's own editor wins over the one that handed the job over.
TagEditor MouseEditing::editor_to_reopen(const EditingState& editing) const {
    const TagEditor own = editor_of(editing.tag_work.tag_type);
    return own != TagEditor::kNone ? own : job_editor_;
}

void MouseEditing::draw_preview(Canvas& canvas, const TagDrawContext& ctx,
                                const EditingState& editing) const {
    if (!preview_shown_) return;
    if (job_ == MouseJob::kDrawPicture) {
        // Drawing uses a copy, so the work record changes only on release.
        PictureRecord p = editing.picture_work;
        p.x1 = picture_preview_.x;
        p.y1 = picture_preview_.y;
        p.x2 = clamp_coord(int64_t{picture_preview_.x} + picture_preview_.width);
        p.y2 = clamp_coord(int64_t{picture_preview_.y} + picture_preview_.height);
        draw_picture(canvas, p);
        return;
    }
    const TagRecord& work = editing.tag_work;
    // Only character output tags pass a value, their character count.
    const int32_t value = work.tag_type == kTagCharOutput ? work.char_count : 0;
    draw_tag(canvas, ctx, work.tag_type, tag_preview_.x, tag_preview_.y, tag_preview_.width,
             tag_preview_.height, value);
}

}  // namespace kestrel
