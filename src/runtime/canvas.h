// The drawing surface of the page. The runtime draws through it; the app's
// Qt canvas paints into the page image, tests record the calls.
// Texts are CP932 bytes, as stored in the screen file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "screen/tag_types.h"

namespace kestrel {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Rect&) const = default;
};

class Canvas {
  public:
    virtual ~Canvas() = default;
    // The bitmap stretched to the rectangle (x, y, width, height), copied opaquely.
    virtual void draw_bitmap(int bitmap_id, int x, int y, int width, int height) = 0;
    // Text in the tag font, top-left at (x, y), black on opaque white.
    virtual void draw_tag_text(int x, int y, std::string_view text) = 0;
    // Text in the default font, transparent, clipped to the rectangle, lines
    // broken only at the text's own CR LF; centred or left-aligned, from the top.
    // A single '&' is not shown and underlines the character after it, and
    // "&&" shows one '&': screen files are written for that rule.
    virtual void draw_text_in_rect(const Rect& rect, std::string_view text, bool centred) = 0;
    // A black 1-pixel line; the end point itself is not drawn.
    virtual void draw_line(int x1, int y1, int x2, int y2) = 0;
    // White text on black in the default font, top-left at (x, y).
    virtual void draw_overlay_text(int x, int y, std::string_view text) = 0;
    // Fills the whole page with the white background.
    virtual void clear() = 0;
    // Shows the face in the rectangle as pressed (its pixels inverted) until
    // the next repaint draws it again.
    virtual void draw_pressed(const Rect& /*face*/) {}
    // The platform's short warning: a key the entry cannot take.
    virtual void beep() {}
    // Marks a tag whose value may be out of date (the link has failed): a grey
    // diagonal hatch and a grey frame over the area, readable at a glance.
    virtual void draw_stale(const Rect& /*area*/) {}
    // Drawing mode's marks over the page, all at once: the dashed outlines of
    // the selected items and of the rubber band, and the filled handle squares.
    virtual void draw_marks(std::span<const Rect> /*dashed*/, std::span<const Rect> /*handles*/) {}
};

// Draws nothing: for measurements and for paints whose output nobody looks at.
class NullCanvas : public Canvas {
  public:
    void draw_bitmap(int, int, int, int, int) override {}
    void draw_tag_text(int, int, std::string_view) override {}
    void draw_text_in_rect(const Rect&, std::string_view, bool) override {}
    void draw_line(int, int, int, int) override {}
    void draw_overlay_text(int, int, std::string_view) override {}
    void clear() override {}
};

}  // namespace kestrel
