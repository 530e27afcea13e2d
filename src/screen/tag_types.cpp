#include "screen/tag_types.h"

#include <algorithm>
#include <array>

namespace kestrel {

namespace {

using enum ActionRule;
using enum TagEditor;

constexpr int32_t kCharWidth = 8;    // one character of a character output
constexpr int32_t kLineHeight = 16;  // one line of tag text

constexpr std::array<TagTypeInfo, 16> kTagTypes{{
    {kTagButton, "BUTTON", "button", kBitIo, kSwitch, 0, kNoAction, 0, 0, 0, 0, true, true},
    {kTagLampGreen, "LAMP緑", "lamp_green", kBitIo, kNoAction, 0, kLamp, 0, 0, 0, 0, true, true},
    {kTagLampRed, "LAMP赤", "lamp_red", kBitIo, kNoAction, 0, kLamp, 0, 0, 0, 0, true, true},
    {kTagPblGreen, "PBL-緑", "pbl_green", kBitIo, kSwitch, 0, kLamp, 0, 0, 0, 0, true, true},
    {kTagPblRed, "PBL-赤", "pbl_red", kBitIo, kSwitch, 0, kLamp, 0, 0, 0, 0, true, true},
    // Keypads are as large as their bitmaps.
    {kTagB5Input, "B5数入", "b5_in", kNumericIo, kFixed, kInB5, kNoAction, 0, 140, 170, 0, false,
     false},
    {kTagH4Input, "H4数入", "h4_in", kNumericIo, kFixed, kInH4, kNoAction, 0, 140, 238, 0, false,
     false},
    {kTagB10Input, "B10数入", "b10_in", kNumericIo, kFixed, kInB10, kNoAction, 0, 140, 170, 0,
     false, false},
    {kTagH8Input, "H8数入", "h8_in", kNumericIo, kFixed, kInH8, kNoAction, 0, 140, 238, 0, false,
     false},
    // Outputs are one line of their widest text: "+00000", "0000", "+0000000000", "00000000".
    {kTagB5Output, "B5数出", "b5_out", kNumericIo, kNoAction, 0, kFixed, kOutB5, 6 * kCharWidth,
     kLineHeight, 0, false, false},
    {kTagH4Output, "H4数出", "h4_out", kNumericIo, kNoAction, 0, kFixed, kOutH4, 4 * kCharWidth,
     kLineHeight, 0, false, false},
    {kTagB10Output, "B10数出", "b10_out", kNumericIo, kNoAction, 0, kFixed, kOutB10,
     11 * kCharWidth, kLineHeight, 0, false, false},
    {kTagH8Output, "H8数出", "h8_out", kNumericIo, kNoAction, 0, kFixed, kOutH8, 8 * kCharWidth,
     kLineHeight, 0, false, false},
    {kTagCharInput, "文字入", "char_in", kCharIo, kFixed, kInChar, kNoAction, 0, 295, 154, 0, false,
     false},
    {kTagCharOutput, "文字出", "char_out", kCharIo, kNoAction, 0, kFixed, kOutChar, 0, kLineHeight,
     kCharWidth, false, false},
    {kTagNumericSet, "数設定", "numeric_set", kNumericSet, kFixed, kInNumericSet, kNoAction, 0, 0,
     0, 0, true, true},
}};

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

const TagTypeInfo* tag_type_info(int32_t code) {
    const auto it = std::ranges::find(kTagTypes, code, &TagTypeInfo::code);
    return it == kTagTypes.end() ? nullptr : &*it;
}

const TagTypeInfo* tag_type_by_key(std::string_view key) {
    const auto it = std::ranges::find(kTagTypes, key, &TagTypeInfo::key);
    return it == kTagTypes.end() ? nullptr : &*it;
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

const PictureKindInfo* picture_kind_by_key(std::string_view key) {
    if (key.empty()) return nullptr;
    const auto it = std::ranges::find(kPictureKinds, key, &PictureKindInfo::key);
    return it == kPictureKinds.end() ? nullptr : &*it;
}

}  // namespace kestrel
