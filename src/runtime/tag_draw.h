// Drawing of one tag, its label and one picture onto a Canvas.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/canvas.h"
#include "screen/screen_model.h"

namespace kestrel {

constexpr int kCharDisplayBytes = 256;
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The bytes that character outputs show: the alphabet until a tag's words are loaded.
struct CharDisplay {
    std::array<char, kCharDisplayBytes> bytes{};
    CharDisplay() { reset(); }
    // All zero, then the alphabet at the start (entering drawing mode).
    void reset();
};

// The keypad entries, one of each for the whole program (keypads of one kind share it).
struct KeypadEntries {
    int32_t b5 = 0;
    int32_t h4 = 0;  // kept within 16 bits
    int32_t b10 = 0;
    uint32_t h8 = 0;
    std::array<char, kTextBytes> text{};  // character entry, NUL-terminated
    bool lower_case = false;
};

// What drawing a tag reads besides its own record.
struct TagDrawContext {
    const CharDisplay& char_display;
    const KeypadEntries& entries;
};

// Draws tag type code `type` at (x, y, width, height) with `value` (its meaning
// depends on the type: a 16- or 32-bit word, or the character count).
void draw_tag(Canvas& canvas, const TagDrawContext& ctx, int32_t type, int32_t x, int32_t y,
              int32_t width, int32_t height, int32_t value);
// The comment text centred in the tag's rectangle shrunk by 1/16 and 1/8.
void draw_label(Canvas& canvas, const ScreenDocument& doc, int32_t x, int32_t y, int32_t width,
                int32_t height, int32_t comment_no);
void draw_picture(Canvas& canvas, const PictureRecord& picture);

// Entry lines of the keypads, as drawn over the keypad bitmaps.
void draw_b5_entry(Canvas& canvas, const KeypadEntries& e, int32_t x, int32_t y);
void draw_h4_entry(Canvas& canvas, const KeypadEntries& e, int32_t x, int32_t y);
void draw_b10_entry(Canvas& canvas, const KeypadEntries& e, int32_t x, int32_t y);
void draw_h8_entry(Canvas& canvas, const KeypadEntries& e, int32_t x, int32_t y);
void draw_char_entry(Canvas& canvas, const KeypadEntries& e, int32_t x, int32_t y);

}  // namespace kestrel
