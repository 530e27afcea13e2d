// The refresh cycle: what a page shows is listed for the worker (read lists)
// and for the tick (display table); every tick queues the automatic writes that
// fell due, compares the images with what the screen last showed and, when
// anything changed, redraws the tags whose values changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "plc/device.h"
#include "plc/plc_state.h"
#include "runtime/canvas.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"

namespace kestrel {

constexpr int kDisplayWords = 10;  // a character output shows at most 20 bytes
constexpr int kDelayedSlots = 10;
inline constexpr const char* kCommErrorFormat = "PLC通信異常 エラー番号:%02d:%04X";

// One tag slot of the current page as the tick sees it.
struct DisplayEntry {
    int32_t kind = 0;  // the tag's out_action; 0 = not shown
    char dev_letter = 0;
    int32_t word_index = 0;  // bit letter: number / 16; word letter: number
    int32_t word_count = 0;  // 2 for 32-bit outputs, the words of a character output, else 1
    uint16_t bit_mask = 0;   // bit letters only
    std::array<uint16_t, kDisplayWords> values{};  // the words last shown
    // What it shows differs from what the screen shows (set by detect_changes):
    // a lamp's bit, or any word of another output.
    bool changed = false;
};

// An AUTO write waiting for its countdown (refresh ticks) to run out.
struct DelayedWrite {
    DeviceField device{};
    bool bit_on = false;
    uint32_t countdown = 0;  // 0 = idle
};

struct RuntimeState {
    std::array<DisplayEntry, kSlotsPerPage> display{};
    int display_count = 0;  // last shown slot + 1
    std::array<DelayedWrite, kDelayedSlots> delayed{};
    int delayed_position = 0;  // the slot the next delayed write takes
    bool error_shown = false;  // the status bar shows the error text
    // ON-LINE and the last exchange failed: the values shown may be out of date.
    bool stale = false;
};

// A tag's output device (the one it shows) and input device (the one it writes).
DeviceField out_field(const TagRecord& t);
DeviceField in_field(const TagRecord& t);

// Rebuilds the four read lists from the current page, in slot order. Lamps on
// the same word of the same letter share one bit entry.
void prepare_page(const ScreenDocument& doc, PlcShared& plc);
// Rebuilds the display table from the current page; values start at 0.
void build_display_table(const ScreenDocument& doc, RuntimeState& rt);
// Takes every displayed word from the images into `values`; true when any
// differed, and each entry marked `changed` whose drawing differs. Words
// beyond an image are skipped. A full repaint calls it right after
// build_display_table to load the values it draws.
bool detect_changes(const DeviceImages& images, RuntimeState& rt);

// What a display entry shows, for the tick and the full repaint.
// A lamp (kOutLampOn) is lit while its bit is 1, a kOutLampOff lamp while it is 0.
bool lamp_lit(const DisplayEntry& e);
// B5 and H4 outputs show the 16-bit word; B10 and H8 the 32-bit value (high word second).
int32_t display_value(const DisplayEntry& e);
// A character output: the 20 bytes of the ten words, low byte first, bytes below
// 0x1C as spaces.
void fill_char_display(const DisplayEntry& e, CharDisplay& char_display);

// Draws a displaying tag with its entry's values, as both the tick and the full
// repaint do: lamps with their lit type code and label, character outputs
// after filling the character display. An entry without output draws nothing.
// `stale`: the values may be out of date, and the tag says so.
void draw_display_entry(Canvas& canvas, CharDisplay& char_display, const KeypadEntries& entries,
                        const ScreenDocument& doc, const TagRecord& tag, const DisplayEntry& e,
                        bool stale = false);

// What the tick asks of the window.
class RefreshHost {
  public:
    virtual ~RefreshHost() = default;
    // The file-name part of the status bar (the PLC error text goes there).
    virtual void set_status_text(const std::string& text) = 0;
    // Erase and repaint the whole page now (a lamp switched the page).
    virtual void full_repaint() = 0;
};

struct RefreshTarget {
    Canvas& canvas;
    CharDisplay& char_display;
    const KeypadEntries& entries;
    RefreshHost& host;
};

// The timer tick outside drawing mode: error text, delayed writes, change
// detection and the redraw pass, which draws only the outputs whose drawing
// changed (lit lamps are handled in every pass in which any word changed).
// Returns true when any displayed word changed. From the first failed exchange
// until the next good one every tag that shows a PLC value is drawn stale; the
// page is repainted whole when that starts or ends.
bool refresh_tick(ScreenDocument& doc, PlcShared& plc, RuntimeState& rt,
                  const RefreshTarget& target);

}  // namespace kestrel
