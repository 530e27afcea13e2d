#include "runtime/keypad.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kestrel {

namespace {

// The code of a legend: a single character stands for itself.
constexpr int code_of(std::string_view legend) {
    if (legend.size() == 1) return legend[0];
    if (legend == "CR") return kKeyCr;
    if (legend == "CLR") return kKeyClr;
    if (legend == "SH") return kKeyShift;
    if (legend == "BS") return kKeyBs;
    if (legend == "SP") return kKeySpace;
    return kKeyNone;
}

// Keys laid out row by row from their legends; key_rect(col, row) places each.
template <std::size_t Rows, std::size_t Cols, typename Place>
constexpr std::array<KeypadKey, Rows * Cols> grid(const char* const (&legends)[Rows][Cols],
                                                  Place key_rect) {
    std::array<KeypadKey, Rows * Cols> keys{};
    for (std::size_t row = 0; row < Rows; ++row) {
        for (std::size_t col = 0; col < Cols; ++col) {
            const char* legend = legends[row][col];
            keys[row * Cols + col] =
                KeypadKey{key_rect(int(col), int(row)), code_of(legend), legend};
        }
    }
    return keys;
}

// Numeric keypads: three columns and rows of height 32 with 2-pixel gaps.
constexpr int kNumColLefts[3] = {3, 48, 93};
constexpr int kNumColRights[3] = {46, 91, 136};
constexpr int kNumRowTop = 32, kNumRowHeight = 32, kNumRowPitch = 34;

constexpr Rect num_key(int col, int row) {
    const int top = kNumRowTop + kNumRowPitch * row;
    return Rect{kNumColLefts[col], top, kNumColRights[col], top + kNumRowHeight};
}

// The decimal keypad's last key is split: CLR above y 150, minus below it. The
// grid holds CLR over the whole key; the table below splits it.
constexpr const char* kDecimalLegends[4][3] = {
    {"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"0", "CR", "CLR"}};
constexpr int kSplitY = 150;

constexpr std::array<KeypadKey, 13> make_decimal_keys() {
    const auto g = grid(kDecimalLegends, num_key);
    std::array<KeypadKey, 13> keys{};
    std::copy(g.begin(), g.end(), keys.begin());
    const Rect last = g.back().area;
    keys[11].area = Rect{last.left, last.top, last.right, kSplitY};
    keys[12] = KeypadKey{Rect{last.left, kSplitY, last.right, last.bottom}, kKeyMinus, "-"};
    return keys;
}
constexpr auto kDecimalKeys = make_decimal_keys();

constexpr const char* kHexLegends[6][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"},
                                           {"0", "A", "B"}, {"C", "D", "E"}, {"F", "CR", "CLR"}};
constexpr auto kHexKeys = grid(kHexLegends, num_key);

// Character keypad: ten columns of pitch 29 from 3, four rows of pitch 30 from 32.
constexpr int kCharColLeft = 3, kCharColWidth = 27, kCharColPitch = 29;
constexpr int kCharRowTop = 32, kCharRowHeight = 28, kCharRowPitch = 30;

constexpr Rect char_key(int col, int row) {
    const int left = kCharColLeft + kCharColPitch * col;
    const int top = kCharRowTop + kCharRowPitch * row;
    return Rect{left, top, left + kCharColWidth, top + kCharRowHeight};
}

constexpr const char* kCharLegends[4][10] = {
    {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
    {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
    {"A", "S", "D", "F", "G", "H", "J", "K", "L", "SH"},
    {"Z", "X", "C", "V", "B", "N", "M", "BS", "SP", "CR"},
};
constexpr auto kCharKeys = grid(kCharLegends, char_key);

const KeypadLayout kDecimalLayout{140, 170, kDecimalKeys};
const KeypadLayout kHexLayout{140, 238, kHexKeys};
const KeypadLayout kCharLayout{295, 154, kCharKeys};

int hex_value(int code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    return -1;
}

// The key handlers draw the character entry line at (5, 6), blanking it first
// with as many spaces as the entry is long at most, or with 30 once it is full.
constexpr int kCharLineX = 5;
constexpr std::size_t kBlankWhileTyping = 22;
constexpr std::size_t kBlankWhenFull = 30;

void append_char(KeypadEntries& e, std::size_t n, char ch) {
    e.text[n] = ch;
    e.text[n + 1] = 0;
}

EntryLine char_line(std::size_t blanks, const KeypadEntries* shown) {
    EntryLine line{.dx = kCharLineX, .blanks = blanks};
    if (shown) line.text = std::string(entry_text(*shown));
    return line;
}

}  // namespace

const KeypadLayout& decimal_keypad() {
    return kDecimalLayout;
}
const KeypadLayout& hex_keypad() {
    return kHexLayout;
}
const KeypadLayout& char_keypad() {
    return kCharLayout;
}

int keypad_key_at(const KeypadLayout& layout, int64_t rel_x, int64_t rel_y) {
    for (const KeypadKey& k : layout.keys) {
        if (k.area.left < rel_x && rel_x < k.area.right && k.area.top < rel_y &&
            rel_y < k.area.bottom)
            return k.code;
    }
    return kKeyNone;
}

namespace {

// entry * 10 + digit when it stays within lo..hi. A wrapped entry (3 2 7 6 9
// showing 1) would write a value nobody typed.
std::optional<int32_t> decimal_after_digit(int32_t entry, int digit, int64_t lo, int64_t hi) {
    const int64_t next = int64_t{entry} * 10 + digit;
    if (next < lo || next > hi) return std::nullopt;
    return static_cast<int32_t>(next);
}

}  // namespace

std::optional<int32_t> b5_after_digit(int32_t entry, int digit) {
    return decimal_after_digit(entry, digit, INT16_MIN, INT16_MAX);
}

std::optional<int32_t> b10_after_digit(int32_t entry, int digit) {
    return decimal_after_digit(entry, digit, INT32_MIN, INT32_MAX);
}

int32_t h4_after_digit(int32_t entry, int digit) {
    return ((entry & 0xFFF) * 16) + digit;
}

uint32_t h8_after_digit(uint32_t entry, int digit) {
    return entry * 16u + static_cast<uint32_t>(digit);
}

int32_t negate_entry(int32_t entry) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(entry));
}

namespace {

// A numeric key press: CR shows the empty entry line and reports itself (the
// caller writes the entry, then resets it); any other press, on a key or not,
// applies the key to the entry and shows the line again. The key handlers show
// the hexadecimal entry lines without the blanks that the full repaint adds.
template <typename Entry, typename Apply>
KeyOutcome press_numeric(ValueFormat line, Entry& entry, int key, Apply apply) {
    if (key == kKeyCr) return {.enter = true, .line = numeric_entry_line(line, 0, false)};
    const std::optional<Entry> next = apply(entry, key);
    if (!next) return {.refused = true};
    entry = *next;
    return {.line = numeric_entry_line(line, entry, false)};
}

template <typename Digit>
auto decimal_key(Digit after_digit) {
    return [after_digit](int32_t entry, int key) -> std::optional<int32_t> {
        if (key >= '0' && key <= '9') return after_digit(entry, key - '0');
        if (key == kKeyClr) return 0;
        if (key == kKeyMinus) return negate_entry(entry);
        if (key == kKeyBs) return entry / 10;  // truncates toward 0: -47 becomes -4
        return entry;
    };
}

template <typename Entry, typename Digit>
auto hex_key(Digit after_digit) {
    return [after_digit](Entry entry, int key) -> std::optional<Entry> {
        if (const int d = hex_value(key); d >= 0) return after_digit(entry, d);
        if (key == kKeyClr) return Entry{0};
        if (key == kKeyBs) return static_cast<Entry>(entry / 16);
        return entry;
    };
}

KeyOutcome b5_key(KeypadEntries& e, int key) {
    return press_numeric(ValueFormat::kB5, e.b5, key, decimal_key(b5_after_digit));
}

KeyOutcome b10_key(KeypadEntries& e, int key) {
    return press_numeric(ValueFormat::kB10, e.b10, key, decimal_key(b10_after_digit));
}

KeyOutcome h4_key(KeypadEntries& e, int key) {
    return press_numeric(ValueFormat::kH4, e.h4, key, hex_key<int32_t>(h4_after_digit));
}

KeyOutcome h8_key(KeypadEntries& e, int key) {
    return press_numeric(ValueFormat::kH8, e.h8, key, hex_key<uint32_t>(h8_after_digit));
}

}  // namespace

const KeypadLayout* keypad_layout(KeypadKind kind) {
    switch (kind) {
        case KeypadKind::kDecimal:
            return &decimal_keypad();
        case KeypadKind::kHex:
            return &hex_keypad();
        case KeypadKind::kChar:
            return &char_keypad();
        case KeypadKind::kNone:
            break;
    }
    return nullptr;
}

const KeypadLayout* keypad_of(int32_t in_action) {
    const TagTypeInfo* type = type_of_in_action(in_action);
    return type ? keypad_layout(type->keypad) : nullptr;
}

KeyOutcome numeric_key(KeypadEntries& e, ValueFormat format, int key) {
    switch (format) {
        case ValueFormat::kB5:
            return b5_key(e, key);
        case ValueFormat::kH4:
            return h4_key(e, key);
        case ValueFormat::kB10:
            return b10_key(e, key);
        case ValueFormat::kH8:
            return h8_key(e, key);
        case ValueFormat::kNone:
            break;
    }
    return {};
}

void clear_entry(KeypadEntries& e, ValueFormat format) {
    switch (format) {
        case ValueFormat::kB5:
            e.b5 = 0;
            break;
        case ValueFormat::kH4:
            e.h4 = 0;
            break;
        case ValueFormat::kB10:
            e.b10 = 0;
            break;
        case ValueFormat::kH8:
            e.h8 = 0;
            break;
        case ValueFormat::kNone:
            break;
    }
}

int keypad_key_typed(const KeypadLayout& layout, int typed) {
    const int code = typed >= 'a' && typed <= 'z' ? typed - 'a' + 'A' : typed;
    if (code == kKeyNone) return kKeyNone;
    if (code == kKeyBs) return kKeyBs;
    for (const KeypadKey& k : layout.keys) {
        if (k.code == code) return code;
    }
    return kKeyNone;
}

KeyOutcome char_key(KeypadEntries& e, int key, int32_t char_count) {
    // The count comes from the tag record: the entry never grows past 20
    // characters, whatever the record says, so it always fits its buffer.
    const std::size_t limit = static_cast<std::size_t>(std::clamp(char_count, 0, kMaxCharCount));
    std::size_t n = entry_length(e);

    if (n >= limit) {
        // Full: only BS and CR act.
        if (key == kKeyBs && n > 0) {
            e.text[n - 1] = 0;
            return {.line = char_line(kBlankWhenFull, n - 1 > 0 ? &e : nullptr)};
        }
        if (key == kKeyCr) return {.enter = true, .line = char_line(kBlankWhenFull, nullptr)};
        return {};
    }

    if (key == kKeyCr) return {.enter = true, .line = char_line(kBlankWhileTyping, nullptr)};
    std::size_t blanks = 0;
    if (key == kKeyBs) {
        if (n > 0) e.text[--n] = 0;
        blanks = kBlankWhileTyping;
    } else if (key == kKeyShift) {
        e.lower_case = !e.lower_case;
    } else if (key == kKeySpace || (key >= '0' && key <= '9')) {
        append_char(e, n, static_cast<char>(key));
    } else if (key >= 'A' && key <= 'Z') {
        append_char(e, n, static_cast<char>(e.lower_case ? key - 'A' + 'a' : key));
    }
    return {.line = char_line(blanks, &e)};
}

}  // namespace kestrel
