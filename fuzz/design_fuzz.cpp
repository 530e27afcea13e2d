// Designing on the page as a user does it, with the undo history recording
// each change: a page of tags and pictures and a few comments made of the
// input's bytes, then clicks, drags, arrow keys, Delete, align and
// distribute, records and comments stored as an editor stores them, undos and
// redos. Whatever arrives:
// - undoing every step gives the starting tables back byte for byte, and
//   redoing every step the final ones;
// - an item lying inside the page area stays inside it through a design edit.
// Input: the page area (2 bytes each way), then items (a byte: 0 ends the
// list, else kind and slot; type or kind, x, y, width, height), then actions:
// a byte choosing the action and the bytes it reads (fuzz/make_seeds.py
// writes examples).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "runtime/design.h"
#include "runtime/undo_history.h"
#include "screen/tag_types.h"

namespace kestrel {
namespace {

constexpr int kPage = 42;
constexpr int kMaxActions = 300;
constexpr int32_t kTypes[] = {kTagButton,   kTagLampGreen,  kTagPblRed,     kTagB5Input,
                              kTagH4Output, kTagCharOutput, kTagNumericSet, 77};

struct Fixture {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    UndoHistory history;
    Fixture() { doc->current_page = kPage; }
};

// One document for the whole run: only the current page and the comments change.
Fixture& fixture() {
    static Fixture* const f = new Fixture;
    return *f;
}

std::vector<char> tables(const DocumentTables& d) {
    std::vector<char> b;
    const auto add = [&](const void* p, std::size_t n) {
        b.insert(b.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
    };
    add(d.tags.data(), d.tags.bytes());
    add(d.comments.data(), d.comments.bytes());
    add(d.pictures.data(), d.pictures.bytes());
    return b;
}

int32_t coord(fuzz::FuzzInput& in) {
    return static_cast<int16_t>(in.number(2));
}

void put_items(fuzz::FuzzInput& in, ScreenDocument& doc) {
    while (!in.empty()) {
        const uint8_t head = in.byte();
        if (head == 0) return;
        const int slot = head % kSlotsPerPage;
        const uint8_t kind = in.byte();
        const int32_t x = coord(in), y = coord(in), w = coord(in), h = coord(in);
        if (head & 0x80) {
            PictureRecord& p = doc.picture(kPage, slot);
            p.pic_kind = kind % 4;
            p.x1 = x, p.y1 = y, p.x2 = w, p.y2 = h;
        } else {
            TagRecord& t = doc.tag(kPage, slot);
            t.tag_type = kTypes[kind % std::size(kTypes)];
            t.x = x, t.y = y, t.width = w, t.height = h, t.x2 = x + w, t.y2 = y + h;
            t.char_count = kind % 25;
        }
    }
}

bool inside(const PixelBox& b, const DesignModel& design) {
    return b.x >= 0 && b.y >= 0 && int64_t{b.x} + b.width <= design.page_width() &&
           int64_t{b.y} + b.height <= design.page_height();
}

// The items inside the page area before an edit.
std::vector<ItemRef> inside_items(const ScreenDocument& doc, const DesignModel& design) {
    std::vector<ItemRef> items;
    for (const ItemRef i : page_items(doc, kPage)) {
        if (inside(item_box(doc, kPage, i), design)) items.push_back(i);
    }
    return items;
}

}  // namespace
}  // namespace kestrel

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    using kestrel::fuzz::FuzzInput;
    Fixture& f = fixture();
    ScreenDocument& doc = *f.doc;
    std::fill_n(&doc.tag(kPage, 0), kSlotsPerPage, TagRecord{});
    std::fill_n(&doc.picture(kPage, 0), kSlotsPerPage, PictureRecord{});
    doc.comments.fill(CommentText{});

    FuzzInput in(data, size);
    DesignModel design;
    design.set_page_area(static_cast<int32_t>(in.number(2) % 2048),
                         static_cast<int32_t>(in.number(2) % 2048));
    put_items(in, doc);
    f.history.reset(doc, true);
    const std::vector<char> start = tables(doc);

    // Taken outside a drag only: a drag's moves are held to where its items
    // were when it began, which may have been off the page.
    std::vector<ItemRef> were_inside;
    for (int n = 0; n < kMaxActions && !in.empty(); ++n) {
        if (design.drag() == DesignModel::Drag::kNone) were_inside = inside_items(doc, design);
        const uint8_t action = in.byte();
        const int32_t x = coord(in) % 1200, y = coord(in) % 1200;
        const PointerMods mods{.shift = (action & 0x40) != 0, .ctrl = (action & 0x80) != 0};
        std::optional<std::string> label;
        bool design_edit = true;
        switch (action & 0x0F) {
            case 0:
                design.press(doc, x, y, mods);
                break;
            case 1:
                design.move(doc, x, y, mods);
                break;
            case 2:
                label = design.release(doc, x, y, mods);
                break;
            case 3:
                // Puts back the state before the drag, which may have lain off the page.
                design.cancel_drag(doc);
                design_edit = false;
                break;
            case 4:
                if (design.drag() == DesignModel::Drag::kNone)
                    label = design.nudge(doc, x % 9, y % 9);
                break;
            case 5:
                if (design.drag() == DesignModel::Drag::kNone) label = design.delete_selection(doc);
                break;
            case 6:
                if (design.drag() == DesignModel::Drag::kNone)
                    label = design.align(doc, static_cast<AlignOp>(uint32_t(x) % 10));
                break;
            case 7:
                design.select_all(doc);
                break;
            case 8: {
                // What an editor stores: one record and a comment.
                if (design.drag() != DesignModel::Drag::kNone) break;
                design_edit = false;
                TagRecord& t = doc.tag(kPage, uint32_t(x) % kSlotsPerPage);
                t.tag_type = kTypes[uint32_t(y) % std::size(kTypes)];
                t.x = x;
                t.comment_no = uint32_t(y) % kComments;
                std::memset(doc.comments[t.comment_no].data(), 'A' + n % 26, 1 + n % 200);
                label = "登録";
                break;
            }
            case 9:
            case 10:
                if (design.drag() != DesignModel::Drag::kNone) break;
                design_edit = false;
                if ((action & 0x0F) == 9)
                    f.history.undo(doc);
                else
                    f.history.redo(doc);
                design.keep_defined(doc);
                break;
            default:
                break;
        }
        if (label) {
            const CommitScope scope = design_edit ? CommitScope{kPage, false} : CommitScope{};
            f.history.commit(doc, *label, kPage, scope);
        }
        if (design_edit) {
            for (const ItemRef i : were_inside) {
                if (item_defined(doc, kPage, i))
                    FUZZ_CHECK(inside(item_box(doc, kPage, i), design));
            }
        }
    }
    design.cancel_drag(doc);
    FUZZ_CHECK(!f.history.differs(doc));
    while (f.history.can_redo())
        f.history.redo(doc);
    const std::vector<char> end = tables(doc);
    while (f.history.undo(doc) != nullptr) {
    }
    FUZZ_CHECK(tables(doc) == start);
    FUZZ_CHECK(f.history.at_saved());
    while (f.history.redo(doc) != nullptr) {
    }
    FUZZ_CHECK(tables(doc) == end);
    return 0;
}
