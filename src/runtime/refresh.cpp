/*
 * Turns the current page's tags into two lists: read lists for the PLC worker (prepare_page) and
 * the display table for the timer tick (build_display_table). detect_changes copies the device
 * image words into that table and marks what needs redrawing, and draw_display_entry draws one
 * entry. refresh_tick runs each tick in a fixed order: status text, stale switch, due delayed
 * writes, change detection, then a redraw pass. A lit page-switching lamp rebuilds both lists in
 * the middle of that pass.
 */
#include "runtime/refresh.h"

#include <algorithm>
#include <cstdio>

#include "plc/mc_request.h"

namespace kestrel {

// Byte 0 holds the letter, and the next kDevNoChars bytes hold the device number text.
DeviceField out_field(const TagRecord& t) {
    DeviceField f;
    f.bytes[0] = t.out_dev_letter;
    std::copy(t.out_dev_no, t.out_dev_no + kDevNoChars, f.bytes.begin() + 1);
    return f;
}

DeviceField in_field(const TagRecord& t) {
    DeviceField f;
    f.bytes[0] = t.in_dev_letter;
    std::copy(t.in_dev_no, t.in_dev_no + kDevNoChars, f.bytes.begin() + 1);
    return f;
}

namespace {

// Words of a character output: (char_count + 1) / 2, kept within what a
// display entry holds (a damaged file may carry any count).
int32_t char_words(int32_t char_count) {
    // The sum is done in 64 bits so that the largest count cannot overflow. For example, 5
    // characters give 3 words, 25 give 13, which is clamped to 10, and a negative count gives 0.
    return static_cast<int32_t>(
        std::clamp<int64_t>((static_cast<int64_t>(char_count) + 1) / 2, 0, kDisplayWords));
}

bool is_lamp(int32_t out_action) {
    return read_kind(out_action) == ReadKind::kBit;
}

}  // namespace

void prepare_page(const ScreenDocument& doc, PlcShared& plc) {
    const int page = doc.page();
    plc.bit_list.clear();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const TagRecord& t = doc.tag(page, i);
        if (!is_lamp(t.out_action) || !is_bit_device(t.out_dev_letter)) continue;
        // Lamps with numbers 32 and 47 of the same bit letter both fall in word 2 and share one
        // entry. The search is linear over the entries listed so far.
        const BitReadEntry e{t.out_dev_letter,
                             static_cast<uint32_t>(device_number(out_field(t))) / 16};
        bool known = false;
        for (int k = 0; k < plc.bit_list.count() && !known; ++k)
            known = plc.bit_list.at(k) == e;
        if (!known) plc.bit_list.append(e);
    }
    // Word and double-word lists are not deduplicated: each matching tag adds one entry, in slot
    // order.
    const auto fill = [&](ReadList<DeviceField>& list, ReadKind read) {
        list.clear();
        for (int i = 0; i < kSlotsPerPage; ++i) {
            const TagRecord& t = doc.tag(page, i);
            if (read_kind(t.out_action) == read && is_word_letter(t.out_dev_letter))
                list.append(out_field(t));
        }
    };
    fill(plc.word_list, ReadKind::kWord);
    fill(plc.dword_list, ReadKind::kDoubleWord);
    plc.char_list.clear();
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const TagRecord& t = doc.tag(page, i);
        if (read_kind(t.out_action) == ReadKind::kChars && is_word_letter(t.out_dev_letter))
            plc.char_list.append(
                CharReadEntry{out_field(t), static_cast<uint32_t>(char_words(t.char_count))});
    }
    // The notification comes only after all four lists have been rebuilt.
    plc.wake.notify();
}

