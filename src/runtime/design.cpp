/*
 * Edits the items of one screen page with the pointer and keyboard. It finds what lies under a
 * point, gives resize handles, selects by click or band, moves, resizes, nudges, deletes, aligns
 * and distributes, and draws the selection marks and a status line. Positions are worked as 64-bit
 * edges and brought back through clamp_coord. A drag runs press, any number of moves, then
 * release, or cancel_drag instead of release. press saves copies of the items in before_, and each
 * move rebuilds them from those copies plus the whole offset from the grab point, so Escape can
 * put them back.
 */
#include "runtime/design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "runtime/tag_draw.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Edges are 64-bit, so x + width cannot overflow a 32-bit coordinate.
struct Edges {
    int64_t left, top, right, bottom;
};

Edges edges_of(const PixelBox& b) {
    return {b.x, b.y, int64_t{b.x} + b.width, int64_t{b.y} + b.height};
}

PixelBox box_of(const Edges& e) {
    return {clamp_coord(e.left), clamp_coord(e.top), clamp_coord(e.right - e.left),
            clamp_coord(e.bottom - e.top)};
}

PixelBox tag_box(const TagRecord& t) {
    return {clamp_coord(t.x), clamp_coord(t.y), clamp_coord(t.width), clamp_coord(t.height)};
}

// Pictures store two ends in either order; the box takes the smaller corner and the absolute
// spans, so x1 50 and x2 10 give x 10 and width 40.
PixelBox picture_box(const PictureRecord& p) {
    const int32_t x1 = clamp_coord(p.x1), x2 = clamp_coord(p.x2);
    const int32_t y1 = clamp_coord(p.y1), y2 = clamp_coord(p.y2);
    return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

// Right and bottom are exclusive: a box at x 10 with width 5 holds 10 to 14, not 15.
bool inside(const PixelBox& b, int64_t x, int64_t y) {
    return x >= b.x && x < int64_t{b.x} + b.width && y >= b.y && y < int64_t{b.y} + b.height;
}

// Within the slack of the segment from (x1, y1) to (x2, y2).
bool near_segment(double px, double py, double x1, double y1, double x2, double y2) {
    // Projects the point onto the segment and clamps the fraction t to 0..1, so past an end the
    // distance is to that end; a zero-length segment acts as a point. For (0,0)–(10,0) and the
    // point (5,3), t is 0.5 and the squared distance 9 is compared with kHitSlack squared.
    const double dx = x2 - x1, dy = y2 - y1;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x1 + t * dx - px, ey = y1 + t * dy - py;
    return ex * ex + ey * ey <= double(kHitSlack) * kHitSlack;
}

bool picture_hit(const PictureRecord& p, int32_t x, int32_t y) {
    const double x1 = clamp_coord(p.x1), y1 = clamp_coord(p.y1);
    const double x2 = clamp_coord(p.x2), y2 = clamp_coord(p.y2);
    // Text is hit anywhere in its box, a line only near its segment; any other kind is never hit.
    switch (p.pic_kind) {
        case kPicText:
            return inside(picture_box(p), x, y);
        case kPicLine:
            return near_segment(x, y, x1, y1, x2, y2);
        case kPicBox:
            // A box is an outline: a press inside it starts a band over what it frames.
            return near_segment(x, y, x1, y1, x2, y1) || near_segment(x, y, x2, y1, x2, y2) ||
                   near_segment(x, y, x2, y2, x1, y2) || near_segment(x, y, x1, y2, x1, y1);
        default:
            return false;
    }
}

// A type with no info counts as resizable.
bool size_is_fixed(const TagRecord& t) {
    const TagTypeInfo* info = tag_type_info(t.tag_type);
    return info != nullptr && fixed_size(*info, t.char_count).has_value();
}

// v kept within lo..hi; lo wins when the range is empty.
int64_t keep_within(int64_t v, int64_t lo, int64_t hi) {
    // With lo 10 and hi 5 this gives 10, where keep_below gives 5.
    return std::max(lo, std::min(v, hi));
}
// The same, hi winning: for a right or bottom edge, whose page bound is hi.
int64_t keep_below(int64_t v, int64_t lo, int64_t hi) {
    return std::min(hi, std::max(v, lo));
}

bool moves_left(Handle h) {
    return h == Handle::kTopLeft || h == Handle::kLeft || h == Handle::kBottomLeft;
}
bool moves_right(Handle h) {
    return h == Handle::kTopRight || h == Handle::kRight || h == Handle::kBottomRight;
}
bool moves_top(Handle h) {
    return h == Handle::kTopLeft || h == Handle::kTop || h == Handle::kTopRight;
}
bool moves_bottom(Handle h) {
    return h == Handle::kBottomLeft || h == Handle::kBottom || h == Handle::kBottomRight;
}

std::string count_label(const char* what, std::size_t n) {
    return std::string(what) + " (" + std::to_string(n) + " 個)";
}

std::string box_text(const PixelBox& b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%d,%d) %d×%d", b.x, b.y, b.width, b.height);
    return buf;
}

}  // namespace

