/*
 * Copies, serialises and pastes the tags and pictures of one page. copy_items takes the defined
 * records plus each tag's label comment text. encode_clip and decode_clip turn a clip into a byte
 * string behind a magic line and back, checking every field, and clip_text renders it as a
 * tab-separated table. paste_items checks free tag slots, free comment numbers and the device
 * offset before writing anything. It then fills free slots, gives labelled tags fresh comment
 * numbers and shifts the items on the grid off identical items; page_clip and offset_page apply a
 * device offset to a whole page's tags.
 */
#include "runtime/item_clipboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "screen/cp932.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Starts every encoded clip; decode_clip rejects input without it.
constexpr std::string_view kClipMagic = "KESTREL-ITEMS/1\n";
// A clip holds at most one page: its tags and its pictures.
constexpr uint32_t kMaxClipItems = 2 * kSlotsPerPage;

// A picture's ends may be stored in either order, so its box is normalised from both ends in 64
// bits before clamp_coord; a tag's box comes from its stored position and size.
PixelBox clip_box(const ClipItem& item, int64_t dx, int64_t dy) {
    if (item.kind == ItemKind::kTag) {
        const TagRecord& t = item.tag;
        return {clamp_coord(t.x + dx), clamp_coord(t.y + dy), clamp_coord(t.width),
                clamp_coord(t.height)};
    }
    const PictureRecord& p = item.picture;
    const int64_t x1 = p.x1 + dx, x2 = p.x2 + dx, y1 = p.y1 + dy, y2 = p.y2 + dy;
    return {clamp_coord(std::min(x1, x2)), clamp_coord(std::min(y1, y2)),
            clamp_coord(x1 > x2 ? x1 - x2 : x2 - x1), clamp_coord(y1 > y2 ? y1 - y2 : y2 - y1)};
}

template <typename T>
void put(std::string& out, const T& value) {
    // Appends the raw bytes of value; take reads them back with the same size and in the same
    // order.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool take(std::string_view& in, T& value) {
    // Fails without consuming anything when fewer than sizeof value bytes remain; on success the
    // view moves past them.
    if (in.size() < sizeof value) return false;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return true;
}

std::string item_kind_text(const ClipItem& item) {
    return item.kind == ItemKind::kTag ? std::string(tag_type_name(item.tag.tag_type))
                                       : picture_kind_name(item.picture.pic_kind);
}

std::string devices_text(const TagRecord& t) {
    std::string text;
    for (const DeviceUse& use : tag_devices(t)) {
        if (!text.empty()) text += ' ';
        // Each device reads 入 for an input or 出 for an output before its display name, with
        // devices separated by blanks.
        text += (use.input ? "入" : "出") + device_display(use.field);
    }
    return text;
}

// Comments free for a paste: empty and the label of no defined tag.
std::vector<int> free_comments(const ScreenDocument& doc, std::size_t wanted) {
    // Returns the lowest numbers first and at most wanted of them; fewer when the document runs
    // short, which paste_items checks.
    const std::vector<bool> used = comments_in_use(doc);
    std::vector<int> free;
    for (int k = 0; k < kComments && free.size() < wanted; ++k) {
        if (!used[static_cast<std::size_t>(k)] && doc.comments[static_cast<std::size_t>(k)][0] == 0)
            free.push_back(k);
    }
    return free;
}

// Ascending slot indices, so a paste fills the lowest free slots first.
std::vector<int> free_slots(const ScreenDocument& doc, int page, ItemKind kind) {
    std::vector<int> free;
    for (int i = 0; i < kSlotsPerPage; ++i) {
        if (!item_defined(doc, page, {kind, i})) free.push_back(i);
    }
    return free;
}

