#include "runtime/tag_draw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestrel {

void CharDisplay::reset() {
    bytes.fill(0);
    std::memcpy(bytes.data(), kAlphabet, std::strlen(kAlphabet));
}

namespace {

// Keypad and lamp sizes are fixed by their bitmaps.
constexpr int kDecimalKeypadW = 140, kDecimalKeypadH = 170;
constexpr int kHexKeypadW = 140, kHexKeypadH = 238;
constexpr int kCharKeypadW = 295, kCharKeypadH = 154;
constexpr int kMaxCharCount = 20;  // a character output shows at most 20 characters

int stretched_bitmap(int32_t type) {
    switch (type) {
        case 1:
            return kBmpButton;
        case 2:
            return kBmpLampGreen;
        case 3:
            return kBmpLampRed;
        case 4:
            return kBmpPblGreen;
        case 5:
            return kBmpPblRed;
        case 12:
            return kBmpLampGreenLit;
        case 13:
            return kBmpLampRedLit;
        case 14:
            return kBmpPblGreenLit;
        case 15:
            return kBmpPblRedLit;
        case 51:
            return kBmpNumericSet;
        default:
            return 0;
    }
}

template <typename... Args>
void text_at(Canvas& canvas, int32_t x, int32_t y, const char* format, Args... args) {
    char buf[24];  // every format fits: at most 11 characters plus blanks
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    canvas.draw_tag_text(x, y,
                         std::string_view(buf, static_cast<std::size_t>(std::clamp(n, 0, 23))));
}

}  // namespace

void draw_b5_entry(Canvas& c, const KeypadEntries& e, int32_t x, int32_t y) {
    text_at(c, x + 50, y + 6, "%+06d", e.b5);
}
void draw_h4_entry(Canvas& c, const KeypadEntries& e, int32_t x, int32_t y) {
    text_at(c, x + 50, y + 6, "%04X  ", static_cast<unsigned>(e.h4));
}
void draw_b10_entry(Canvas& c, const KeypadEntries& e, int32_t x, int32_t y) {
    text_at(c, x + 30, y + 6, "%+011d", e.b10);
}
void draw_h8_entry(Canvas& c, const KeypadEntries& e, int32_t x, int32_t y) {
    text_at(c, x + 20, y + 6, "%08X    ", static_cast<unsigned>(e.h8));
}
void draw_char_entry(Canvas& c, const KeypadEntries& e, int32_t x, int32_t y) {
    c.draw_tag_text(x + 10, y + 6, fixed_text(e.text.data(), e.text.size() - 1));
}

void draw_tag(Canvas& canvas, const TagDrawContext& ctx, int32_t type, int32_t x, int32_t y,
              int32_t width, int32_t height, int32_t value) {
    if (const int bmp = stretched_bitmap(type)) {
        canvas.draw_bitmap(bmp, x, y, width, height);
        return;
    }
    switch (type) {
        case kTagB5Input:
            canvas.draw_bitmap(kBmpKeypadDecimal, x, y, kDecimalKeypadW, kDecimalKeypadH);
            draw_b5_entry(canvas, ctx.entries, x, y);
            break;
        case kTagH4Input:
            canvas.draw_bitmap(kBmpKeypadHex, x, y, kHexKeypadW, kHexKeypadH);
            draw_h4_entry(canvas, ctx.entries, x, y);
            break;
        case kTagB10Input:
            canvas.draw_bitmap(kBmpKeypadDecimal, x, y, kDecimalKeypadW, kDecimalKeypadH);
            draw_b10_entry(canvas, ctx.entries, x, y);
            break;
        case kTagH8Input:
            canvas.draw_bitmap(kBmpKeypadHex, x, y, kHexKeypadW, kHexKeypadH);
            draw_h8_entry(canvas, ctx.entries, x, y);
            break;
        case kTagB5Output:
            text_at(canvas, x, y, "%+06d", static_cast<int>(static_cast<int16_t>(value & 0xFFFF)));
            break;
        case kTagH4Output:
            text_at(canvas, x, y, "%04X", static_cast<unsigned>(value));
            break;
        case kTagB10Output:
            text_at(canvas, x, y, "%+011d", value);
            break;
        case kTagH8Output:
            text_at(canvas, x, y, "%08X", static_cast<unsigned>(value));
            break;
        case kTagCharInput:
            canvas.draw_bitmap(kBmpKeypadChar, x, y, kCharKeypadW, kCharKeypadH);
            draw_char_entry(canvas, ctx.entries, x, y);
            break;
        case kTagCharOutput: {
            // The count comes from the tag record: never more than the buffer holds.
            const int n = std::clamp(value, 0, kMaxCharCount);
            canvas.draw_tag_text(x, y, std::string_view(ctx.char_display.bytes.data(), n));
            break;
        }
        default:
            break;
    }
}

void draw_label(Canvas& canvas, const ScreenDocument& doc, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t comment_no) {
    const Rect r{x + width / 16, y + height / 8, x + width - width / 16, y + height - height / 8};
    canvas.draw_text_in_rect(r, comment_text(doc, comment_no), true);
}

void draw_picture(Canvas& canvas, const PictureRecord& p) {
    switch (p.pic_kind) {
        case kPicText:
            canvas.draw_text_in_rect(Rect{p.x1, p.y1, p.x2, p.y2},
                                     fixed_text(p.pic_text, sizeof p.pic_text - 1), false);
            break;
        case kPicLine:
            canvas.draw_line(p.x1, p.y1, p.x2, p.y2);
            break;
        case kPicBox:
            canvas.draw_line(p.x1, p.y1, p.x2, p.y1);
            canvas.draw_line(p.x2, p.y1, p.x2, p.y2);
            canvas.draw_line(p.x2, p.y2, p.x1, p.y2);
            canvas.draw_line(p.x1, p.y2, p.x1, p.y1);
            break;
        default:
            break;
    }
}

}  // namespace kestrel