// Only corner fields change: x2 and y2 move with x and y, and a tag's width and height stay as
// they are.
void translate(TagRecord& t, int64_t dx, int64_t dy) {
    t.x = clamp_coord(t.x + dx);
    t.x2 = clamp_coord(t.x2 + dx);
    t.y = clamp_coord(t.y + dy);
    t.y2 = clamp_coord(t.y2 + dy);
}

void translate(PictureRecord& p, int64_t dx, int64_t dy) {
    p.x1 = clamp_coord(p.x1 + dx);
    p.x2 = clamp_coord(p.x2 + dx);
    p.y1 = clamp_coord(p.y1 + dy);
    p.y2 = clamp_coord(p.y2 + dy);
}

// x2 and y2 follow the far edges of the new box, so they stay consistent with width and height.
void set_box(TagRecord& t, const PixelBox& b) {
    t.x = b.x;
    t.y = b.y;
    t.width = b.width;
    t.height = b.height;
    t.x2 = clamp_coord(int64_t{b.x} + b.width);
    t.y2 = clamp_coord(int64_t{b.y} + b.height);
}

// The ends keep their order: a line drawn right to left stays so.
void set_box(PictureRecord& p, const PixelBox& b) {
    // A line from (100,0) to (0,50) set to the box (10,10,30,20) becomes (40,10) to (10,30): x
    // keeps its backward order, y its forward one.
    const int32_t right = clamp_coord(int64_t{b.x} + b.width);
    const int32_t bottom = clamp_coord(int64_t{b.y} + b.height);
    const bool x_forward = p.x1 <= p.x2, y_forward = p.y1 <= p.y2;
    p.x1 = x_forward ? b.x : right;
    p.x2 = x_forward ? right : b.x;
    p.y1 = y_forward ? b.y : bottom;
    p.y2 = y_forward ? bottom : b.y;
}

PixelBox item_box(const ScreenDocument& doc, int page, ItemRef item) {
    return item.kind == ItemKind::kTag ? tag_box(doc.tag(page, item.slot))
                                       : picture_box(doc.picture(page, item.slot));
}

bool item_defined(const ScreenDocument& doc, int page, ItemRef item) {
    // The slot is range-checked before doc is touched; a free type means an empty slot.
    if (item.slot < 0 || item.slot >= kSlotsPerPage) return false;
    return item.kind == ItemKind::kTag ? doc.tag(page, item.slot).tag_type != kTagFree
                                       : doc.picture(page, item.slot).pic_kind != kPicFree;
}

std::optional<ItemRef> hit_item(const ScreenDocument& doc, int page, int32_t x, int32_t y) {
    // Tags are tried before pictures, each from the highest slot down, so a tag wins over a
    // picture at the same point and a higher slot wins over a lower one.
    for (int i = kSlotsPerPage - 1; i >= 0; --i) {
        const TagRecord& t = doc.tag(page, i);
        if (t.tag_type != kTagFree && inside(tag_box(t), x, y)) return ItemRef{ItemKind::kTag, i};
    }
    for (int i = kSlotsPerPage - 1; i >= 0; --i) {
        if (picture_hit(doc.picture(page, i), x, y)) return ItemRef{ItemKind::kPicture, i};
    }
    return std::nullopt;
}

