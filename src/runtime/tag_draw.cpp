#include "runtime/tag_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/keypad.h"

namespace kestrel {

void CharDisplay::reset() {
    bytes.fill(0);
    std::memcpy(bytes.data(), kAlphabet, std::strlen(kAlphabet));
}

int32_t clamp_coord(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -kCoordLimit, kCoordLimit));
}

int32_t coord_plus(int32_t base, int offset) {
    return clamp_coord(base) + offset;
}

std::size_t entry_length(const KeypadEntries& e) {
    const void* nul = std::memchr(e.text.data(), 0, e.text.size() - 1);
    return nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - e.text.data())
               : e.text.size() - 1;
}

std::string_view entry_text(const KeypadEntries& e) {
    return {e.text.data(), entry_length(e)};
}

namespace {

int stretched_bitmap(int32_t type) {
    switch (type) {
        case kTagButton:
            return kBmpButton;
        case kTagLampGreen:
            return kBmpLampGreen;
        case kTagLampRed:
            return kBmpLampRed;
        case kTagPblGreen:
            return kBmpPblGreen;
        case kTagPblRed:
            return kBmpPblRed;
        case kTagLampGreen + kLitTypeOffset:
            return kBmpLampGreenLit;
        case kTagLampRed + kLitTypeOffset:
            return kBmpLampRedLit;
        case kTagPblGreen + kLitTypeOffset:
            return kBmpPblGreenLit;
        case kTagPblRed + kLitTypeOffset:
            return kBmpPblRedLit;
        case kTagNumericSet:
            return kBmpNumericSet;
        default:
            return 0;  // 11, a lit "BUTTON", has no bitmap and draws nothing
    }
}

// Every formatted text fits a 20-character buffer: the widest is 12 ("%08X    ").
constexpr int kFormatBytes = 20;

template <typename T>
void text_at(Canvas& canvas, int32_t x, int32_t y, const char* format, T value) {
    char buf[kFormatBytes + 1];
    const int n = std::snprintf(buf, sizeof buf, format, value);
    canvas.draw_tag_text(x, y, std::string_view(buf, std::clamp(n, 0, kFormatBytes)));
}

struct EntryFormat {
    const char* format;
    const char* padded_format;
    int dx;
    bool is_signed;
};
constexpr EntryFormat kEntryFormats[] = {
    {"%+06d", "%+06d", 50, true},     // B5
    {"%04X", "%04X  ", 50, false},    // H4
    {"%+011d", "%+011d", 30, true},   // B10
    {"%08X", "%08X    ", 20, false},  // H8
};

void draw_keypad(Canvas& canvas, int bitmap, const KeypadLayout& layout, int32_t x, int32_t y) {
    canvas.draw_bitmap(bitmap, x, y, layout.width, layout.height);
}

}  // namespace

void draw_entry_line(Canvas& c, EntryLine line, int32_t x, int32_t y, bool padded, int64_t value) {
    const EntryFormat& f = kEntryFormats[static_cast<int>(line)];
    const char* format = padded ? f.padded_format : f.format;
    const int32_t tx = coord_plus(x, f.dx), ty = coord_plus(y, 6);
    if (f.is_signed)
        text_at(c, tx, ty, format, static_cast<int>(static_cast<int32_t>(value)));
    else
        text_at(c, tx, ty, format, static_cast<unsigned>(static_cast<uint32_t>(value)));
}

void draw_tag(Canvas& canvas, const TagDrawContext& ctx, int32_t type, int32_t x_in, int32_t y_in,
              int32_t width_in, int32_t height_in, int32_t value) {
    const int32_t x = clamp_coord(x_in), y = clamp_coord(y_in);
    if (const int bmp = stretched_bitmap(type)) {
        canvas.draw_bitmap(bmp, x, y, clamp_coord(width_in), clamp_coord(height_in));
        return;
    }
    const KeypadEntries& e = ctx.entries;
    switch (type) {
        case kTagB5Input:
            draw_keypad(canvas, kBmpKeypadDecimal, decimal_keypad(), x, y);
            draw_entry_line(canvas, EntryLine::kB5, x, y, true, e.b5);
            break;
        case kTagH4Input:
            draw_keypad(canvas, kBmpKeypadHex, hex_keypad(), x, y);
            draw_entry_line(canvas, EntryLine::kH4, x, y, true, e.h4);
            break;
        case kTagB10Input:
            draw_keypad(canvas, kBmpKeypadDecimal, decimal_keypad(), x, y);
            draw_entry_line(canvas, EntryLine::kB10, x, y, true, e.b10);
            break;
        case kTagH8Input:
            draw_keypad(canvas, kBmpKeypadHex, hex_keypad(), x, y);
            draw_entry_line(canvas, EntryLine::kH8, x, y, true, e.h8);
            break;
        case kTagB5Output:
            text_at(canvas, x, y, "%+06d", static_cast<int>(static_cast<int16_t>(value & 0xFFFF)));
            break;
        case kTagH4Output:
            text_at(canvas, x, y, "%04X", static_cast<unsigned>(value));
            break;
        case kTagB10Output:
            text_at(canvas, x, y, "%+011d", static_cast<int>(value));
            break;
        case kTagH8Output:
            text_at(canvas, x, y, "%08X", static_cast<unsigned>(value));
            break;
        case kTagCharInput:
            draw_keypad(canvas, kBmpKeypadChar, char_keypad(), x, y);
            canvas.draw_tag_text(x + 10, y + 6, entry_text(e));
            break;
        case kTagCharOutput: {
            // The count comes from the tag record: never more than a tag holds.
            const int n = std::clamp(value, 0, kMaxCharCount);
            canvas.draw_tag_text(x, y, std::string_view(ctx.char_display.bytes.data(), n));
            break;
        }
        default:
            break;
    }
}

void draw_label(Canvas& canvas, const ScreenDocument& doc, int32_t x_in, int32_t y_in,
                int32_t width_in, int32_t height_in, int32_t comment_no) {
    const int32_t x = clamp_coord(x_in), y = clamp_coord(y_in);
    const int32_t w = clamp_coord(width_in), h = clamp_coord(height_in);
    const Rect r{x + w / 16, y + h / 8, x + w - w / 16, y + h - h / 8};
    canvas.draw_text_in_rect(r, comment_text(doc, comment_no), true);
}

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