void build_display_table(const ScreenDocument& doc, RuntimeState& rt) {
    const int page = doc.page();
    rt.display_count = 0;
    for (int i = 0; i < kSlotsPerPage; ++i) {
        const TagRecord& t = doc.tag(page, i);
        DisplayEntry& e = rt.display[i];
        // Every slot is reset, so an entry from the previous page never survives. Values start at
        // 0, so the next detect_changes reports every nonzero word.
        e = DisplayEntry{};
        if (t.out_action == kOutNone) continue;
        const int32_t n = device_number(out_field(t));
        const bool bit = is_bit_device(t.out_dev_letter);
        e.kind = t.out_action;
        e.dev_letter = t.out_dev_letter;
        // Bit number 35 gives word 2 and mask 1 << 3 = 0x0008.
        e.word_index = bit ? n / 16 : n;
        e.bit_mask = static_cast<uint16_t>(bit ? 1u << (n % 16) : 0u);
        const ReadKind read = read_kind(e.kind);
        e.word_count = read == ReadKind::kDoubleWord ? 2
                       : read == ReadKind::kChars    ? char_words(t.char_count)
                                                     : 1;
        // The count ends after the last shown slot, and free slots in between stay as zeroed
        // entries.
        rt.display_count = i + 1;
    }
}

bool detect_changes(const DeviceImages& images, RuntimeState& rt) {
    bool changed = false;
    const int count = std::clamp(rt.display_count, 0, kSlotsPerPage);
    for (int i = 0; i < count; ++i) {
        DisplayEntry& e = rt.display[i];
        e.changed = false;
        if (e.kind == 0 || e.word_index < 0) continue;
        // A bit letter reads one word, the one holding its bit. A letter that is neither bit nor
        // word reads nothing.
        const int words = is_bit_device(e.dev_letter) ? 1
                          : is_word_letter(e.dev_letter)
                              ? std::clamp(e.word_count, 0, kDisplayWords)
                              : 0;
        for (int j = 0; j < words; ++j) {
            const auto w = images.load(e.dev_letter, static_cast<uint32_t>(e.word_index) + j);
            if (!w || *w == e.values[j]) continue;  // beyond the image: nothing to show
            // A lamp shows one bit of its word: the other fifteen change nothing drawn.
            e.changed = e.changed || !is_lamp(e.kind) || ((*w ^ e.values[j]) & e.bit_mask) != 0;
            e.values[j] = *w;
            changed = true;
        }
    }
    return changed;
}

bool lamp_lit(const DisplayEntry& e) {
    const bool on = (e.values[0] & e.bit_mask) != 0;
    // Any kind other than kOutLampOn reads as lit while the bit is 0, so callers test is_lamp
    // first.
    return e.kind == kOutLampOn ? on : !on;
}

int32_t display_value(const DisplayEntry& e) {
    if (read_kind(e.kind) == ReadKind::kDoubleWord)
        return static_cast<int32_t>(static_cast<uint32_t>(e.values[1]) << 16 | e.values[0]);
    return e.values[0];
}

void fill_char_display(const DisplayEntry& e, CharDisplay& char_display) {
    // All ten words are always written. Words beyond the entry's count are never loaded, so they
    // stay 0 and show as spaces.
    for (int k = 0; k < kDisplayWords; ++k) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(e.values[k] & 0xFF),
                                  static_cast<uint8_t>(e.values[k] >> 8)};
        for (int b = 0; b < 2; ++b)
            char_display.bytes[2 * k + b] = static_cast<char>(bytes[b] < 0x1C ? ' ' : bytes[b]);
    }
}

void draw_display_entry(Canvas& canvas, CharDisplay& char_display, const KeypadEntries& entries,
                        const ScreenDocument& doc, const TagRecord& t, const DisplayEntry& e,
                        bool stale) {
    const TagDrawContext ctx{char_display, entries};
    switch (read_kind(e.kind)) {
        case ReadKind::kBit:
            // A lit lamp is drawn with its type code raised by kLitTypeOffset. Lamps draw their
            // label whether lit or not.
            draw_tag(canvas, ctx, lamp_lit(e) ? t.tag_type + kLitTypeOffset : t.tag_type, t.x, t.y,
                     t.width, t.height, 0);
            draw_label(canvas, doc, t.x, t.y, t.width, t.height, t.comment_no);
            break;
        case ReadKind::kWord:
        case ReadKind::kDoubleWord:
            draw_tag(canvas, ctx, t.tag_type, t.x, t.y, t.width, t.height, display_value(e));
            break;
        case ReadKind::kChars:
            fill_char_display(e, char_display);
            draw_tag(canvas, ctx, t.tag_type, t.x, t.y, t.width, t.height, t.char_count);
            break;
        case ReadKind::kNone:
            // Returns before the stale mark, so an entry with nothing to show is never marked.
            return;
    }
    if (stale)
        canvas.draw_stale({clamp_coord(t.x), clamp_coord(t.y), clamp_coord(int64_t{t.x} + t.width),
                           clamp_coord(int64_t{t.y} + t.height)});
}

