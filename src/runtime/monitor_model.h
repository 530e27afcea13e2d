// The device monitor without widgets: twenty words of one device range shown
// bit by bit and as numbers, and the forcing of bits and words through the
// write queue. The dialog copies texts between its controls and this model.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "plc/device.h"
#include "plc/plc_state.h"

namespace kestrel {

constexpr int kMonitorRows = 20;  // words watched and rows shown
constexpr int kMonitorRowColumns = 70;
constexpr int kMonitorTickMs = 1000;
// After a forcing, the list waits this long at most for the worker to take the write.
constexpr int kMonitorWriteWaitMs = 500;

inline constexpr const char* kMonitorTitle = "デバイスモニター";
inline constexpr const char* kForceCaption = "強制操作";
inline constexpr const char* kWrongDeviceText = "デバイスが違います";
inline constexpr const char* kValueFieldInitial = "+00000";
// A word operation's value that is not wholly one number of the word's range
// writes nothing; the text says what the field takes in the format shown.
inline constexpr const char* kWrongValueBinText = "値が違います（-32768～65535 の10進数）";
inline constexpr const char* kWrongValueHexText = "値が違います（0000～FFFF の16進数）";
// The forcing group's text while ON-LINE with writing locked, when the worker
// would drop every write.
inline constexpr const char* kForceLockedText = "強制操作（Monitorモード：書込み禁止）";
// ... and in drawing mode, when no worker cycle runs to carry a write out.
inline constexpr const char* kForceDrawingText = "強制操作（作画モード中は使用出来ません）";

// Control ids of the monitor dialog.
enum MonitorControl : int {
    kIdForceOn = 319,
    kIdForceOff = 320,
    kIdForceBitXor = 321,
    kIdWordSet = 322,
    kIdWordAnd = 323,
    kIdWordOr = 324,
    kIdWordXor = 325,
    kIdGo = 317,
    kIdClose = 318,
    kIdHeadDevice = 314,
    kIdHeadBits = 315,
    kIdHeadWord = 316,
    kIdWatchUp = 328,
    kIdWatchDown = 329,
    kIdForceUp = 330,
    kIdForceDown = 331,
    kIdForceDevice = 412,
    kIdValue = 416,
    kIdWatchDevice = 421,
    kIdRows = 641,
    kIdFormatBin = 667,
    kIdFormatHex = 668,
    kIdFormatAsc = 669,
    kIdShowGroup = 681,
    kIdForceGroup = 682,
};

enum MonitorFormat : int32_t { kFormatBin = 0, kFormatHex = 1, kFormatAsc = 2 };

// What survives closing and reopening the monitor for the run of the program.
struct MonitorState {
    DeviceField monitored = DeviceField::of('M', 0);
    int32_t display_format = kFormatBin;
    std::array<uint16_t, kMonitorRows> last_words{};  // the words shown last
};

// One row: the device column, the 16 bits as marks in four groups, the value.
// UTF-8; every mark takes two columns of a fixed-pitch font, so the row is 70
// columns (an ASC value whose low byte is 0 ends the row there).
std::string format_monitor_row(char letter, uint32_t word_index, uint16_t word, int32_t format);

struct MonitorMessage {
    std::string text;
    std::string caption;
    bool operator==(const MonitorMessage&) const = default;
};

class MonitorModel {
  public:
    MonitorModel(MonitorState& state, PlcShared& plc);

    // Opening puts the monitored device into both device fields and the
    // initial value, sets the monitor's read entry and builds the rows.
    void open();
    // Removes the monitor's read entry; the state stays for the next opening.
    void close();

    // The texts of the watched device, forced device and value edits
    // (kIdWatchDevice, kIdForceDevice, kIdValue), as the dialog reads and fills them.
    const std::string& text(int id) const;
    void set_text(int id, const std::string& text);

    int32_t display_format() const { return state_.display_format; }
    const std::array<std::string, kMonitorRows>& rows() const { return rows_; }
    // Counts the rebuilds of the rows (a changed number tells the dialog to
    // refill its list).
    uint64_t rebuilds() const { return rebuilds_; }

    // Takes the watched words from the images; rebuilds the rows when one
    // differs from the words shown last, or always when forced. True when rebuilt.
    bool rebuild(bool forced);
    // The 1 s tick: outside drawing mode, rebuild when something changed.
    bool tick();

    // A button or radio button. A message to show when the input is refused.
    std::optional<MonitorMessage> command(int id);

    // False while a forcing could not reach its target: ON-LINE with writing
    // locked (the worker drops the writes) and in drawing mode.
    bool forcing_enabled() const;
    // The forcing group's text for the current mode.
    std::string force_group_text() const;

    // After a forcing: true while the list waits for the worker to take the
    // write. Poll it; once the worker took the write, or kMonitorWriteWaitMs
    // after the forcing, it rebuilds the rows (forced) and returns false.
    bool write_pending();
    // The clock of that wait (milliseconds, steady); tests may replace it.
    void set_clock(std::function<int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

  private:
    std::optional<MonitorMessage> go();
    // A bit operation (ON, OFF, XOR) or a word operation (SET, AND, OR, XOR).
    std::optional<MonitorMessage> force(int id);
    // The word a word operation writes: the typed value, or it combined with
    // `current`; nothing when the typed text is no value of a word.
    std::optional<uint16_t> word_result(int id, uint16_t current) const;
    void step(int field_id, bool up);
    void queue(const DeviceField& device, const NewValue& value);

    MonitorState& state_;
    PlcShared& plc_;
    std::string watch_text_, force_text_, value_text_;
    std::array<std::string, kMonitorRows> rows_{};
    uint64_t rebuilds_ = 0;
    bool pending_ = false;
    uint8_t pending_mark_ = 0;
    int64_t pending_since_ = 0;
    std::function<int64_t()> now_ms_;
};

}  // namespace kestrel
