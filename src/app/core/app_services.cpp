#include "app/core/app_services.h"

namespace kestrel {

AppServices::AppServices(ScreenDocument& doc, Settings& settings, ShellUi& ui)
    : doc_(doc), settings_(settings), ui_(ui) {}

AppServices::~AppServices() = default;

void AppServices::reset_char_display() {
    char_display_.reset();
}

void AppServices::paint_page(Canvas& canvas, int /*number_display*/) {
    // Until the full page paint is built: tags as in drawing mode, and pictures.
    const TagDrawContext ctx{char_display_, entries_};
    const int page = doc_.page();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const TagRecord& t = doc_.tag(page, i);
        if (t.tag_type != kTagFree) {
            draw_tag(canvas, ctx, t.tag_type, t.x, t.y, t.width, t.height,
                     t.tag_type == kTagCharOutput ? t.char_count : 0);
            if (t.tag_type < kTagB5Input || t.tag_type == kTagNumericSet)
                draw_label(canvas, doc_, t.x, t.y, t.width, t.height, t.comment_no);
        }
        const PictureRecord& p = doc_.picture(page, i);
        if (p.pic_kind != kPicFree) draw_picture(canvas, p);
    }
}

}  // namespace kestrel
