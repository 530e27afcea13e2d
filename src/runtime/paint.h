// The full repaint of the current page: tags and pictures interleaved by slot,
// values loaded from the device images outside drawing mode, and the tag- or
// picture-number overlay of drawing mode.
#pragma once

#include "plc/plc_state.h"
#include "runtime/canvas.h"
#include "runtime/refresh.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

// Number display: 0 none, 1 tag numbers, 2 picture numbers.
enum NumberDisplay : int { kNumbersNone = 0, kNumbersTags = 1, kNumbersPictures = 2 };

struct PaintSources {
    const ScreenDocument& doc;
    const DeviceImages& images;
    RuntimeState& runtime;      // the display table is rebuilt and its values loaded
    CharDisplay& char_display;  // character outputs fill it from their words
    const KeypadEntries& entries;
    bool drawing_mode;
    int number_display;
};

// Draws the page onto a canvas that the caller has cleared to white.
void paint_page(Canvas& canvas, const PaintSources& src);

}  // namespace kestrel