std::vector<ItemRef> page_items(const ScreenDocument& doc, int page) {
    std::vector<ItemRef> items;
    for (int i = 0; i < kSlotsPerPage; ++i) {
        // The list alternates by slot (tag 0, picture 0, tag 1, and so on) and keeps only defined
        // items.
        for (const ItemKind kind : {ItemKind::kTag, ItemKind::kPicture}) {
            if (item_defined(doc, page, {kind, i})) items.push_back({kind, i});
        }
    }
    return items;
}

std::vector<ItemRef> items_inside(const ScreenDocument& doc, int page, const PixelBox& band) {
    const Edges outer = edges_of(band);
    std::vector<ItemRef> items;
    for (const ItemRef item : page_items(doc, page)) {
        const Edges e = edges_of(item_box(doc, page, item));
        // An item is taken only when its whole box lies within the band, edges included.
        if (e.left >= outer.left && e.top >= outer.top && e.right <= outer.right &&
            e.bottom <= outer.bottom)
            items.push_back(item);
    }
    return items;
}

std::vector<HandlePoint> item_handles(const ScreenDocument& doc, int page, ItemRef item) {
    // Undefined items and fixed-size tags get no handles, so they cannot be resized.
    if (!item_defined(doc, page, item)) return {};
    if (item.kind == ItemKind::kTag && size_is_fixed(doc.tag(page, item.slot))) return {};
    if (item.kind == ItemKind::kPicture) {
        const PictureRecord& p = doc.picture(page, item.slot);
        // A line gets one handle at each stored end instead of eight around a box.
        if (p.pic_kind == kPicLine)
            return {{Handle::kLineStart, clamp_coord(p.x1), clamp_coord(p.y1)},
                    {Handle::kLineEnd, clamp_coord(p.x2), clamp_coord(p.y2)}};
    }
    const PixelBox b = item_box(doc, page, item);
    const int32_t l = b.x, t = b.y, r = clamp_coord(int64_t{b.x} + b.width),
                  bo = clamp_coord(int64_t{b.y} + b.height);
    // Box handles run clockwise from the top left; for the box (10,20,30,40) they sit at x 10, 25
    // and 40 and y 20, 40 and 60.
    const int32_t cx = l + (r - l) / 2, cy = t + (bo - t) / 2;
    return {{Handle::kTopLeft, l, t},     {Handle::kTop, cx, t},         {Handle::kTopRight, r, t},
            {Handle::kRight, r, cy},      {Handle::kBottomRight, r, bo}, {Handle::kBottom, cx, bo},
            {Handle::kBottomLeft, l, bo}, {Handle::kLeft, l, cy}};
}

// Division truncates towards zero: with a grid of 8, a delta of 13 gives 8 and −13 gives −8.
int32_t snap_offset(int64_t delta, bool snap) {
    // Towards zero, as the mouse jobs move a tag.
    const int64_t d = snap ? delta / kDesignGrid * kDesignGrid : delta;
    return clamp_coord(d);
}

const char* align_text(AlignOp op) {
    switch (op) {
        case AlignOp::kLeft:
            return "左揃え";
        case AlignOp::kRight:
            return "右揃え";
        case AlignOp::kTop:
            return "上揃え";
        case AlignOp::kBottom:
            return "下揃え";
        case AlignOp::kCentresH:
            return "左右中央揃え";
        case AlignOp::kCentresV:
            return "上下中央揃え";
        case AlignOp::kSameWidth:
            return "幅を揃える";
        case AlignOp::kSameHeight:
            return "高さを揃える";
        case AlignOp::kDistributeH:
            return "左右に等間隔";
        case AlignOp::kDistributeV:
            return "上下に等間隔";
    }
    return "";
}

void DesignModel::set_page_area(int32_t width, int32_t height) {
    // Each side is at least 1, so the page bounds used in clamping are never empty or negative.
    page_width_ = std::max(width, 1);
    page_height_ = std::max(height, 1);
}

bool DesignModel::selected(ItemRef item) const {
    return std::find(selection_.begin(), selection_.end(), item) != selection_.end();
}

