// Drawing of one tag, its label and one picture onto a Canvas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/canvas.h"
#include "screen/screen_model.h"

namespace kestrel {

constexpr int kCharDisplayBytes = 256;
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Tag and picture coordinates come from the screen file. Far beyond any window
// they are clamped to this bound so that x + width and the like never overflow.
constexpr int32_t kCoordLimit = 1 << 20;
int32_t clamp_coord(int64_t v);
// clamp_coord(base) + offset.
int32_t coord_plus(int32_t base, int offset);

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

// What a keypad's entry line shows, relative to its tag: `blanks` spaces
// first, then `text` when there is one, both at (dx, 6) in the tag font.
struct EntryLine {
    int dx = 0;
    std::size_t blanks = 0;
    std::optional<std::string> text;
};
// The entry line of a numeric keypad in its value format: at (50, 6) for B5
// and H4, (30, 6) for B10, (20, 6) for H8. `padded` adds the blanks that the
// full repaint draws after the hexadecimal entries.
EntryLine numeric_entry_line(ValueFormat format, int64_t value, bool padded);
// Draws an entry line of the keypad tag at (tag_x, tag_y).
void draw_entry_line(Canvas& canvas, int32_t tag_x, int32_t tag_y, const EntryLine& line);
// The numeric entry a format's keypads share.
int64_t entry_value(const KeypadEntries& e, ValueFormat format);
// The character entry up to its NUL (at most 255 bytes).
std::size_t entry_length(const KeypadEntries& e);
std::string_view entry_text(const KeypadEntries& e);

}  // namespace kestrel
