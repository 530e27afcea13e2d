#include "runtime/paint.h"

#include <string>

namespace kestrel {

namespace {

// A tag that shows no device, and every tag in drawing mode: lamps unlit,
// keypads with their current entries, character outputs with the alphabet.
void draw_still_tag(Canvas& canvas, const PaintSources& src, const TagRecord& t) {
    const TagDrawContext ctx{src.char_display, src.entries};
    const int32_t value = src.drawing_mode && t.tag_type == kTagCharOutput ? t.char_count : 0;
    draw_tag(canvas, ctx, t.tag_type, t.x, t.y, t.width, t.height, value);
    if (has_label(t.tag_type))
        draw_label(canvas, src.doc, t.x, t.y, t.width, t.height, t.comment_no);
}

void draw_slot_tag(Canvas& canvas, const PaintSources& src, const TagRecord& t,
                   const DisplayEntry& e) {
    if (src.drawing_mode || e.kind < kOutLampOn || e.kind > kOutChar) {
        draw_still_tag(canvas, src, t);
        return;
    }
    draw_display_entry(canvas, src.char_display, src.entries, src.doc, t, e, src.runtime.stale);
}

// Slot numbers in white on black; every slot of the page is numbered.
void draw_overlays(Canvas& canvas, const PaintSources& src, int page) {
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const std::string number = std::to_string(i);
        if (src.number_display == kNumbersTags) {
            const TagRecord& t = src.doc.tag(page, i);
            if (t.tag_type != kTagFree)
                canvas.draw_overlay_text(clamp_coord(t.x), clamp_coord(t.y), number);
        } else if (src.number_display == kNumbersPictures) {
            const PictureRecord& p = src.doc.picture(page, i);
            if (p.pic_kind != kPicFree)
                canvas.draw_overlay_text(clamp_coord(p.x1), clamp_coord(p.y1), number);
        }
    }
}

}  // namespace

void paint_page(Canvas& canvas, const PaintSources& src) {
    build_display_table(src.doc, src.runtime);
    // Outside drawing mode every displayed word is taken from the images first.
    if (!src.drawing_mode) detect_changes(src.images, src.runtime);

    const int page = src.doc.page();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const TagRecord& t = src.doc.tag(page, i);
        if (t.tag_type != kTagFree) draw_slot_tag(canvas, src, t, src.runtime.display[i]);
        // Picture i lies over tag i and under tag i + 1.
        const PictureRecord& p = src.doc.picture(page, i);
        if (p.pic_kind != kPicFree) draw_picture(canvas, p);
    }
    if (src.drawing_mode) draw_overlays(canvas, src, page);
}

}  // namespace kestrel