// The shift that keeps pasted items off identical items of the page: none, or
// grid steps down and right while every pasted item stays on the page.
int64_t cascade_shift(const ScreenDocument& doc, int page, const ItemClip& clip, int32_t width,
                      int32_t height) {
    // True when any pasted item, moved by shift, would cover exactly the box of a page item of the
    // same kind.
    const auto lands_on_item = [&](int64_t shift) {
        for (const ClipItem& item : clip.items) {
            const PixelBox box = clip_box(item, shift, shift);
            for (const ItemRef there : page_items(doc, page)) {
                if (there.kind == item.kind && item_box(doc, page, there) == box) return true;
            }
        }
        return false;
    };
    const auto on_page = [&](int64_t shift) {
        for (const ClipItem& item : clip.items) {
            const PixelBox b = clip_box(item, shift, shift);
            // Only the right and bottom edges are checked, since the shift only grows.
            if (int64_t{b.x} + b.width > width || int64_t{b.y} + b.height > height) return false;
        }
        return true;
    };
    int64_t shift = 0;
    // Example: copied items at (40,80) pasted back on their own page land on themselves at shift
    // 0, so they move to (48,88), then to (56,96) while those are taken too. The steps stop when
    // the next one would push any item past the page, and after kSlotsPerPage steps at most.
    for (int step = 0; step < kSlotsPerPage && lands_on_item(shift); ++step) {
        if (!on_page(shift + kDesignGrid)) break;
        shift += kDesignGrid;
    }
    return shift;
}

void shift_item(ClipItem& item, int64_t shift) {
    if (item.kind == ItemKind::kTag)
        translate(item.tag, shift, shift);
    else
        translate(item.picture, shift, shift);
}

}  // namespace

ItemClip copy_items(const ScreenDocument& doc, int page, std::span<const ItemRef> items) {
    std::vector<ItemRef> order(items.begin(), items.end());
    // Sorting by slot, then by kind, gives the clip a fixed order whatever order the selection was
    // made in.
    std::ranges::sort(order, [](ItemRef a, ItemRef b) {
        return a.slot != b.slot ? a.slot < b.slot : a.kind < b.kind;
    });
    ItemClip clip;
    for (const ItemRef ref : order) {
        // Undefined refs are dropped, so the clip may hold fewer items than were asked for.
        if (!item_defined(doc, page, ref)) continue;
        ClipItem item;
        item.kind = ref.kind;
        item.page = page;
        item.slot = ref.slot;
        if (ref.kind == ItemKind::kTag) {
            item.tag = doc.tag(page, ref.slot);
            // The label's text travels with the tag, because paste must give it a new comment
            // number on the target.
            if (const std::optional<int> k = label_comment(item.tag))
                item.comment = doc.comments[static_cast<std::size_t>(*k)];
        } else {
            item.picture = doc.picture(page, ref.slot);
        }
        clip.items.push_back(item);
    }
    return clip;
}

std::string encode_clip(const ItemClip& clip) {
    std::string out(kClipMagic);
    // Layout: magic line, item count, then for each item a kind byte, the page and slot as
    // int32_t, and the raw record; a tag also carries its comment array.
    put(out, static_cast<uint32_t>(clip.items.size()));
    for (const ClipItem& item : clip.items) {
        put(out, static_cast<uint8_t>(item.kind));
        put(out, static_cast<int32_t>(item.page));
        put(out, static_cast<int32_t>(item.slot));
        if (item.kind == ItemKind::kTag) {
            put(out, item.tag);
            put(out, item.comment);
        } else {
            put(out, item.picture);
        }
    }
    return out;
}

