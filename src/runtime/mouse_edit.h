// Drawing-mode mouse editing: placing a tag by dragging its rectangle on the
// 8-pixel grid, moving a tag by multiples of 8, and dragging out a picture.
// An editor hands a job over through the editing state and closes; the window
// feeds this model the presses, moves, releases and refresh-timer ticks, draws
// the preview it holds over the page, and reopens the editor when a job is
// done. Pure logic, user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/canvas.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"
#include "screen/tag_types.h"

namespace kestrel {

// A rectangle as position and size, in page pixels.
struct PixelBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PixelBox&) const = default;
};

// The tag rectangle from the start point (s) to the pointer (p): each size
// rounded down to a multiple of 8, at most 128, anchored at the start point on
// the side away from the pointer.
PixelBox snap_rect(int32_t sx, int32_t sy, int32_t px, int32_t py);
// The picture rectangle between the start point and the pointer: no grid, no limit.
PixelBox snap_picture(int32_t sx, int32_t sy, int32_t px, int32_t py);
// The preview size of a text picture (CP932 bytes, lines ended by CR LF): 8
// pixels per byte of its longest line; 17 high for one line, 33 for two, 52 for more.
PixelBox text_picture_size(std::string_view cp932_text);

// What the window does after an event given to the model.
struct MouseStep {
    bool handled = false;    // the event belonged to a job: it is no operator input
    bool redraw = false;     // the preview changed: show the page with the new preview
    bool done = false;       // the job ended: reopen `editor` (or the picture editor)
    bool cancelled = false;  // Escape: the work copy is as it was when the job began
};

class MouseEditing {
  public:
    // How far a job has come: waiting for the press, pressed, dragging with a
    // preview shown, released.
    enum class Stage { kNone, kWaiting, kPressed, kDragging, kReleased };

    // Takes the job an editor handed over in editing.request (none: nothing
    // happens) and waits for its press. The work copy is remembered for Escape.
    void begin(const EditingState& editing);

    Stage stage() const { return stage_; }
    MouseJob job() const { return job_; }
    // A job waits for its press (the pointer shows a cross).
    bool waiting() const { return stage_ == Stage::kWaiting; }
    // A job is under way: the window captures the mouse and routes keys here.
    bool active() const { return stage_ != Stage::kNone && stage_ != Stage::kReleased; }

    MouseStep press(EditingState& editing, int32_t x, int32_t y);
    MouseStep move(EditingState& editing, int32_t x, int32_t y);
    MouseStep release(EditingState& editing, int32_t x, int32_t y);
    // The refresh timer's tick in drawing mode: the picture preview follows at its pace.
    MouseStep tick(const EditingState& editing);
    // Escape: ends a waiting or running job and puts the work copy back.
    MouseStep cancel(EditingState& editing);
    // The editor reopened (its request reset): the model is idle again.
    void finish() {
        stage_ = Stage::kNone;
        job_ = MouseJob::kNone;
        preview_shown_ = false;
    }

    // The editor to reopen when a tag job is done: the type's own editor, or the
    // one that handed the job over when the type has none yet.
    TagEditor editor_to_reopen(const EditingState& editing) const;

    // The preview to draw over the page (none while nothing is dragged).
    bool has_preview() const { return preview_shown_; }
    void draw_preview(Canvas& canvas, const TagDrawContext& ctx, const EditingState& editing) const;

  private:
    MouseStep tag_move(const EditingState& editing, int32_t x, int32_t y);
    // The multiple-of-8 offset of the pointer from the grab point, towards zero.
    static int32_t grid_offset(int32_t pointer, int32_t grab);

    Stage stage_ = Stage::kNone;
    MouseJob job_ = MouseJob::kNone;
    TagEditor job_editor_ = TagEditor::kNone;
    TagRecord tag_before_{};
    PictureRecord picture_before_{};

    int32_t start_x_ = 0, start_y_ = 0;  // placement start point, or the move grab point
    PixelBox tag_preview_{};             // where the tag preview is drawn
    PixelBox picture_preview_{};         // the picture rectangle computed from the pointer
    bool preview_shown_ = false;
};

}  // namespace kestrel