namespace {

void show_error_state(const ScreenDocument& doc, const PlcShared& plc, RuntimeState& rt,
                      RefreshHost& host) {
    const int32_t error = plc.error_number.load(std::memory_order_acquire);
    if (error != 0) {
        char text[160];
        const int n =
            std::snprintf(text, sizeof text, kCommErrorFormat, error,
                          static_cast<unsigned>(plc.end_code.load(std::memory_order_acquire)));
        // What the number means follows it, for a reader without the table at hand.
        if (n > 0 && static_cast<std::size_t>(n) < sizeof text)
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %s",
                          result_text(error));
        host.set_status_text(text);
        rt.error_shown = true;
    } else if (rt.error_shown) {
        host.set_status_text(doc.file_name);
        rt.error_shown = false;
    }
}

void run_delayed_writes(PlcShared& plc, RuntimeState& rt) {
    for (DelayedWrite& d : rt.delayed) {
        if (d.countdown == 0) continue;
        // A countdown of 3 goes to 2 and then 1, and the write is queued on the third tick after
        // it was set.
        if (d.countdown > 1) {
            --d.countdown;
            continue;
        }
        queue_write(plc, d.device, NewValue::bit(d.bit_on));
        d.countdown = 0;
    }
}

void auto_write(const TagRecord& t, PlcShared& plc, RuntimeState& rt) {
    if (t.auto_flag == 0) return;
    const bool bit_on = t.off_flag == 0;
    if (t.time_value == 0) {
        queue_write(plc, in_field(t), NewValue::bit(bit_on));
        return;
    }
    // A slot still counting is overwritten: the table holds the ten latest.
    const int pos = std::clamp(rt.delayed_position, 0, kDelayedSlots - 1);
    rt.delayed[pos] = DelayedWrite{in_field(t), bit_on, static_cast<uint32_t>(t.time_value)};
    rt.delayed_position = (pos + 1) % kDelayedSlots;
}

}  // namespace

bool refresh_tick(ScreenDocument& doc, PlcShared& plc, RuntimeState& rt,
                  const RefreshTarget& target) {
    // The status text is kept current in every mode, drawing mode included.
    show_error_state(doc, plc, rt, target.host);
    if (plc.mode() == Mode::kDrawing) return false;
    const bool stale =
        plc.mode() == Mode::kOnline && plc.error_number.load(std::memory_order_acquire) != 0;
    if (stale != rt.stale) {
        rt.stale = stale;
        target.host.full_repaint();  // every value tag in its new look
        // The tick that switches the stale look only repaints. Detection waits for the next tick.
        return false;
    }
    // Due writes are queued before detection, so they go out even on a tick in which nothing
    // changed.
    run_delayed_writes(plc, rt);
    if (!detect_changes(plc.images, rt)) return false;

    // The count and the page are read again for every entry: a lamp may switch
    // the page, and the pass goes on with the next slot of the new page (whose
    // full repaint drew it all).
    bool switched = false;
    for (int i = 0; i < std::min(rt.display_count, kSlotsPerPage); ++i) {
        const DisplayEntry& e = rt.display[i];
        const TagRecord& t = doc.tag(doc.page(), i);
        if (e.changed && !switched)
            draw_display_entry(target.canvas, target.char_display, target.entries, doc, t, e,
                               rt.stale);
        // Every lit lamp queues its automatic write again on each tick in which any word changed,
        // not only when its own bit changed.
        if (!is_lamp(e.kind) || !lamp_lit(e)) continue;
        auto_write(t, plc, rt);
        if (e.kind == kOutLampOn && t.page_flag != 0) {
            // The page number is clamped, and both lists are rebuilt for the new page before the
            // window repaints it.
            doc.current_page = clamp_page(t.page_no);
            prepare_page(doc, plc);
            build_display_table(doc, rt);
            target.host.full_repaint();
            switched = true;
        }
    }
    return true;
}

}  // namespace kestrel