std::optional<ItemClip> decode_clip(std::string_view in) {
    if (!in.starts_with(kClipMagic)) return std::nullopt;
    in.remove_prefix(kClipMagic.size());
    uint32_t count = 0;
    // A count of zero or above one page's worth is refused, so an empty clip never decodes.
    if (!take(in, count) || count == 0 || count > kMaxClipItems) return std::nullopt;
    ItemClip clip;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        int32_t page = 0, slot = 0;
        if (!take(in, kind) || !take(in, page) || !take(in, slot)) return std::nullopt;
        if (page < 0 || page >= kPages || slot < 0 || slot >= kSlotsPerPage) return std::nullopt;
        ClipItem item;
        item.page = page;
        item.slot = slot;
        if (kind == static_cast<uint8_t>(ItemKind::kTag)) {
            item.kind = ItemKind::kTag;
            if (!take(in, item.tag) || !take(in, item.comment)) return std::nullopt;
            // A tag of an unknown type, or a picture kind outside the text-to-box range, rejects
            // the whole clip.
            if (tag_type_info(item.tag.tag_type) == nullptr) return std::nullopt;
            // The last byte is forced to zero so the comment text always ends within its array;
            // the picture text below is treated the same way.
            item.comment.back() = 0;
        } else if (kind == static_cast<uint8_t>(ItemKind::kPicture)) {
            item.kind = ItemKind::kPicture;
            if (!take(in, item.picture)) return std::nullopt;
            if (item.picture.pic_kind < kPicText || item.picture.pic_kind > kPicBox)
                return std::nullopt;
            item.picture.pic_text[kTextBytes - 1] = 0;
        } else {
            return std::nullopt;
        }
        clip.items.push_back(item);
    }
    // Leftover bytes after the last item reject the clip too.
    if (!in.empty()) return std::nullopt;
    return clip;
}

std::string clip_text(const ItemClip& clip) {
    // One header row, then one CRLF-terminated row per item; a picture's text column is filled
    // only for text pictures.
    std::string text = "page\tslot\tkind\tx\ty\twidth\theight\tdevices\tcomment\r\n";
    for (const ClipItem& item : clip.items) {
        const PixelBox b = clip_box(item, 0, 0);
        std::string comment;
        if (item.kind == ItemKind::kTag)
            comment = text_field_utf8(item.comment);
        else if (item.picture.pic_kind == kPicText)
            comment = text_field_utf8(item.picture.pic_text);
        char cells[96];
        std::snprintf(cells, sizeof cells, "%d\t%d\t", item.page, item.slot);
        text += cells + item_kind_text(item);
        std::snprintf(cells, sizeof cells, "\t%d\t%d\t%d\t%d\t", b.x, b.y, b.width, b.height);
        text += cells;
        if (item.kind == ItemKind::kTag) text += devices_text(item.tag);
        text += '\t' + blanked_line_breaks(comment) + "\r\n";
    }
    return text;
}

// One entry per device of each tag, in item order; moved holds the offset device, or nothing when
// the offset leaves the device's range.
std::vector<DeviceMove> preview_offset(const ItemClip& clip, DeviceOffset offset) {
    std::vector<DeviceMove> moves;
    for (std::size_t i = 0; i < clip.items.size(); ++i) {
        if (clip.items[i].kind != ItemKind::kTag) continue;
        for (const DeviceUse& use : tag_devices(clip.items[i].tag))
            moves.push_back({i, use, offset_device(use, offset)});
    }
    return moves;
}

std::string refused_text(const ItemClip& clip, const std::vector<DeviceMove>& moves) {
    std::string text;
    // Only devices whose offset failed are listed, one line each.
    for (const DeviceMove& m : moves) {
        if (m.moved) continue;
        const ClipItem& item = clip.items[m.item];
        char head[48];
        std::snprintf(head, sizeof head, "TAG %d ", item.slot);
        text += head + item_kind_text(item) + (m.use.input ? " 入力 " : " 出力 ") +
                device_display(m.use.field) + "\n";
    }
    return text;
}

