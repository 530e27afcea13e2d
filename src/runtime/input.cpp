#include "runtime/input.h"

#include <algorithm>

#include "runtime/keypad.h"
#include "runtime/refresh.h"

namespace kestrel {

namespace {

void write_bit(PlcShared& plc, const DeviceField& device, char bit_char) {
    queue_write(plc, device, kReqBit, bit_char, 0, 0, {});
}

void write_word(PlcShared& plc, const DeviceField& device, uint16_t value) {
    queue_write(plc, device, kReqWord, 0, value, 0, {});
}

void write_dword(PlcShared& plc, const DeviceField& device, uint32_t value) {
    queue_write(plc, device, kReqDoubleWord, 0, 0, value, {});
}

bool inside(const TagRecord& t, int x, int y) {
    return t.x < x && x < t.x2 && t.y < y && y < t.y2;
}

void press_tag(const InputTarget& to, const TagRecord& t, int x, int y) {
    PlcShared& plc = to.plc;
    KeypadEntries& e = to.entries;
    Canvas& canvas = to.host.canvas();
    const DeviceField device = in_field(t);
    switch (t.in_action) {
        case kInOn:
            write_bit(plc, device, '1');
            to.state.pending_device = device;
            to.state.pending_action = kReleaseWrite0;
            break;
        case kInOff:
            write_bit(plc, device, '0');
            to.state.pending_device = device;
            to.state.pending_action = kReleaseWrite1;
            break;
        case kInSet:
            write_bit(plc, device, '1');
            break;
        case kInReset:
            write_bit(plc, device, '0');
            break;
        case kInB5:
            if (press_b5_key(canvas, e, t.x, t.y, x, y)) {
                write_word(plc, device, static_cast<uint16_t>(e.b5));
                e.b5 = 0;
            }
            break;
        case kInH4:
            if (press_h4_key(canvas, e, t.x, t.y, x, y)) {
                write_word(plc, device, static_cast<uint16_t>(e.h4));
                e.h4 = 0;
            }
            break;
        case kInB10:
            if (press_b10_key(canvas, e, t.x, t.y, x, y)) {
                write_dword(plc, device, static_cast<uint32_t>(e.b10));
                e.b10 = 0;
            }
            break;
        case kInH8:
            if (press_h8_key(canvas, e, t.x, t.y, x, y)) {
                write_dword(plc, device, e.h8);
                e.h8 = 0;
            }
            break;
        case kInChar:
            if (press_char_key(canvas, e, t.x, t.y, x, y, t.char_count)) {
                queue_write(plc, device, kReqChar, 0, 0, 0, entry_text(e));
                e.text.fill(0);
            }
            break;
        case kInNumericSet:
            // The value is a 16-bit word stored zero-extended: the next word gets 0.
            write_dword(plc, device, static_cast<uint32_t>(t.time_value));
            break;
        default:
            break;
    }
}

}  // namespace

void press_tags(const InputTarget& to, int x, int y) {
    for (int i = 0; i < kSlotsPerPage; ++i) {
        // The page is read again for every slot: a press may have switched it.
        const TagRecord& t = to.doc.tag(to.doc.page(), i);
        if (t.in_action == kInNone && t.page_flag == 0) continue;
        if (!inside(t, x, y)) continue;
        press_tag(to, t, x, y);
        if (t.page_flag != 0 && !to.state.page_switch_done) {
            to.doc.current_page = clamp_page(t.page_no);
            to.state.page_switch_done = true;
            to.host.page_switched();
        }
    }
}

void release_tags(PlcShared& plc, InputState& state) {
    if (state.pending_action == kReleaseWrite0) write_bit(plc, state.pending_device, '0');
    if (state.pending_action == kReleaseWrite1) write_bit(plc, state.pending_device, '1');
    state.pending_action = kReleaseNone;
}

}  // namespace kestrel
