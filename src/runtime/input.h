// The operator's left button outside drawing mode: presses of switches,
// keypads and numeric-setting buttons become writes in the write request
// queue; "ON"/"OFF" switches write again at the release; a tag may switch
// the page.
#pragma once

#include <string_view>

#include "plc/device.h"
#include "plc/plc_state.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

enum ReleaseAction : int { kReleaseNone = 0, kReleaseWrite0 = 1, kReleaseWrite1 = 2 };

// Why a write of the operator's went nowhere; the window says so in its status bar.
enum class WriteRefusal { kNone, kLocked, kQueueFull };
// "書込禁止 (モニタモード)", "書込待ちが一杯です"; empty for kNone.
std::string_view write_refusal_text(WriteRefusal refusal);
// A write the worker took but could not send (the PLC link is down).
inline constexpr std::string_view kUnsentWriteText = "書込は送信されませんでした (通信異常)";

struct InputState {
    DeviceField pending_device{};  // the momentary switch held down
    int pending_action = kReleaseNone;
    bool page_switch_done = false;  // one page switch per button press
    bool pressed_drawn = false;     // a button face is drawn pressed until the release
    // The keypad clicked last, which keys typed on the keyboard go to.
    int typing_page = -1;
    int typing_slot = -1;
    // The last press's (or key's) write that was refused: ON-LINE with writing
    // locked (the worker drops it), or the write queue full.
    WriteRefusal refusal = WriteRefusal::kNone;
};

// What a press asks of the window. Input changes the state and says what now
// looks different; the window draws it.
class InputHost {
  public:
    virtual ~InputHost() = default;
    // The entry line of the keypad tag at (tag_x, tag_y) shows `line` now.
    virtual void show_entry_line(int32_t tag_x, int32_t tag_y, const EntryLine& line) = 0;
    // A button face is held down: show it pressed at once, before any answer
    // of the PLC can light a lamp.
    virtual void show_pressed(const Rect& face) = 0;
    // A keypad refused a key.
    virtual void beep() = 0;
    // The current page has changed: rebuild the read lists and repaint it now.
    virtual void page_switched() = 0;
};

struct InputTarget {
    ScreenDocument& doc;
    PlcShared& plc;
    KeypadEntries& entries;
    InputState& state;
    InputHost& host;
};

// The button went down at (x, y): every tag of the current page whose area
// holds the point strictly inside is pressed, in slot order. After a page
// switch the scan goes on with the next slot of the new page.
void press_tags(const InputTarget& target, int x, int y);
// The button came up: the pending release of an "ON"/"OFF" switch is written,
// wherever the pointer is. True when a face was drawn pressed: the caller
// repaints the page, which draws it released.
bool release_tags(PlcShared& plc, InputState& state);

// A key typed on the keyboard (a character, or kKeyCr, kKeyClr, kKeyBs of
// keypad.h for Enter, Escape and Backspace) acts as the same key of the keypad
// clicked last, when that keypad is on the current page and has the key.
// False when no keypad took it.
bool type_into_keypad(const InputTarget& target, int typed);

}  // namespace kestrel
