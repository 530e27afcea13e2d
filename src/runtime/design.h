// Designing on the page in drawing mode: the selection, hit-testing, the
// handles, moving and resizing on the 8-pixel grid, delete, align and
// distribute. The model changes the document's records directly; the shell
// records each finished change as one step of the undo history. The page
// widget only forwards the mouse and keys and draws what draw() draws.
// Pure logic, user-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/canvas.h"
#include "runtime/mouse_edit.h"
#include "screen/screen_model.h"

namespace kestrel {

// The grid that moves and sizes snap to: the mouse jobs' grid.
inline constexpr int32_t kDesignGrid = 8;
// A tag's side: at most what the editors offer; at least one grid step when snapped.
inline constexpr int32_t kTagSideMax = 128;
inline constexpr int32_t kTagSideMin = 1;
// A handle is a square this wide centred on its point; a line or box outline
// is hit within this distance.
inline constexpr int32_t kHandleSize = 7;
inline constexpr int32_t kHitSlack = 3;

enum class ItemKind : uint8_t { kTag, kPicture };

// A tag or a picture of the current page by its slot.
struct ItemRef {
    ItemKind kind = ItemKind::kTag;
    int slot = 0;
    bool operator==(const ItemRef&) const = default;
};

// The rectangle an item covers; a line's is the box of its two ends.
PixelBox item_box(const ScreenDocument& doc, int page, ItemRef item);
bool item_defined(const ScreenDocument& doc, int page, ItemRef item);
// Puts a record on the rectangle (a tag's x2 and y2 follow; a line's ends keep
// their order).
void set_box(TagRecord& t, const PixelBox& b);
void set_box(PictureRecord& p, const PixelBox& b);
// Moves a record by the offset (coordinates kept within what a field holds).
void translate(TagRecord& t, int64_t dx, int64_t dy);
void translate(PictureRecord& p, int64_t dx, int64_t dy);
// The item under a point: a tag before any picture; among tags (or among
// pictures) the one drawn last. A line or box is hit near its outline, a text
// anywhere in its rectangle, a tag anywhere in its own.
std::optional<ItemRef> hit_item(const ScreenDocument& doc, int page, int32_t x, int32_t y);
// The items lying wholly inside the band, in drawing order.
std::vector<ItemRef> items_inside(const ScreenDocument& doc, int page, const PixelBox& band);
// Every defined item of the page, in drawing order.
std::vector<ItemRef> page_items(const ScreenDocument& doc, int page);

// The handles of one selected item.
enum class Handle : uint8_t {
    kNone,
    kTopLeft,
    kTop,
    kTopRight,
    kRight,
    kBottomRight,
    kBottom,
    kBottomLeft,
    kLeft,
    kLineStart,  // a line has one handle at each end instead of eight
    kLineEnd,
};
struct HandlePoint {
    Handle handle;
    int32_t x;
    int32_t y;
};
// The handles an item can be resized by: eight for a box, a text or a tag
// whose size its editor lets the user choose; two for a line; none for a tag
// whose type fixes its size (keypads, outputs).
std::vector<HandlePoint> item_handles(const ScreenDocument& doc, int page, ItemRef item);

// A drag offset: towards zero to a multiple of the grid, or as it is unsnapped.
int32_t snap_offset(int64_t delta, bool snap);

enum class AlignOp : uint8_t {
    kLeft,
    kRight,
    kTop,
    kBottom,
    kCentresH,  // horizontal centres on one vertical line
    kCentresV,  // vertical centres on one horizontal line
    kSameWidth,
    kSameHeight,
    kDistributeH,
    kDistributeV,
};
// What the menus and the undo texts call it.
const char* align_text(AlignOp op);

// Modifier keys held with a click or a drag.
struct PointerMods {
    bool shift = false;  // add to or remove from the selection; a drag goes off the grid
    bool ctrl = false;   // add to or remove from the selection
};

class DesignModel {
  public:
    enum class Drag { kNone, kMove, kResize, kBand };

    // The page area that nothing may leave (the page widget's size).
    void set_page_area(int32_t width, int32_t height);
    int32_t page_width() const { return page_width_; }
    int32_t page_height() const { return page_height_; }

    const std::vector<ItemRef>& selection() const { return selection_; }
    bool selected(ItemRef item) const;
    void set_selection(std::vector<ItemRef> items);
    void clear_selection();
    void select_all(const ScreenDocument& doc);
    // Drops selected items that are no longer defined (after an undo, an editor).
    void keep_defined(const ScreenDocument& doc);

    // The mouse on the page. press() starts a move, a resize or a band; move()
    // shows the items where they would land (the records change); release()
    // ends the drag and returns the undo label of what changed, if anything.
    void press(const ScreenDocument& doc, int32_t x, int32_t y, PointerMods mods);
    bool move(ScreenDocument& doc, int32_t x, int32_t y, PointerMods mods);
    std::optional<std::string> release(ScreenDocument& doc, int32_t x, int32_t y, PointerMods mods);
    // Escape during a drag: every record back as it was when the drag began.
    bool cancel_drag(ScreenDocument& doc);
    Drag drag() const { return drag_; }

    // Edits of the selection; each returns the undo label, or nothing when the
    // document did not change.
    std::optional<std::string> nudge(ScreenDocument& doc, int32_t dx, int32_t dy);
    std::optional<std::string> delete_selection(ScreenDocument& doc);
    std::optional<std::string> align(ScreenDocument& doc, AlignOp op);
    // Align needs two items, distribute three.
    bool can_align(AlignOp op) const;

    // Dashed outlines and handles of the selection, and the band while it is drawn.
    void draw(Canvas& canvas, const ScreenDocument& doc) const;
    // The status-bar text: "PBL-緑 TAG 15 M200 (40,80) 64×32", "3 個選択"; empty for none.
    std::string status_text(const ScreenDocument& doc) const;

  private:
    struct Saved {
        ItemRef item;
        TagRecord tag;
        PictureRecord picture;
    };
    void save_selection(const ScreenDocument& doc);
    void restore(ScreenDocument& doc) const;
    // The move of the whole selection kept inside the page.
    void clamp_offset(int64_t& dx, int64_t& dy) const;
    bool apply_move(ScreenDocument& doc, int64_t dx, int64_t dy);
    bool apply_resize(ScreenDocument& doc, int64_t dx, int64_t dy, bool snap);

    int32_t page_width_ = 880;
    int32_t page_height_ = 560;
    std::vector<ItemRef> selection_;
    Drag drag_ = Drag::kNone;
    int32_t grab_x_ = 0, grab_y_ = 0;
    PixelBox band_{};
    bool band_adds_ = false;
    Handle handle_ = Handle::kNone;
    ItemRef resized_{};
    std::vector<Saved> before_;  // the records as the drag found them
    bool changed_ = false;       // the drag has moved something
};

}  // namespace kestrel