PasteResult paste_items(ScreenDocument& doc, int page, const ItemClip& clip, DeviceOffset offset,
                        int32_t page_width, int32_t page_height) {
    page = clamp_page(page);
    PasteResult result;
    const std::vector<int> tag_slots = free_slots(doc, page, ItemKind::kTag);
    const std::vector<int> picture_slots = free_slots(doc, page, ItemKind::kPicture);
    const auto tags_wanted =
        static_cast<std::size_t>(std::ranges::count(clip.items, ItemKind::kTag, &ClipItem::kind));
    const std::size_t pictures_wanted = clip.items.size() - tags_wanted;
    // Every check comes before the first write, so a refused paste returns only an error and
    // leaves the document unchanged.
    if (tags_wanted > tag_slots.size() || pictures_wanted > picture_slots.size()) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "このページの空きが足りません。\nタグ: 空き %zu (貼り付け %zu)\n絵画: "
                      "空き %zu (貼り付け %zu)",
                      tag_slots.size(), tags_wanted, picture_slots.size(), pictures_wanted);
        result.error = text;
        return result;
    }
    // Tags that shared a label share its copy.
    std::map<int32_t, int> new_comment;
    // Keyed by the clipped comment number, so tags sharing one label map to a single new number;
    // the map's order hands out free numbers in ascending order of the old ones.
    for (const ClipItem& item : clip.items) {
        if (item.kind == ItemKind::kTag && label_comment(item.tag))
            new_comment.emplace(int32_t{item.tag.comment_no}, -1);  // by value: packed
    }
    const std::vector<int> comments = free_comments(doc, new_comment.size());
    if (comments.size() < new_comment.size()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "コメント番号に空きが足りません。\n空き %zu (貼り付け %zu)", comments.size(),
                      new_comment.size());
        result.error = text;
        return result;
    }
    const std::vector<DeviceMove> moves = preview_offset(clip, offset);
    if (const std::string refused = refused_text(clip, moves); !refused.empty()) {
        result.error = "範囲外になるデバイスがあります。\n" + refused;
        return result;
    }
    std::size_t next_comment = 0;
    for (auto& [old_no, fresh] : new_comment)
        fresh = comments[next_comment++];

    // Worked out against the page before any pasted item is written, so pasted items are compared
    // only with what was already there.
    const int64_t shift = cascade_shift(doc, page, clip, page_width, page_height);
    std::size_t next_tag = 0, next_picture = 0;
    auto move = moves.begin();
    for (std::size_t i = 0; i < clip.items.size(); ++i) {
        ClipItem item = clip.items[i];
        shift_item(item, shift);
        if (item.kind == ItemKind::kPicture) {
            const int slot = picture_slots[next_picture++];
            doc.picture(page, slot) = item.picture;
            result.placed.push_back({ItemKind::kPicture, slot});
            continue;
        }
        // preview_offset listed moves in item order, so one iterator walks them alongside the
        // items; pictures own no entries and need no skip.
        for (; move != moves.end() && move->item == i; ++move)
            set_tag_device(item.tag, move->use.input, *move->moved);
        if (label_comment(item.tag)) {
            // at() cannot miss: the key was collected from this same clip under the same label
            // test.
            const int k = new_comment.at(int32_t{item.tag.comment_no});
            item.tag.comment_no = k;
            // Each labelled tag writes its own clipped text into the new comment; where tags share
            // a number, the last one written stays.
            doc.comments[static_cast<std::size_t>(k)] = item.comment;
        }
        const int slot = tag_slots[next_tag++];
        doc.tag(page, slot) = item.tag;
        result.placed.push_back({ItemKind::kTag, slot});
    }
    return result;
}

// Only tags whose type is not kTagFree go in, each under its slot; pictures are left out.
ItemClip page_clip(const PageBuffer& page) {
    ItemClip clip;
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (page.tags[at].tag_type != kTagFree) {
            ClipItem item;
            item.slot = i;
            item.tag = page.tags[at];
            clip.items.push_back(item);
        }
    }
    return clip;
}

// Works on a copy: one device whose offset leaves its range refuses the whole page and returns
// nothing, and the given page is never touched.
std::optional<PageBuffer> offset_page(const PageBuffer& page, DeviceOffset offset) {
    PageBuffer moved = page;
    for (TagRecord& t : moved.tags) {
        for (const DeviceUse& use : tag_devices(t)) {
            const std::optional<DeviceField> to = offset_device(use, offset);
            if (!to) return std::nullopt;
            set_tag_device(t, use.input, *to);
        }
    }
    return moved;
}

}  // namespace kestrel
