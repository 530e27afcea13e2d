// Copy, cut and paste of tags and pictures on the page: what the clipboard
// carries (the items' records and the texts of the tags' labels) in the
// program's own format and as tab-separated text for a spreadsheet, and the
// paste into the first free slots of a page, with a fresh comment for every
// label and the devices moved by an offset when asked. Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/design.h"
#include "runtime/tag_devices.h"
#include "screen/screen_model.h"

namespace kestrel {

// The clipboard format the program puts its items under.
inline constexpr const char* kItemClipMime = "application/x-kestrel-items";

struct ClipItem {
    ItemKind kind = ItemKind::kTag;
    int page = 0;  // where it was copied from
    int slot = 0;
    TagRecord tag{};
    PictureRecord picture{};
    CommentText comment{};  // a tag's label (CP932), whatever its number was
};

struct ItemClip {
    std::vector<ClipItem> items;  // in drawing order
    bool empty() const { return items.empty(); }
};

// The selected items of a page with their labels.
ItemClip copy_items(const ScreenDocument& doc, int page, std::span<const ItemRef> items);

// The program's own format: bytes another Kestrel reads back with decode_clip.
std::string encode_clip(const ItemClip& clip);
// Empty for bytes that are not a whole clip of defined items.
std::optional<ItemClip> decode_clip(std::string_view bytes);
// One header row and one row per item, tab-separated, UTF-8: page, slot, kind,
// x, y, width, height, devices, comment.
std::string clip_text(const ItemClip& clip);

// One device of the clip before and after an offset, for the preview.
struct DeviceMove {
    std::size_t item = 0;  // index into the clip
    DeviceUse use;
    std::optional<DeviceField> moved;  // empty: it would leave its range
};
std::vector<DeviceMove> preview_offset(const ItemClip& clip, DeviceOffset offset);
// The devices that would leave their range, "TAG 3 入力 D16383 → D16393", one a line.
std::string refused_text(const ItemClip& clip, const std::vector<DeviceMove>& moves);

struct PasteResult {
    std::vector<ItemRef> placed;  // the new items, now on the page
    std::string error;            // why nothing was pasted; empty on success
};
// Places the clip's items in the first free slots of the page (tags among tags,
// pictures among pictures, in their drawing order), each labelled tag with its
// own new comment of the same text (tags that shared a label share the new
// one), the devices moved by the offset. Where the items would lie exactly on
// items of the page (pasted where they were copied from), they move one grid
// step down and right, as often as needed and as far as the page allows.
// Nothing changes when there are too few free slots or comments, or a device
// would leave its range.
PasteResult paste_items(ScreenDocument& doc, int page, const ItemClip& clip,
                        DeviceOffset offset = {}, int32_t page_width = 880,
                        int32_t page_height = 560);

// A whole page's records as a clip (the page clipboard), for the offset dialog,
// and the page clipboard with its devices moved; empty when one would leave its range.
ItemClip page_clip(const PageBuffer& page);
std::optional<PageBuffer> offset_page(const PageBuffer& page, DeviceOffset offset);

}  // namespace kestrel
