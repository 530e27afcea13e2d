#include "runtime/input.h"

#include <algorithm>
#include <span>

#include "runtime/keypad.h"
#include "runtime/refresh.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Queues a write and notes why it goes nowhere: refused by a full queue, or
// queued ON-LINE with writing locked, where the worker logs it and drops it.
void write(PlcShared& plc, InputState& state, const DeviceField& device, const NewValue& value) {
    if (!queue_write(plc, device, value))
        state.refusal = WriteRefusal::kQueueFull;
    else if (plc.mode() == Mode::kOnline &&
             plc.settings.write_mode.load(std::memory_order_acquire) == 0)
        state.refusal = WriteRefusal::kLocked;
}

bool inside(const TagRecord& t, int x, int y) {
    return t.x < x && x < t.x2 && t.y < y && y < t.y2;
}

// A key of the keypad tag t, clicked or typed: the entry changes as the key
// says, and CR writes it, as one word or two as its format takes.
void press_keypad(const InputTarget& to, const TagRecord& t, int key) {
    const TagTypeInfo* type = type_of_in_action(t.in_action);
    if (type == nullptr) return;
    PlcShared& plc = to.plc;
    KeypadEntries& e = to.entries;
    const DeviceField device = in_field(t);
    // The entry line shows what the key did, before a write goes out.
    const auto shown = [&](const KeyOutcome& outcome) {
        if (outcome.refused) to.host.beep();
        if (outcome.line) to.host.show_entry_line(t.x, t.y, *outcome.line);
        return outcome.enter;
    };
    if (type->keypad == KeypadKind::kChar) {
        if (shown(char_key(e, key, t.char_count))) {
            write(plc, to.state, device, NewValue::chars(entry_text(e)));
            e.text.fill(0);
        }
        return;
    }
    if (!shown(numeric_key(e, type->format, key))) return;
    const auto value = static_cast<uint32_t>(entry_value(e, type->format));
    if (value_bits(type->format) == 16)
        write(plc, to.state, device, NewValue::word_value(static_cast<uint16_t>(value)));
    else
        write(plc, to.state, device, NewValue::dword_value(value));
    clear_entry(e, type->format);
}

// A press shows on the face of a type drawn as a button (the Bit I/O types and
// the numeric-setting button) when the tag acts on a press: a switch action or
// the numeric setting.
bool has_button_face(const TagRecord& t) {
    const TagTypeInfo* type = tag_type_info(t.tag_type);
    if (!type || !type->button_face) return false;
    const int action = t.in_action;  // by value: the record is packed
    if (action == kInNumericSet) return true;
    const std::span<const ActionName> switches = switch_actions();
    return action != kInNone &&
           std::ranges::find(switches, action, &ActionName::code) != switches.end();
}

void show_pressed(const InputTarget& to, const TagRecord& t) {
    const int32_t x = clamp_coord(t.x), y = clamp_coord(t.y);
    to.host.show_pressed(Rect{x, y, x + clamp_coord(t.width), y + clamp_coord(t.height)});
    to.state.pressed_drawn = true;
}

void press_tag(const InputTarget& to, const TagRecord& t, int slot, int x, int y) {
    PlcShared& plc = to.plc;
    const DeviceField device = in_field(t);
    if (has_button_face(t)) show_pressed(to, t);
    if (const KeypadLayout* pad = keypad_of(t.in_action)) {
        // Tag positions come from the file: subtract in 64 bits.
        press_keypad(to, t, keypad_key_at(*pad, int64_t{x} - t.x, int64_t{y} - t.y));
        // The keyboard types into the keypad clicked last.
        to.state.typing_page = to.doc.page();
        to.state.typing_slot = slot;
        return;
    }
    switch (t.in_action) {
        case kInOn:
            write(plc, to.state, device, NewValue::bit(true));
            to.state.pending_device = device;
            to.state.pending_action = kReleaseWrite0;
            break;
        case kInOff:
            write(plc, to.state, device, NewValue::bit(false));
            to.state.pending_device = device;
            to.state.pending_action = kReleaseWrite1;
            break;
        case kInSet:
            write(plc, to.state, device, NewValue::bit(true));
            break;
        case kInReset:
            write(plc, to.state, device, NewValue::bit(false));
            break;
        case kInNumericSet:
            // The value is a 16-bit word stored zero-extended: the next word gets 0.
            write(plc, to.state, device,
                  NewValue::dword_value(static_cast<uint32_t>(numeric_set_value(t))));
            break;
        default:
            break;
    }
}

}  // namespace

std::string_view write_refusal_text(WriteRefusal refusal) {
    switch (refusal) {
        case WriteRefusal::kLocked:
            return "書込禁止 (モニタモード)";
        case WriteRefusal::kQueueFull:
            return "書込待ちが一杯です";
        case WriteRefusal::kNone:
            break;
    }
    return {};
}

void press_tags(const InputTarget& to, int x, int y) {
    to.state.refusal = WriteRefusal::kNone;
    for (int i = 0; i < kSlotsPerPage; ++i) {
        // The page is read again for every slot: a press may have switched it.
        const TagRecord& t = to.doc.tag(to.doc.page(), i);
        if (t.in_action == kInNone && t.page_flag == 0) continue;
        if (!inside(t, x, y)) continue;
        press_tag(to, t, i, x, y);
        if (t.page_flag != 0 && !to.state.page_switch_done) {
            to.doc.current_page = clamp_page(t.page_no);
            to.state.page_switch_done = true;
            to.host.page_switched();
        }
    }
}

bool release_tags(PlcShared& plc, InputState& state) {
    if (state.pending_action == kReleaseWrite0)
        write(plc, state, state.pending_device, NewValue::bit(false));
    if (state.pending_action == kReleaseWrite1)
        write(plc, state, state.pending_device, NewValue::bit(true));
    state.pending_action = kReleaseNone;
    const bool repaint = state.pressed_drawn;
    state.pressed_drawn = false;
    return repaint;
}

bool type_into_keypad(const InputTarget& to, int typed) {
    const InputState& st = to.state;
    if (st.typing_slot < 0 || st.typing_page != to.doc.page()) return false;
    const TagRecord& t = to.doc.tag(st.typing_page, st.typing_slot);
    const KeypadLayout* pad = keypad_of(t.in_action);
    if (pad == nullptr) return false;  // the tag was changed since its click
    const int key = keypad_key_typed(*pad, typed);
    if (key == kKeyNone) return false;
    to.state.refusal = WriteRefusal::kNone;
    press_keypad(to, t, key);
    return true;
}

}  // namespace kestrel
