// The on-screen keypads: one geometry table per keypad (shared by the hit
// tests and the drawn bitmaps, so legends sit exactly on the hit areas), the
// entry arithmetic as pure functions, and the key handlers that update an
// entry and say what its entry line now shows (the caller draws it).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "runtime/canvas.h"
#include "runtime/tag_draw.h"

namespace kestrel {

// Key codes: digits and letters are their ASCII character; the rest below.
enum KeyCode : int {
    kKeyNone = 0,
    kKeyCr = '\r',
    kKeyBs = '\b',
    kKeyClr = 0x7F,
    kKeyMinus = '-',
    kKeyShift = 0x0E,
    kKeySpace = ' ',
};

// One key. Its area is relative to the tag's top-left corner; the mouse hits
// the key when it is strictly inside (both bounds exclusive). The bitmaps draw
// the key's frame on the bounds themselves, so the frame pixels hit nothing.
struct KeypadKey {
    Rect area;
    int code;
    const char* legend;
};

struct KeypadLayout {
    int width;
    int height;
    std::span<const KeypadKey> keys;
};

// The keypads over their bitmaps: decimal (B5 and B10 inputs), hexadecimal
// (H4 and H8 inputs) and character.
const KeypadLayout& decimal_keypad();
const KeypadLayout& hex_keypad();
const KeypadLayout& char_keypad();

// The entry window across the top of every keypad, relative to the tag.
constexpr Rect kEntryWindowNumeric{3, 3, 137, 28};
constexpr Rect kEntryWindowChar{3, 3, 292, 28};

// The key under (rel_x, rel_y), relative to the tag; kKeyNone when none is.
int keypad_key_at(const KeypadLayout& layout, int64_t rel_x, int64_t rel_y);

// Entry arithmetic. A digit is 0..9 (decimal) or 0..15 (hexadecimal). A
// decimal digit that would take the entry out of its word (B5 -32768..32767,
// B10 -2147483648..2147483647) is refused: empty, and the entry stays.
std::optional<int32_t> b5_after_digit(int32_t entry, int digit);
std::optional<int32_t> b10_after_digit(int32_t entry, int digit);
int32_t h4_after_digit(int32_t entry, int digit);
uint32_t h8_after_digit(uint32_t entry, int digit);
int32_t negate_entry(int32_t entry);

// The layout of a keypad kind; null for kNone.
const KeypadLayout* keypad_layout(KeypadKind kind);
// The keypad of an input action (B5, H4, B10, H8, character); null for the others.
const KeypadLayout* keypad_of(int32_t in_action);

// The key of the keypad that a key typed on the keyboard stands for: a digit
// or a letter (either case) names its key, kKeyCr (Enter), kKeyClr (Escape),
// kKeySpace and kKeyMinus theirs; kKeyNone when the keypad has no such key.
// Backspace is kKeyBs on every keypad: on the numeric ones, which have no key
// for it, it takes the last digit off the entry.
int keypad_key_typed(const KeypadLayout& layout, int typed);

// What a key did: the entry line to draw when it changed, a beep for a digit
// the entry cannot take, and CR (the caller writes the entry, then resets it).
struct KeyOutcome {
    bool enter = false;
    bool refused = false;
    std::optional<EntryLine> line;
};

// A key of a keypad given by its code (kKeyNone: a press on no key), as a
// click on the key acts: the entry changes and the outcome says what the entry
// line shows now. A digit the entry cannot take leaves it as it is and is
// refused. The numeric keypad is the one of the value format's input.
KeyOutcome numeric_key(KeypadEntries& e, ValueFormat format, int key);
KeyOutcome char_key(KeypadEntries& e, int key, int32_t char_count);
// The entry a numeric keypad's value format resets after CR.
void clear_entry(KeypadEntries& e, ValueFormat format);

}  // namespace kestrel
