/*
 * Finds the pages that hold content, and paints one page into an off-screen image. To do so it
 * switches the document's current page and runs the shared page painter with the renderer's own
 * runtime, character and keypad state.
 */
#include "canvas/page_render.h"

namespace kestrel {

std::vector<int> used_pages(const DocumentTables& doc) {
    std::vector<int> pages;
    for (int page = 0; page < kPages; ++page) {
        for (int slot = 0; slot < kSlotsPerPage; ++slot) {
            // Any slot holding a tag or a picture marks the page as used, and the first such slot
            // ends the scan of that page.
            if (doc.tag(page, slot).tag_type != kTagFree ||
                doc.picture(page, slot).pic_kind != kPicFree) {
                pages.push_back(page);
                break;
            }
        }
    }
    return pages;
}

PageRenderer::PageRenderer(ScreenDocument& doc)
    : doc_(doc),
      plc_(make_plc_shared()),
      image_(kPageWidth, kPageHeight, QImage::Format_RGB32),
      canvas_(image_) {}

PageRenderer::~PageRenderer() = default;

const QImage& PageRenderer::paint(int page, bool numbers) {
    const int32_t current = doc_.current_page;
    doc_.current_page = clamp_page(page);
    canvas_.clear();
    paint_page(canvas_, PaintSources{doc_, plc_->images, runtime_, chars_, entries_, true,
                                     numbers ? kNumbersTags : kNumbersNone});
    canvas_.finish();
    // Put back so that the caller sees its own current page after painting.
    doc_.current_page = current;
    return image_;
}

}  // namespace kestrel
