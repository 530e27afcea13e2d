// The operator's left button outside drawing mode: presses of switches,
// keypads and numeric-setting buttons become writes in the write request
// queue; "ON"/"OFF" switches write again at the release; a tag may switch
// the page.
#pragma once

#include "plc/device.h"
#include "plc/plc_state.h"
#include "runtime/canvas.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

enum ReleaseAction : int { kReleaseNone = 0, kReleaseWrite0 = 1, kReleaseWrite1 = 2 };

struct InputState {
    DeviceField pending_device{};  // the momentary switch held down
    int pending_action = kReleaseNone;
    bool page_switch_done = false;  // one page switch per button press
};

// What a press asks of the window.
class InputHost {
  public:
    virtual ~InputHost() = default;
    // Keypad entry lines are drawn here.
    virtual Canvas& canvas() = 0;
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
// wherever the pointer is.
void release_tags(PlcShared& plc, InputState& state);

}  // namespace kestrel
