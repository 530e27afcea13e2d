/*
 * Draws the parts of a screen page onto a Canvas: one tag by its type code, a tag's comment label
 * and one picture record. Every coordinate taken from a record first passes through clamp_coord,
 * so later sums such as x + width or x + 10 stay in range. A type with a stretched bitmap is drawn
 * as that bitmap and nothing else. Any other type is looked up in its type info: keypad types draw
 * their keypad bitmap plus the entry in KeypadEntries, and output types draw their value or the
 * bytes of CharDisplay.
 */
#include "runtime/tag_draw.h"

#include <algorithm>
#include <cstring>

#include "runtime/keypad.h"

namespace kestrel {

// The alphabet's 26 bytes go over the start of the buffer and every byte after them stays zero.
void CharDisplay::reset() {
    bytes.fill(0);
    std::memcpy(bytes.data(), kAlphabet, std::strlen(kAlphabet));
}

// With a bound of 2^20, adding a width, a height or a small offset to a clamped value stays far
// inside 32 bits.
int32_t clamp_coord(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit));
}

int32_t coord_plus(int32_t base, int offset) {
    return clamp_coord(base) + offset;
}

// Only the first size - 1 bytes are searched, so the length is at most size - 1 even when no NUL
// is found.
std::size_t entry_length(const KeypadEntries& e) {
    const void* nul = std::memchr(e.text.data(), 0, e.text.size() - 1);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - e.text.data())
               : e.text.size() - 1;
}

std::string_view entry_text(const KeypadEntries& e) {
    return {e.text.data(), entry_length(e)};
}

namespace {

// Where a numeric keypad's entry line starts, and the blanks the full
// repaint draws after a hexadecimal entry; indexed by ValueFormat.
struct EntryLineInfo {
    int dx;
    int blanks;
};
// Indexed by the format's enum value. Only the two hexadecimal formats have blanks (2 and 4), and
// the first entry has no offset.
constexpr EntryLineInfo kEntryLines[] = {{0, 0}, {50, 0}, {50, 2}, {30, 0}, {20, 4}};

void draw_keypad(Canvas& canvas, int bitmap, const KeypadLayout& layout, int32_t x, int32_t y) {
    canvas.draw_bitmap(bitmap, x, y, layout.width, layout.height);
}

}  // namespace

// The blanks are appended to the text itself and are not counted in line.blanks, so they print
// directly after the digits.
EntryLine numeric_entry_line(ValueFormat format, int64_t value, bool padded) {
    const EntryLineInfo& info = kEntryLines[static_cast<int>(format)];
    EntryLine line{.dx = info.dx, .text = format_value(format, value)};
    if (padded) line.text->append(static_cast<std::size_t>(info.blanks), ' ');
    return line;
}

// The blanks and the text are drawn at the same point, blanks first, so the text lands on top of
// them. substr caps the blanks at the 30 spaces held in kBlanks.
void draw_entry_line(Canvas& c, int32_t x, int32_t y, const EntryLine& line) {
    constexpr std::string_view kBlanks = "                              ";
    constexpr int kLineY = 6;
    const int32_t left = coord_plus(x, line.dx), top = coord_plus(y, kLineY);
    if (line.blanks > 0) c.draw_tag_text(left, top, kBlanks.substr(0, line.blanks));
    if (line.text) c.draw_tag_text(left, top, *line.text);
}

int64_t entry_value(const KeypadEntries& e, ValueFormat format) {
    switch (format) {
        case ValueFormat::kB5:
            return e.b5;
        case ValueFormat::kH4:
            return e.h4;
        case ValueFormat::kB10:
            return e.b10;
        case ValueFormat::kH8:
            return e.h8;
        case ValueFormat::kNone:
            break;
    }
    return 0;
}

// Only the first case that applies is drawn: a stretched bitmap, then a keypad, then a character
// or numeric output. A type whose read kind is not characters and whose format is kNone draws
// nothing.
void draw_tag(Canvas& canvas, const TagDrawContext& ctx, int32_t type, int32_t x_in, int32_t y_in,
              int32_t width_in, int32_t height_in, int32_t value) {
    const int32_t x = clamp_coord(x_in), y = clamp_coord(y_in);
    if (const BitmapId bmp = stretched_bitmap(type); bmp != kBmpNone) {
        canvas.draw_bitmap(bmp, x, y, clamp_coord(width_in), clamp_coord(height_in));
        return;
    }
    const TagTypeInfo* info = tag_type_info(type);
    if (info == nullptr) return;  // a lit code without a lit bitmap, or a damaged one
    const KeypadEntries& e = ctx.entries;
    if (const KeypadLayout* pad = keypad_layout(info->keypad)) {
        draw_keypad(canvas, info->bitmap, *pad, x, y);
        if (info->keypad == KeypadKind::kChar)
            canvas.draw_tag_text(x + 10, y + 6, entry_text(e));
        else
            draw_entry_line(canvas, x, y,
                            numeric_entry_line(info->format, entry_value(e, info->format), true));
        return;
    }
    if (info->read == ReadKind::kChars) {
        // The count comes from the tag record: never more than a tag holds.
        const int n = std::clamp(value, 0, kMaxCharCount);
        canvas.draw_tag_text(x, y, std::string_view(ctx.char_display.bytes.data(), n));
    } else if (info->format != ValueFormat::kNone) {
        canvas.draw_tag_text(x, y, format_value(info->format, value));
    }
}

// Example: a 64 x 32 tag at (0, 0) gets the rectangle from (4, 4) to (60, 28), because w/16 = 4
// and h/8 = 4.
void draw_label(Canvas& canvas, const ScreenDocument& doc, int32_t x_in, int32_t y_in,
                int32_t width_in, int32_t height_in, int32_t comment_no) {
    const int32_t x = clamp_coord(x_in), y = clamp_coord(y_in);
    const int32_t w = clamp_coord(width_in), h = clamp_coord(height_in);
    const Rect r{x + w / 16, y + h / 8, x + w - w / 16, y + h - h / 8};
    canvas.draw_text_in_rect(r, comment_text(doc, comment_no), true);
}

// The text comes from the record's text field less its last byte. A kind other than text, line or
// box draws nothing.
void draw_picture(Canvas& canvas, const PictureRecord& p) {
    const int32_t x1 = clamp_coord(p.x1), y1 = clamp_coord(p.y1);
    const int32_t x2 = clamp_coord(p.x2), y2 = clamp_coord(p.y2);
    switch (p.pic_kind) {
        case kPicText:
            canvas.draw_text_in_rect(Rect{x1, y1, x2, y2},
                                     fixed_text(p.pic_text, sizeof p.pic_text - 1), false);
            break;
        case kPicLine:
            canvas.draw_line(x1, y1, x2, y2);
            break;
        // The four sides run from (x1, y1) through (x2, y1), (x2, y2) and (x1, y2), so the last
        // side closes back at the start.
        case kPicBox:
            canvas.draw_line(x1, y1, x2, y1);
            canvas.draw_line(x2, y1, x2, y2);
            canvas.draw_line(x2, y2, x1, y2);
            canvas.draw_line(x1, y2, x1, y1);
            break;
        default:
            break;
    }
}

}  // namespace kestrel