void DesignModel::set_selection(std::vector<ItemRef> items) {
    selection_ = std::move(items);
}

void DesignModel::clear_selection() {
    selection_.clear();
}

void DesignModel::select_all(const ScreenDocument& doc) {
    // Ctrl+A with the button held: the drag goes on with the items it took.
    if (drag_ != Drag::kNone) return;
    selection_ = page_items(doc, doc.page());
}

void DesignModel::keep_defined(const ScreenDocument& doc) {
    // Drops selected items whose slots have been freed, so the later steps touch only live items.
    std::erase_if(selection_, [&](ItemRef i) { return !item_defined(doc, doc.page(), i); });
}

void DesignModel::save_selection(const ScreenDocument& doc) {
    before_.clear();
    const int page = doc.page();
    // Both records of each slot are saved; restore writes back only the one matching the item's
    // kind.
    for (const ItemRef item : selection_)
        before_.push_back({item, doc.tag(page, item.slot), doc.picture(page, item.slot)});
}

void DesignModel::restore(ScreenDocument& doc) const {
    const int page = doc.page();
    for (const Saved& s : before_) {
        if (s.item.kind == ItemKind::kTag)
            doc.tag(page, s.item.slot) = s.tag;
        else
            doc.picture(page, s.item.slot) = s.picture;
    }
}

void DesignModel::clamp_offset(int64_t& dx, int64_t& dy) const {
    // With nothing saved, the offset is left as given.
    if (before_.empty()) return;
    // The union of all saved boxes bounds the group, so the whole group stops when its outermost
    // item reaches the page edge.
    Edges all{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const Saved& s : before_) {
        const Edges e =
            edges_of(s.item.kind == ItemKind::kTag ? tag_box(s.tag) : picture_box(s.picture));
        all = {std::min(all.left, e.left), std::min(all.top, e.top), std::max(all.right, e.right),
               std::max(all.bottom, e.bottom)};
    }
    // An item already off the page may come back but goes no further out.
    dx = std::clamp(dx, std::min<int64_t>(0, -all.left),
                    std::max<int64_t>(0, page_width_ - all.right));
    // Likewise for x: on a page 100 wide, a group spanning 10..90 may move −10..10, while one
    // whose left is at −5 gets a lower bound of 0 and can only come back.
    dy = std::clamp(dy, std::min<int64_t>(0, -all.top),
                    std::max<int64_t>(0, page_height_ - all.bottom));
}

bool DesignModel::apply_move(ScreenDocument& doc, int64_t dx, int64_t dy) {
    // The items are rebuilt from the saved copies each time, so dx and dy are the whole offset
    // from the press, not a step. The result says whether the clamped offset is non-zero.
    clamp_offset(dx, dy);
    const int page = doc.page();
    for (const Saved& s : before_) {
        if (s.item.kind == ItemKind::kTag) {
            TagRecord t = s.tag;
            translate(t, dx, dy);
            doc.tag(page, s.item.slot) = t;
        } else {
            PictureRecord p = s.picture;
            translate(p, dx, dy);
            doc.picture(page, s.item.slot) = p;
        }
    }
    return dx != 0 || dy != 0;
}

