// What each tag type is: its name, the editor that edits it, the actions it
// takes, its size, its bitmap, how it shows a value, its keypad and what the
// refresh reads for it; the action and picture-kind names. One table that
// drawing, input, the refresh, the editors, the text descriptions and the dump
// all read: a new type is its code and one row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

// The pictures the tags are drawn with; the numbers name them to the canvas.
enum BitmapId : int {
    kBmpNone = 0,
    kBmpButton = 121,
    kBmpLampGreenLit = 122,
    kBmpLampGreen = 123,
    kBmpLampRed = 125,
    kBmpLampRedLit = 126,
    kBmpPblGreen = 127,
    kBmpPblGreenLit = 128,
    kBmpPblRed = 129,
    kBmpPblRedLit = 130,
    kBmpKeypadDecimal = 131,  // 140 x 170
    kBmpKeypadHex = 132,      // 140 x 238
    kBmpKeypadChar = 133,     // 295 x 154
    kBmpNumericSet = 151,
};

// How a numeric tag shows its value (an output its word, a keypad its entry).
enum class ValueFormat : uint8_t { kNone, kB5, kH4, kB10, kH8 };
// The value as the format shows it: B5 signed 16 bits "+00000", H4 "0000",
// B10 signed 32 bits "+0000000000", H8 "00000000"; empty for kNone.
std::string format_value(ValueFormat format, int64_t value);
// Characters of the widest text of the format (6, 4, 11, 8).
int32_t value_chars(ValueFormat format);
// 16 or 32: the bits the value takes in the PLC (one word or two).
int value_bits(ValueFormat format);

// The keypad an input type draws and takes keys from.
enum class KeypadKind : uint8_t { kNone, kDecimal, kHex, kChar };

// What the refresh reads for a tag's output action.
enum class ReadKind : uint8_t {
    kNone,
    kBit,         // a lamp: the word that holds its bit
    kWord,        // one word
    kDoubleWord,  // two words, low word first
    kChars,       // (count + 1) / 2 words of characters
};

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
    BitmapId bitmap;         // stretched to the tag, or the keypad's picture
    BitmapId lit_bitmap;     // a lamp lit; kBmpNone for a type that is never lit
    ValueFormat format;      // a numeric output's value or a numeric keypad's entry
    KeypadKind keypad;
    ReadKind read;  // what the refresh reads for the type's output action
};

// Every defined type in code order (the free slot, code 0, is not among them).
std::span<const TagTypeInfo> tag_types();
// nullptr for 0 and for codes no type has.
const TagTypeInfo* tag_type_info(int32_t code);
const TagTypeInfo* tag_type_by_key(std::string_view key);
// The type whose fixed input (output) action this is; nullptr for the switch
// and lamp actions, which several types share, and for unknown codes.
const TagTypeInfo* type_of_in_action(int32_t in_action);
const TagTypeInfo* type_of_out_action(int32_t out_action);
// What the refresh reads for an output action (kBit for the lamp actions).
ReadKind read_kind(int32_t out_action);
// The bitmap of a type code as drawn: a lamp's lit code (its code plus
// kLitTypeOffset) gives its lit bitmap; kBmpNone for a type drawn otherwise.
BitmapId stretched_bitmap(int32_t drawn_code);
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
// A type code's name ("BUTTON"), or kOtherTypeName for a code of no type.
std::string_view tag_type_name(int32_t code);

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
