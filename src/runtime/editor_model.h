// What the tag and picture editor models share: the control ids, the answer
// to a button, the texts of the controls, and how an edit field is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/help_topic.h"

namespace kestrel {

// Control ids of the editor dialogs.
enum EditorControl : int {
    kIdRegister = 301,       // "登録"
    kIdClose = 302,          // "閉じる"
    kIdHelp = 303,           // "ﾍﾙﾌﾟ"
    kIdMouse = 304,          // "マウス"
    kIdPrev = 305,           // "前"
    kIdNext = 306,           // "次"
    kIdInDevUp = 307,        // "+" of the switch or input device
    kIdInDevDown = 308,      // "-"
    kIdOutDevUp = 309,       // "+" of the lamp or output device
    kIdOutDevDown = 310,     // "-"
    kIdCommentUp = 311,      // "+" of the comment number
    kIdCommentDown = 312,    // "-"
    kIdCancel = 313,         // "取消"
    kIdCommentSearch = 314,  // "番号検索"
    kIdCountUp = 315,        // "+" of the character count
    kIdCountDown = 316,      // "-"
    kIdMove = 326,           // "移動" in the tag editors, "絵画" in the picture editor
    kIdPageUp = 332,         // "+" of the page number
    kIdPageDown = 333,       // "-"
    kIdCopy = 336,
    kIdPaste = 337,
    kIdTagNo = 401,  // the tag or picture number
    kIdX = 402,
    kIdY = 403,
    kIdCommentNo = 404,
    kIdComment = 405,
    kIdInDevNo = 406,
    kIdOutDevNo = 407,
    kIdTime = 408,    // "TIME" of a Bit I/O tag, "設定数値" of a numeric-setting button
    kIdPageNo = 435,  // the switch page; the picture editor's text uses the same id
    kIdCharCount = 436,
    kIdX2 = 440,
    kIdY2 = 441,
    kIdType = 601,
    kIdWidth = 602,
    kIdHeight = 603,
    kIdInLetter = 604,
    kIdInAction = 605,
    kIdOutLetter = 606,
    kIdOutAction = 607,
    kIdAuto = 621,
    kIdOff = 622,   // "OFF" of a Bit I/O tag, "HEX" of a numeric-setting button
    kIdPage = 623,  // "PAGE" of a Bit I/O tag, "符号付" of a numeric-setting button

    // The numeric-setting button's editor puts its own controls where the Bit
    // I/O editor has TIME, OFF and PAGE.
    kIdSetValue = kIdTime,   // "設定数値"
    kIdSetHex = kIdOff,      // "HEX"
    kIdSetSigned = kIdPage,  // "符号付"
};
// The picture editor's multi-line text field.
constexpr int kIdPictureText = kIdPageNo;

enum class ControlKind { kEdit, kMultiLineEdit, kCombo, kCheckBox, kButton };

// One control of an editor dialog and where it sits: the dialog is a column
// of areas (titled ones are groups), each a grid in reading order. An edit or
// combo with a label has the label in `column` and itself in the next cells;
// without a label, and a button or check box, sits in `column` itself.
struct EditorControlInfo {
    int id;
    ControlKind kind;
    std::string_view label;  // the label of an edit or combo, the text of a button or box
    int area;                // index into the editor's area titles
    int row;                 // within the area
    int column;
    int span = 1;  // grid cells the control itself takes
};

// What the dialog does after a button.
enum class EditorOutcome {
    kStay,      // show the model's texts again and stay open
    kClose,     // end the dialog
    kHandOver,  // end the dialog: the mouse editing takes over (see EditRequest)
    kHelp,      // open the help at the editor's topic and stay
};

struct EditorAnswer {
    EditorOutcome outcome = EditorOutcome::kStay;
    // Not empty: show it in a message box; nothing was stored or handed over.
    std::string message;
    // Not empty: ask it, with No as the default button (and Cancel as well when
    // `with_cancel`), and pass the reply to the model's reply(); nothing was
    // stored yet.
    std::string question;
    bool with_cancel = false;
    // The work copy went into the document: the page shows it at once.
    bool stored = false;
};

// The reply to an EditorAnswer's question.
enum class EditorReply { kYes, kNo, kCancel };

// Shown when the typed tag or picture number is negative; nothing is stored
// then (a number held at 0 would write over slot 0).
inline constexpr const char* kNumberRangeText = "番号は0～99で入力して下さい";
// Asked before a tag editor writes over a slot that holds another editor's tag.
std::string overwrite_question_text(int slot, std::string_view type_name);

// Shown when a comment or picture text holds a character the screen file
// cannot store; nothing is stored then.
inline constexpr const char* kUnmappableText =
    "シフトJISで表せない文字があるため登録できません。その文字を直して下さい。";

// The texts, check marks and lists of a dialog's controls, by control id.
class ControlTexts {
  public:
    const std::string& text(int id) const;
    void set_text(int id, std::string text);
    bool checked(int id) const;
    void set_checked(int id, bool on);
    std::span<const std::string> items(int id) const;
    void set_items(int id, std::vector<std::string> items);

  private:
    std::map<int, std::string> texts_;
    std::map<int, bool> checks_;
    std::map<int, std::vector<std::string>> items_;
};

// How an edit field is read: its first max_bytes bytes (the digits and signs
// that a number may hold are single bytes), then blanks, an optional sign and
// the digits up to the first other character; no digits read as 0.
int64_t read_decimal(std::string_view text, std::size_t max_bytes);
// Hexadecimal digits of either case up to the first other character; no sign.
int64_t read_hex(std::string_view text, std::size_t max_bytes);
// The CP932 bytes of a combo's text cut to max_bytes (never half a character);
// empty when the text holds a character CP932 lacks.
std::optional<std::string> combo_bytes(std::string_view utf8, std::size_t max_bytes);
// A combo entry padded with blanks to `width` CP932 bytes.
std::string padded_entry(std::string_view utf8, std::size_t width);
// "%d".
std::string decimal_text(int64_t value);
// False when a typed tag or picture number is negative.
bool slot_number_in_range(std::string_view text);

}  // namespace kestrel
