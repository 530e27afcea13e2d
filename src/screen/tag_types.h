// What each tag type is: its name, the editor that edits it, the actions it
// takes, its size; the action and picture-kind names. One table that the
// runtime, the editors, the text descriptions and the dump all read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kestrel {

// Tag type codes.
enum TagType : int32_t {
    kTagFree = 0,
    kTagButton = 1,
    kTagLampGreen = 2,
    kTagLampRed = 3,
    kTagPblGreen = 4,
    kTagPblRed = 5,
    kTagB5Input = 21,
    kTagH4Input = 22,
    kTagB10Input = 23,
    kTagH8Input = 24,
    kTagB5Output = 25,
    kTagH4Output = 26,
    kTagB10Output = 27,
    kTagH8Output = 28,
    kTagCharInput = 31,
    kTagCharOutput = 32,
    kTagNumericSet = 51,
};
// A lit lamp or button is drawn with its type code plus this.
constexpr int32_t kLitTypeOffset = 10;

// Input action codes.
enum InAction : int32_t {
    kInNone = 0,
    kInOn = 1,   // ON while pressed, OFF on release
    kInOff = 2,  // OFF while pressed, ON on release
    kInSet = 3,
    kInReset = 4,
    kInB5 = 5,
    kInH4 = 6,
    kInB10 = 7,
    kInH8 = 8,
    kInChar = 9,
    kInNumericSet = 10,
};

// Output action codes.
enum OutAction : int32_t {
    kOutNone = 0,
    kOutLampOn = 1,   // lit while the bit is ON
    kOutLampOff = 2,  // lit while the bit is OFF
    kOutB5 = 3,
    kOutH4 = 4,
    kOutB10 = 5,
    kOutH8 = 6,
    kOutChar = 7,
};

// Picture kinds.
enum PicKind : int32_t { kPicFree = 0, kPicText = 1, kPicLine = 2, kPicBox = 3 };

// A character tag holds 1..20 characters.
constexpr int32_t kMinCharCount = 1;
constexpr int32_t kMaxCharCount = 20;

// The editor dialog that owns a tag type (the free slot belongs to none).
enum class TagEditor { kNone, kBitIo, kNumericIo, kCharIo, kNumericSet };

// Where a tag's input or output action comes from.
enum class ActionRule {
    kNoAction,  // always 0
    kSwitch,    // the user picks "ON ", "OFF", "SET" or "RST"
    kLamp,      // the user picks "ON " or "OFF"
    kFixed,     // the type implies one code
};

struct TagTypeInfo {
    int32_t code;
    std::string_view name;  // the text the editors show, without the blanks that pad it
    std::string_view key;   // the name in text descriptions
    TagEditor editor;
    ActionRule in_rule;
    int32_t in_action;  // the code when in_rule is kFixed, else 0
    ActionRule out_rule;
    int32_t out_action;  // the code when out_rule is kFixed, else 0
    // A fixed size (keypads are their bitmaps, outputs one line of 8-pixel
    // characters); 0 x 0 when the editor's width and height fields choose it.
    int32_t width;
    int32_t height;
    int32_t width_per_char;  // character output: 8 pixels per character, else 0
    bool has_comment;        // shows comment comment_no as its label
    bool button_face;        // drawn as a button that shows a press at once
};

// Every defined type in code order (the free slot, code 0, is not among them).
std::span<const TagTypeInfo> tag_types();
// nullptr for 0 and for codes no type has.
const TagTypeInfo* tag_type_info(int32_t code);
const TagTypeInfo* tag_type_by_key(std::string_view key);
// The editor that edits this code; kNone for free slots and unknown codes.
TagEditor editor_of(int32_t code);
// True when the type draws its comment as a label; an unknown code below the
// keypad codes is drawn with a label as well.
bool has_label(int32_t code);

struct TagSize {
    int32_t width;
    int32_t height;
};
// The size a type fixes, for a character output from its count; empty when chosen.
std::optional<TagSize> fixed_size(const TagTypeInfo& type, int32_t char_count);

// The name shown for a free slot, and the one for a type of another editor.
inline constexpr std::string_view kFreeTypeName = "未定義";
inline constexpr std::string_view kOtherTypeName = "定義済";

// A switch or lamp action: its code, its 3-byte combo text and its description key.
struct ActionName {
    int32_t code;
    std::string_view text;
    std::string_view key;
};
// "未 ", "ON ", "OFF", "SET", "RST" (codes 0..4).
std::span<const ActionName> switch_actions();
// "未 ", "ON ", "OFF" (codes 0..2).
std::span<const ActionName> lamp_actions();
// The combo entry for an action code the list does not hold.
inline constexpr std::string_view kOtherActionText = "済 ";

struct PictureKindInfo {
    int32_t code;
    std::string_view name;  // without the blanks that pad it to 7 bytes
    std::string_view key;
};
// "未定義", "文字", "ライン", "ＢＯＸ" (codes 0..3).
std::span<const PictureKindInfo> picture_kinds();
const PictureKindInfo* picture_kind_by_key(std::string_view key);

}  // namespace kestrel