bool DesignModel::apply_resize(ScreenDocument& doc, int64_t dx, int64_t dy, bool snap) {
    // Resizing works only on the single item saved at press.
    if (before_.size() != 1) return false;
    const Saved& s = before_.front();
    const int page = doc.page();
    if (handle_ == Handle::kLineStart || handle_ == Handle::kLineEnd) {
        PictureRecord p = s.picture;
        int32_t& x = handle_ == Handle::kLineStart ? p.x1 : p.x2;
        int32_t& y = handle_ == Handle::kLineStart ? p.y1 : p.y2;
        // An end stays on the page, or no further out than it already was: on a page 100 wide, an
        // end at 120 may go anywhere from 0 to 120.
        x = clamp_coord(keep_within(x + dx, std::min<int64_t>(0, x), std::max(page_width_, x)));
        y = clamp_coord(keep_within(y + dy, std::min<int64_t>(0, y), std::max(page_height_, y)));
        doc.picture(page, s.item.slot) = p;
        return p.x1 != s.picture.x1 || p.y1 != s.picture.y1 || p.x2 != s.picture.x2 ||
               p.y2 != s.picture.y2;
    }
    const bool tag = s.item.kind == ItemKind::kTag;
    const PixelBox old = tag ? tag_box(s.tag) : picture_box(s.picture);
    const Edges o = edges_of(old);
    // A tag's sides stay within what its editor offers; a snapped one keeps whole grid steps.
    const int64_t min_side = tag && snap ? kDesignGrid : kTagSideMin;
    const int64_t max_side = tag ? kTagSideMax : kCoordLimit;
    Edges e = o;
    // Each moving edge is held between min_side and max_side from the opposite edge, and within
    // the page unless it already lay outside. When the bounds cross, the outward one wins on every
    // side. With left 10, right 50 and dx 45, the left edge stops at 50 − min_side.
    if (moves_left(handle_))
        e.left =
            keep_within(o.left + dx, std::max(o.right - max_side, std::min<int64_t>(0, o.left)),
                        o.right - min_side);
    if (moves_right(handle_))
        e.right = keep_below(o.right + dx, o.left + min_side,
                             std::min(o.left + max_side, std::max<int64_t>(page_width_, o.right)));
    if (moves_top(handle_))
        e.top = keep_within(o.top + dy, std::max(o.bottom - max_side, std::min<int64_t>(0, o.top)),
                            o.bottom - min_side);
    if (moves_bottom(handle_))
        e.bottom =
            keep_below(o.bottom + dy, o.top + min_side,
                       std::min(o.top + max_side, std::max<int64_t>(page_height_, o.bottom)));
    const PixelBox b = box_of(e);
    // An unchanged box puts the saved record back, undoing whatever an earlier move of this drag
    // wrote.
    if (b == old) {
        restore(doc);
        return false;
    }
    if (tag) {
        TagRecord t = s.tag;
        set_box(t, b);
        doc.tag(page, s.item.slot) = t;
    } else {
        PictureRecord p = s.picture;
        set_box(p, b);
        doc.picture(page, s.item.slot) = p;
    }
    return true;
}

void DesignModel::press(const ScreenDocument& doc, int32_t x, int32_t y, PointerMods mods) {
    // A press while a drag is under way (its release never came) leaves that
    // drag alone: what Escape puts back must stay the state before it.
    if (drag_ != Drag::kNone) return;
    drag_ = Drag::kNone;
    // A new press starts with no change recorded and nothing saved.
    changed_ = false;
    before_.clear();
    grab_x_ = x;
    grab_y_ = y;
    const int page = doc.page();
    const bool adds = mods.shift || mods.ctrl;
    // A handle is hit within a square reach around its point, not a circle.
    constexpr int32_t reach = kHandleSize / 2 + 1;
    if (!adds) {
        // Without modifiers, handles of selected items are tried first, the last selected first,
        // so a handle over another item still starts a resize.
        for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
            for (const HandlePoint& h : item_handles(doc, page, *it)) {
                if (std::abs(int64_t{x} - h.x) <= reach && std::abs(int64_t{y} - h.y) <= reach) {
                    drag_ = Drag::kResize;
                    handle_ = h.handle;
                    resized_ = *it;
                    before_.push_back({*it, doc.tag(page, it->slot), doc.picture(page, it->slot)});
                    return;
                }
            }
        }
    }
    if (const std::optional<ItemRef> hit = hit_item(doc, page, x, y)) {
        // Shift or Ctrl toggles the item in the selection and starts no drag.
        if (adds) {
            if (selected(*hit))
                std::erase(selection_, *hit);
            else
                selection_.push_back(*hit);
            return;
        }
        // Pressing an item that is already selected keeps the whole selection, so the group moves
        // together.
        if (!selected(*hit)) selection_ = {*hit};
        drag_ = Drag::kMove;
        save_selection(doc);
        return;
    }
    // On empty space a band starts; without modifiers the old selection is dropped first.
    if (!adds) selection_.clear();
    drag_ = Drag::kBand;
    band_adds_ = adds;
    band_ = {x, y, 0, 0};
}

