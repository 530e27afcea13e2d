// Key presses drawn on a canvas as the run screen draws them, so that tests
// check the entry lines and beeps that users see.
#pragma once

#include <cstdint>

#include "runtime/canvas.h"
#include "runtime/input.h"
#include "runtime/keypad.h"
#include "runtime/tag_draw.h"

namespace kestrel {

// An input host that draws what a press changes on a canvas.
class CanvasInputHost : public InputHost {
  public:
    explicit CanvasInputHost(Canvas& canvas) : canvas_(canvas) {}
    void show_entry_line(int32_t tag_x, int32_t tag_y, const EntryLine& line) override {
        draw_entry_line(canvas_, tag_x, tag_y, line);
    }
    void show_pressed(const Rect& face) override { canvas_.draw_pressed(face); }
    void beep() override { canvas_.beep(); }
    void page_switched() override {}

  private:
    Canvas& canvas_;
};

// A key of a keypad tag at (tag_x, tag_y), its outcome drawn; true on CR.
inline bool shown_on(Canvas& canvas, int32_t tag_x, int32_t tag_y, const KeyOutcome& outcome) {
    if (outcome.refused) canvas.beep();
    if (outcome.line) draw_entry_line(canvas, tag_x, tag_y, *outcome.line);
    return outcome.enter;
}
inline bool numeric_key(Canvas& canvas, KeypadEntries& e, ValueFormat format, int32_t tag_x,
                        int32_t tag_y, int key) {
    return shown_on(canvas, tag_x, tag_y, numeric_key(e, format, key));
}
inline bool char_key(Canvas& canvas, KeypadEntries& e, int32_t tag_x, int32_t tag_y, int key,
                     int32_t char_count) {
    return shown_on(canvas, tag_x, tag_y, char_key(e, key, char_count));
}

}  // namespace kestrel
