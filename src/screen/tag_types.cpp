/*
 * The tag type table and its lookups. Each row of kTagTypes describes one type code. Lookups by
 * code, by key and by fixed action search the constexpr arrays linearly and return the first
 * match. kFormats is indexed directly by ValueFormat, and it supplies both the printf text of a
 * numeric value and, at compile time, the pixel width of each numeric output. A lamp drawn lit
 * uses its code plus kLitTypeOffset, and stretched_bitmap maps such a code back to its unlit row.
 */
#include "screen/tag_types.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

namespace kestrel {

namespace {

using enum ActionRule;
using enum TagEditor;

using VF = ValueFormat;
using KP = KeypadKind;
using RK = ReadKind;

// Sets the width of each numeric output (chars times 8) and the per-character width of a character
// output.
constexpr int32_t kCharWidth = 8;    // one character of a character output
constexpr int32_t kLineHeight = 16;  // one line of tag text

// One value format: the printf text, the character count of its widest result, its bit width in
// the PLC and whether it is signed.
struct FormatInfo {
    const char* printf_format;
    int32_t chars;  // of the widest text
    int bits;
    bool is_signed;
};
// Indexed by ValueFormat.
constexpr FormatInfo kFormats[] = {
    {"", 0, 16, false},       {"%+06d", 6, 16, true}, {"%04X", 4, 16, false},
    {"%+011d", 11, 32, true}, {"%08X", 8, 32, false},
};

// Indexes by the enumerator's value, so the rows of kFormats must stay in ValueFormat's order:
// kNone, kB5, kH4, kB10, kH8.
constexpr const FormatInfo& format_info(ValueFormat f) {
    return kFormats[static_cast<std::size_t>(f)];
}

// A numeric output is one line of its widest text.
constexpr int32_t output_width(ValueFormat f) {
    // For example, kB10 has 11 characters, giving 88 pixels, and kB5 has 6, giving 48; the height
    // comes separately from kLineHeight.
    return format_info(f).chars * kCharWidth;
}

// One row per type in code order, with fields in TagTypeInfo's declaration order. Keypads fix
// their size to their bitmaps. Outputs get a width from output_width and a height of one line. A
// character output has width 0 and 8 per character, so fixed_size scales it by the count.
constexpr std::array<TagTypeInfo, 16> kTagTypes{{
    {kTagButton, "BUTTON", "button", kBitIo, kSwitch, 0, kNoAction, 0, 0, 0, 0, true, true,
     kBmpButton, kBmpNone, VF::kNone, KP::kNone, RK::kNone},
    {kTagLampGreen, "LAMP緑", "lamp_green", kBitIo, kNoAction, 0, kLamp, 0, 0, 0, 0, true, true,
     kBmpLampGreen, kBmpLampGreenLit, VF::kNone, KP::kNone, RK::kBit},
    {kTagLampRed, "LAMP赤", "lamp_red", kBitIo, kNoAction, 0, kLamp, 0, 0, 0, 0, true, true,
     kBmpLampRed, kBmpLampRedLit, VF::kNone, KP::kNone, RK::kBit},
    {kTagPblGreen, "PBL-緑", "pbl_green", kBitIo, kSwitch, 0, kLamp, 0, 0, 0, 0, true, true,
     kBmpPblGreen, kBmpPblGreenLit, VF::kNone, KP::kNone, RK::kBit},
    {kTagPblRed, "PBL-赤", "pbl_red", kBitIo, kSwitch, 0, kLamp, 0, 0, 0, 0, true, true, kBmpPblRed,
     kBmpPblRedLit, VF::kNone, KP::kNone, RK::kBit},
    // Keypads are as large as their bitmaps.
    {kTagB5Input, "B5数入", "b5_in", kNumericIo, kFixed, kInB5, kNoAction, 0, 140, 170, 0, false,
     false, kBmpKeypadDecimal, kBmpNone, VF::kB5, KP::kDecimal, RK::kNone},
    {kTagH4Input, "H4数入", "h4_in", kNumericIo, kFixed, kInH4, kNoAction, 0, 140, 238, 0, false,
     false, kBmpKeypadHex, kBmpNone, VF::kH4, KP::kHex, RK::kNone},
    {kTagB10Input, "B10数入", "b10_in", kNumericIo, kFixed, kInB10, kNoAction, 0, 140, 170, 0,
     false, false, kBmpKeypadDecimal, kBmpNone, VF::kB10, KP::kDecimal, RK::kNone},
    {kTagH8Input, "H8数入", "h8_in", kNumericIo, kFixed, kInH8, kNoAction, 0, 140, 238, 0, false,
     false, kBmpKeypadHex, kBmpNone, VF::kH8, KP::kHex, RK::kNone},
    {kTagB5Output, "B5数出", "b5_out", kNumericIo, kNoAction, 0, kFixed, kOutB5,
     output_width(VF::kB5), kLineHeight, 0, false, false, kBmpNone, kBmpNone, VF::kB5, KP::kNone,
     RK::kWord},
    {kTagH4Output, "H4数出", "h4_out", kNumericIo, kNoAction, 0, kFixed, kOutH4,
     output_width(VF::kH4), kLineHeight, 0, false, false, kBmpNone, kBmpNone, VF::kH4, KP::kNone,
     RK::kWord},
    {kTagB10Output, "B10数出", "b10_out", kNumericIo, kNoAction, 0, kFixed, kOutB10,
     output_width(VF::kB10), kLineHeight, 0, false, false, kBmpNone, kBmpNone, VF::kB10, KP::kNone,
     RK::kDoubleWord},
    {kTagH8Output, "H8数出", "h8_out", kNumericIo, kNoAction, 0, kFixed, kOutH8,
     output_width(VF::kH8), kLineHeight, 0, false, false, kBmpNone, kBmpNone, VF::kH8, KP::kNone,
     RK::kDoubleWord},
    {kTagCharInput, "文字入", "char_in", kCharIo, kFixed, kInChar, kNoAction, 0, 295, 154, 0, false,
     false, kBmpKeypadChar, kBmpNone, VF::kNone, KP::kChar, RK::kNone},
    {kTagCharOutput, "文字出", "char_out", kCharIo, kNoAction, 0, kFixed, kOutChar, 0, kLineHeight,
     kCharWidth, false, false, kBmpNone, kBmpNone, VF::kNone, KP::kNone, RK::kChars},
    {kTagNumericSet, "数設定", "numeric_set", kNumericSet, kFixed, kInNumericSet, kNoAction, 0, 0,
     0, 0, true, true, kBmpNumericSet, kBmpNone, VF::kNone, KP::kNone, RK::kNone},
}};

// Codes 0..4 with 3-byte combo texts; the unset row has an empty key.
constexpr std::array<ActionName, 5> kSwitchActions{{
    {kInNone, "未 ", ""},
    {kInOn, "ON ", "on"},
    {kInOff, "OFF", "off"},
    {kInSet, "SET", "set"},
    {kInReset, "RST", "rst"},
}};

constexpr std::array<ActionName, 3> kLampActions{{
    {kOutNone, "未 ", ""},
    {kOutLampOn, "ON ", "on"},
    {kOutLampOff, "OFF", "off"},
}};

// The free row has an empty key, and picture_kind_by_key refuses an empty key, so a key lookup
// never yields it.
constexpr std::array<PictureKindInfo, 4> kPictureKinds{{
    {kPicFree, "未定義", ""},
    {kPicText, "文字", "text"},
    {kPicLine, "ライン", "line"},
    {kPicBox, "ＢＯＸ", "box"},
}};

}  // namespace

std::span<const TagTypeInfo> tag_types() {
    return kTagTypes;
}

// No row has code 0, so a free slot gives nullptr, as an unknown code does.
const TagTypeInfo* tag_type_info(int32_t code) {
    const auto it = std::ranges::find(kTagTypes, code, &TagTypeInfo::code);
    return it == kTagTypes.end() ? nullptr : &*it;
}

// Code 0 has no row, so it also yields kOtherTypeName here, not kFreeTypeName.
std::string_view tag_type_name(int32_t code) {
    const TagTypeInfo* type = tag_type_info(code);
    return type != nullptr ? type->name : kOtherTypeName;
}

const TagTypeInfo* tag_type_by_key(std::string_view key) {
    const auto it = std::ranges::find(kTagTypes, key, &TagTypeInfo::key);
    return it == kTagTypes.end() ? nullptr : &*it;
}

// Only kFixed rows count. The switch codes 1..4 therefore give nullptr, while kInB10 (7), for
// example, gives the B10数入 row.
const TagTypeInfo* type_of_in_action(int32_t in_action) {
    for (const TagTypeInfo& t : kTagTypes)
        if (t.in_rule == kFixed && t.in_action == in_action) return &t;
    return nullptr;
}

// Output codes 3..7 map to the output rows; the lamp codes give nullptr because lamp rows use the
// kLamp rule.
const TagTypeInfo* type_of_out_action(int32_t out_action) {
    for (const TagTypeInfo& t : kTagTypes)
        if (t.out_rule == kFixed && t.out_action == out_action) return &t;
    return nullptr;
}

// The lamp codes are tested first because no kFixed row carries them. For example, kOutB10 gives
// kDoubleWord and kOutChar gives kChars.
ReadKind read_kind(int32_t out_action) {
    if (out_action == kOutLampOn || out_action == kOutLampOff) return RK::kBit;
    const TagTypeInfo* t = type_of_out_action(out_action);
    return t ? t->read : RK::kNone;
}

// A real type code is tried first. Keypad types give kBmpNone so their picture is not stretched to
// the tag, while Bit I/O and numeric-set types give their bitmap. Any other code is read as a lit
// code: 12 is lamp green (2) lit, which gives kBmpLampGreenLit. Code 11 gives the button's
// lit_bitmap, which is kBmpNone.
BitmapId stretched_bitmap(int32_t drawn_code) {
    if (const TagTypeInfo* t = tag_type_info(drawn_code))
        return t->keypad == KP::kNone ? t->bitmap : kBmpNone;
    // Below the lowest code a lit code cannot be.
    if (drawn_code < std::numeric_limits<int32_t>::min() + kLitTypeOffset) return kBmpNone;
    // The guard above keeps this subtraction from overflowing int32.
    const TagTypeInfo* unlit = tag_type_info(drawn_code - kLitTypeOffset);
    return unlit ? unlit->lit_bitmap : kBmpNone;
}

// Chooses the printf argument type from bits and signedness so that it matches the format. A
// 16-bit format keeps the low 16 bits: kB5 with 0xFFFF becomes int16 -1, giving "-00001", and kH4
// with 0x12345 gives "2345". kB10 with 0xFFFFFFFF gives "-0000000001".
std::string format_value(ValueFormat format, int64_t value) {
    const FormatInfo& f = format_info(format);
    if (format == VF::kNone) return {};
    char buf[16];
    int n = 0;
    if (f.bits == 16 && f.is_signed)
        n = std::snprintf(buf, sizeof buf, f.printf_format,
                          int{static_cast<int16_t>(value & 0xFFFF)});
    else if (f.bits == 16)
        n = std::snprintf(buf, sizeof buf, f.printf_format, unsigned(value & 0xFFFF));
    else if (f.is_signed)
        n = std::snprintf(buf, sizeof buf, f.printf_format,
                          int{static_cast<int32_t>(static_cast<uint32_t>(value))});
    else
        n = std::snprintf(buf, sizeof buf, f.printf_format, unsigned(static_cast<uint32_t>(value)));
    // snprintf reports a negative count on error, which becomes an empty string. The upper clamp
    // stays within the 15 characters the buffer holds before its NUL; the widest text is 11
    // characters.
    return std::string(buf, static_cast<std::size_t>(std::clamp(n, 0, int{sizeof buf} - 1)));
}

int32_t value_chars(ValueFormat format) {
    return format_info(format).chars;
}

int value_bits(ValueFormat format) {
    return format_info(format).bits;
}

TagEditor editor_of(int32_t code) {
    const TagTypeInfo* t = tag_type_info(code);
    return t ? t->editor : kNone;
}

bool has_label(int32_t code) {
    const TagTypeInfo* t = tag_type_info(code);
    // A code no type has (a damaged file) keeps the label rule of its range:
    // below the keypads a label is drawn, as for the Bit I/O tags.
    return t ? t->has_comment : code < kTagB5Input;
}

// A character output scales with its count: 20 characters give 160 x 16. A keypad gives its bitmap
// size, for example 140 x 170. Types with width 0, such as the Bit I/O and numeric-set tags, give
// nullopt.
std::optional<TagSize> fixed_size(const TagTypeInfo& type, int32_t char_count) {
    if (type.width_per_char != 0) return TagSize{type.width_per_char * char_count, type.height};
    if (type.width == 0) return std::nullopt;
    return TagSize{type.width, type.height};
}

std::span<const ActionName> switch_actions() {
    return kSwitchActions;
}

std::span<const ActionName> lamp_actions() {
    return kLampActions;
}

std::span<const PictureKindInfo> picture_kinds() {
    return kPictureKinds;
}

// Stops an empty key from matching the free row's empty key.
const PictureKindInfo* picture_kind_by_key(std::string_view key) {
    if (key.empty()) return nullptr;
    const auto it = std::ranges::find(kPictureKinds, key, &PictureKindInfo::key);
    return it == kPictureKinds.end() ? nullptr : &*it;
}

}  // namespace kestrel