bool DesignModel::move(ScreenDocument& doc, int32_t x, int32_t y, PointerMods mods) {
    // Shift turns snapping off.
    const bool snap = !mods.shift;
    const int64_t dx = int64_t{x} - grab_x_, dy = int64_t{y} - grab_y_;
    // Returns true whenever a drag is under way, false otherwise.
    switch (drag_) {
        case Drag::kMove:
            changed_ = apply_move(doc, snap_offset(dx, snap), snap_offset(dy, snap));
            return true;
        case Drag::kResize:
            changed_ = apply_resize(doc, snap_offset(dx, snap), snap_offset(dy, snap), snap);
            return true;
        case Drag::kBand:
            // The band keeps its corner at the smaller coordinates and a positive size, whichever
            // way the pointer goes.
            band_ = {std::min(x, grab_x_), std::min(y, grab_y_), clamp_coord(std::abs(dx)),
                     clamp_coord(std::abs(dy))};
            return true;
        case Drag::kNone:
            break;
    }
    return false;
}

std::optional<std::string> DesignModel::release(ScreenDocument& doc, int32_t x, int32_t y,
                                                PointerMods mods) {
    // Applying the release point first makes it count even without a last move event.
    move(doc, x, y, mods);
    const Drag was = drag_;
    drag_ = Drag::kNone;
    switch (was) {
        case Drag::kMove:
            if (changed_) return count_label("移動", selection_.size());
            break;
        case Drag::kResize:
            if (changed_) return std::string("サイズ変更");
            break;
        case Drag::kBand:
            for (const ItemRef item : items_inside(doc, doc.page(), band_)) {
                // Without modifiers the selection was cleared at press, so every item inside is
                // added; with modifiers, items already selected are not added twice.
                if (!band_adds_ || !selected(item)) selection_.push_back(item);
            }
            break;
        case Drag::kNone:
            break;
    }
    return std::nullopt;
}

bool DesignModel::cancel_drag(ScreenDocument& doc) {
    if (drag_ == Drag::kNone) return false;
    // A band changes no item, so only moves and resizes put the saved copies back. A selection
    // cleared by the band's press stays cleared.
    if (drag_ != Drag::kBand) restore(doc);
    drag_ = Drag::kNone;
    changed_ = false;
    return true;
}

std::optional<std::string> DesignModel::nudge(ScreenDocument& doc, int32_t dx, int32_t dy) {
    // Keyboard offsets are not snapped, but they are clamped to the page as a drag is; no label
    // comes back when nothing moved.
    keep_defined(doc);
    if (selection_.empty()) return std::nullopt;
    save_selection(doc);
    if (!apply_move(doc, dx, dy)) return std::nullopt;
    return count_label("移動", selection_.size());
}

std::optional<std::string> DesignModel::delete_selection(ScreenDocument& doc) {
    keep_defined(doc);
    if (selection_.empty()) return std::nullopt;
    const int page = doc.page();
    // The comments stay: other tags may show the same one.
    for (const ItemRef item : selection_) {
        // A freed slot is a default-constructed record.
        if (item.kind == ItemKind::kTag)
            doc.tag(page, item.slot) = TagRecord{};
        else
            doc.picture(page, item.slot) = PictureRecord{};
    }
    const std::size_t n = selection_.size();
    selection_.clear();
    return count_label("削除", n);
}

bool DesignModel::can_align(AlignOp op) const {
    const bool distribute = op == AlignOp::kDistributeH || op == AlignOp::kDistributeV;
    // Distributing needs three items because the outer two stay put; the other operations need
    // two.
    return selection_.size() >= (distribute ? 3u : 2u);
}

std::optional<std::string> DesignModel::align(ScreenDocument& doc, AlignOp op) {
    keep_defined(doc);
    if (!can_align(op)) return std::nullopt;
    const int page = doc.page();
    // Boxes follow selection order, so index i in boxes, target and selection_ names the same
    // item.
    std::vector<PixelBox> boxes;
    for (const ItemRef item : selection_)
        boxes.push_back(item_box(doc, page, item));
    Edges all{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const PixelBox& b : boxes) {
        const Edges e = edges_of(b);
        all = {std::min(all.left, e.left), std::min(all.top, e.top), std::max(all.right, e.right),
               std::max(all.bottom, e.bottom)};
    }
    std::vector<PixelBox> target = boxes;
    const std::size_t n = boxes.size();
    switch (op) {
        case AlignOp::kLeft:
            for (PixelBox& b : target)
                b.x = clamp_coord(all.left);
            break;
        case AlignOp::kRight:
            for (PixelBox& b : target)
                b.x = clamp_coord(all.right - b.width);
            break;
        case AlignOp::kTop:
            for (PixelBox& b : target)
                b.y = clamp_coord(all.top);
            break;
        case AlignOp::kBottom:
            for (PixelBox& b : target)
                b.y = clamp_coord(all.bottom - b.height);
            break;
        // Centres use integer halves: a union from 0 to 100 and a width of 30 give x 35.
        case AlignOp::kCentresH:
            for (PixelBox& b : target)
                b.x = clamp_coord((all.left + all.right) / 2 - b.width / 2);
            break;
        case AlignOp::kCentresV:
            for (PixelBox& b : target)
                b.y = clamp_coord((all.top + all.bottom) / 2 - b.height / 2);
            break;
        case AlignOp::kSameWidth:
        case AlignOp::kSameHeight: {
            // To the size of the item selected first.
            const bool width = op == AlignOp::kSameWidth;
            for (std::size_t i = 1; i < n; ++i) {
                const ItemRef item = selection_[i];
                // Fixed-size tags keep their size.
                if (item.kind == ItemKind::kTag && size_is_fixed(doc.tag(page, item.slot)))
                    continue;
                // Room is the space left to the page edge, or the current size if that is larger,
                // so an item never grows past the edge. On a page 200 wide, an item at x 180 and
                // 10 wide, with a first item 50 wide, becomes 20 wide.
                const int64_t room =
                    width ? std::max<int64_t>(page_width_ - target[i].x, target[i].width)
                          : std::max<int64_t>(page_height_ - target[i].y, target[i].height);
                int64_t side = width ? boxes[0].width : boxes[0].height;
                if (item.kind == ItemKind::kTag) side = std::clamp<int64_t>(side, 1, kTagSideMax);
                side = std::min(side, room);
                (width ? target[i].width : target[i].height) = clamp_coord(side);
            }
            break;
        }
        case AlignOp::kDistributeH:
        case AlignOp::kDistributeV: {
            // The outermost two stay; the gaps between neighbours become equal.
            const bool h = op == AlignOp::kDistributeH;
            const auto pos = [h](const PixelBox& b) -> int64_t { return h ? b.x : b.y; };
            const auto size = [h](const PixelBox& b) -> int64_t { return h ? b.width : b.height; };
            std::vector<std::size_t> order(n);
            std::iota(order.begin(), order.end(), 0);
            // The stable sort keeps selection order among items at the same position.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return pos(boxes[a]) < pos(boxes[b]);
            });
            const int64_t start = pos(boxes[order.front()]);
            // The end is the far edge of the item that starts last, which need not be the farthest
            // edge.
            const int64_t end = pos(boxes[order.back()]) + size(boxes[order.back()]);
            int64_t sizes = 0;
            for (const PixelBox& b : boxes)
                sizes += size(b);
            // free may be negative when items overlap. Item k goes after the sizes of those before
            // it plus k·free/(n−1). Boxes at x 0, 30 and 90, each 10 wide, give free 70 and go to
            // 0, 45 and 90.
            const int64_t free = end - start - sizes;
            int64_t before = 0;
            for (std::size_t k = 0; k < n; ++k) {
                PixelBox& b = target[order[k]];
                const int64_t at =
                    start + before + free * static_cast<int64_t>(k) / static_cast<int64_t>(n - 1);
                (h ? b.x : b.y) = clamp_coord(at);
                before += size(boxes[order[k]]);
            }
            break;
        }
    }
    // An item on the page stays on it, even where an item off the page pulled
    // the common edge or centre beyond the page.
    for (std::size_t i = 0; i < n; ++i) {
        const PixelBox& b = boxes[i];
        // Items that started partly or wholly off the page keep what the operation gave them.
        if (b.x < 0 || b.y < 0 || int64_t{b.x} + b.width > page_width_ ||
            int64_t{b.y} + b.height > page_height_)
            continue;
        PixelBox& t = target[i];
        t.x = clamp_coord(std::clamp<int64_t>(t.x, 0, std::max<int64_t>(0, page_width_ - t.width)));
        t.y =
            clamp_coord(std::clamp<int64_t>(t.y, 0, std::max<int64_t>(0, page_height_ - t.height)));
    }
    bool changed = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (target[i] == boxes[i]) continue;
        changed = true;
        const ItemRef item = selection_[i];
        // An item of unchanged size is translated, which moves a tag's corner fields together and
        // keeps a picture's end order. A resized one takes its new box through set_box.
        const bool same_size =
            target[i].width == boxes[i].width && target[i].height == boxes[i].height;
        const int64_t dx = int64_t{target[i].x} - boxes[i].x,
                      dy = int64_t{target[i].y} - boxes[i].y;
        if (item.kind == ItemKind::kTag) {
            TagRecord& t = doc.tag(page, item.slot);
            if (same_size)
                translate(t, dx, dy);
            else
                set_box(t, target[i]);
        } else {
            PictureRecord& p = doc.picture(page, item.slot);
            if (same_size)
                translate(p, dx, dy);
            else
                set_box(p, target[i]);
        }
    }
    // No label is returned when every item was already in place.
    if (!changed) return std::nullopt;
    return count_label(align_text(op), n);
}

void DesignModel::draw(Canvas& canvas, const ScreenDocument& doc) const {
    const int page = doc.page();
    std::vector<Rect> outlines, handles;
    for (const ItemRef item : selection_) {
        // Selected slots freed in the meantime draw nothing.
        if (!item_defined(doc, page, item)) continue;
        const PixelBox b = item_box(doc, page, item);
        outlines.push_back(Rect{b.x, b.y, clamp_coord(int64_t{b.x} + b.width),
                                clamp_coord(int64_t{b.y} + b.height)});
        for (const HandlePoint& h : item_handles(doc, page, item)) {
            // Each handle is a kHandleSize square centred on its point.
            constexpr int32_t half = kHandleSize / 2;
            handles.push_back(
                Rect{h.x - half, h.y - half, h.x - half + kHandleSize, h.y - half + kHandleSize});
        }
    }
    if (drag_ == Drag::kBand)
        outlines.push_back(Rect{band_.x, band_.y, clamp_coord(int64_t{band_.x} + band_.width),
                                clamp_coord(int64_t{band_.y} + band_.height)});
    // Handles exist only alongside outlines, so with no outline nothing is drawn.
    if (!outlines.empty()) canvas.draw_marks(outlines, handles);
}

std::string DesignModel::status_text(const ScreenDocument& doc) const {
    if (selection_.empty()) return {};
    if (selection_.size() > 1) return std::to_string(selection_.size()) + " 個選択";
    const int page = doc.page();
    const ItemRef item = selection_.front();
    const std::string box = box_text(item_box(doc, page, item));
    if (item.kind == ItemKind::kTag) {
        const TagRecord& t = doc.tag(page, item.slot);
        // The input device is named, else the output device, else none.
        std::string device = device_text(t.in_dev_letter, t.in_dev_no);
        if (device.empty()) device = device_text(t.out_dev_letter, t.out_dev_no);
        std::string text =
            std::string(tag_type_name(t.tag_type)) + " TAG " + std::to_string(item.slot);
        if (!device.empty()) text += " " + device;
        return text + " " + box;
    }
    const PictureRecord& p = doc.picture(page, item.slot);
    std::string_view kind = kFreeTypeName;
    // Kinds not in the table show kFreeTypeName; if entries share a code, the last one wins.
    for (const PictureKindInfo& k : picture_kinds()) {
        if (k.code == p.pic_kind) kind = k.name;
    }
    return std::string(kind) + " 絵画 " + std::to_string(item.slot) + " " + box;
}

}  // namespace kestrel
