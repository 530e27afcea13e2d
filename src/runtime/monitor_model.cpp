/*
 * Builds the text rows of the device monitor and handles its commands. Each row shows one word of
 * a PLC device image as a device name, sixteen bit marks and a value in BIN, HEX or ASC.
 * MonitorModel keeps the three edit texts and copies the monitored words into state_.last_words,
 * rebuilding rows only when a word changed or a rebuild is forced. open registers the monitor
 * entry with the shared PLC state and close clears it. go moves that entry, force queues a bit or
 * word write, and write_pending waits until the queue takes the write or kMonitorWriteWaitMs pass,
 * then shows the result.
 */
#include "runtime/monitor_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "screen/cp932.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

constexpr const char* kMarkOn = "●";
constexpr const char* kMarkOff = "○";
// Columns a row holds before its value, counting each mark as two columns: letter and six-digit
// number, six blanks, sixteen marks, three two-blank gaps and four blanks (1+6+6+32+6+4 = 55);
// padding is counted from here because the marks' UTF-8 byte count differs from their columns.
constexpr int kValueColumn = 55;
constexpr std::size_t kFieldChars = 7;    // letter and six digits
// The range spans both a signed and an unsigned word, so "-1" and "65535" both type 0xFFFF.
constexpr int64_t kBinValueMin = -32768;  // a signed word
constexpr int64_t kBinValueMax = 65535;   // an unsigned word
constexpr std::size_t kHexValueDigits = 4;

int64_t steady_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first `max` characters of an edit's text.
std::string_view head(const std::string& text, std::size_t max) {
    return std::string_view(text).substr(0, max);
}

// A device field from what an edit holds: its first seven characters, the
// rest of the field zero (a short number reads up to its end).
DeviceField field_of_text(const std::string& text) {
    DeviceField f;
    const std::string_view t = head(text, kFieldChars);
    std::copy(t.begin(), t.end(), f.bytes.begin());
    return f;
}

// Reads a number as far as it goes: leading blanks, a sign, then digits of the
// base up to the first character that is none.
int64_t read_number(std::string_view text, int base) {
    // Yields 0 when no digit follows, and stops at the first character outside the base: "  -1A"
    // in base 16 reads -26, "12G" in base 10 reads 12.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0 || v >= base) break;
        n = n * base + v;
    }
    return negative ? -n : n;
}

// The value typed for a word operation, only when the whole text (blanks
// aside) is one number of a word: a signed or unsigned decimal in BIN, a
// hexadecimal number up to FFFF otherwise ("+00000", as the field starts,
// reads 0 in either). A value the PLC would get cut or wrapped ("70000",
// "12345" in HEX) or a stray character ("1E3", "ABC" in BIN) is no value.
std::optional<uint16_t> word_value_of_text(std::string_view text, bool decimal) {
    // Trace: "-00012" in BIN drops the sign, strips the zeros to "12", reads 12 and returns
    // 0xFFF4; "0000" leaves no digits and reads 0.
    text = trimmed(text, " \t");
    if (text.empty()) return std::nullopt;
    const bool negative = decimal && text[0] == '-';
    if (text[0] == '+' || negative) text.remove_prefix(1);
    const auto is_digit = [decimal](char c) {
        return decimal ? std::isdigit(static_cast<unsigned char>(c)) != 0
                       : std::isxdigit(static_cast<unsigned char>(c)) != 0;
    };
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) return std::nullopt;
    const auto nonzero = text.find_first_not_of('0');
    const std::string_view digits =
        nonzero == std::string_view::npos ? std::string_view() : text.substr(nonzero);
    // Five decimal or four hex significant digits at most, so read_number cannot overflow; "12345"
    // in HEX stops here, while "70000" in BIN passes and fails the range check below.
    if (digits.size() > (decimal ? 5u : kHexValueDigits)) return std::nullopt;  // no overflow
    const int64_t magnitude = read_number(digits, decimal ? 10 : 16);
    const int64_t n = negative ? -magnitude : magnitude;
    if (decimal && (n < kBinValueMin || n > kBinValueMax)) return std::nullopt;
    // Keeps the low sixteen bits, so a negative BIN value is written in two's complement: -1
    // becomes 0xFFFF.
    return static_cast<uint16_t>(static_cast<uint64_t>(n) & 0xFFFF);
}

int base_of(char letter) {
    const DeviceInfo* d = device_info(letter);
    // A letter device_info does not know falls back to base 10.
    return d != nullptr && d->numbering == Numbering::kHexadecimal ? 16 : 10;
}

// One byte of an ASC value as text: control bytes as a space.
std::string byte_text(unsigned char byte) {
    // Bytes 0x80 and above go singly through the lossy CP932 conversion.
    if (byte < 0x20 || byte == 0x7F) return " ";
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    return cp932_to_utf8_lossy(std::string(1, static_cast<char>(byte)));
}

void append_ascii_value(std::string& row, int& columns, uint16_t word) {
    const auto low = static_cast<unsigned char>(word & 0xFF);
    const auto high = static_cast<unsigned char>(word >> 8);
    // A zero low byte appends nothing; format_monitor_row then returns the row unpadded.
    if (low == 0) return;  // a zero byte ends the row
    // Low byte then high byte: together they may be one double-byte character.
    if (high != 0 && is_cp932_lead_byte(low)) {
        const char pair[2] = {static_cast<char>(low), static_cast<char>(high)};
        if (const auto text = cp932_to_utf8(std::string_view(pair, 2))) {
            row += *text;
            columns += 2;
            return;
        }
    }
    row += byte_text(low);
    ++columns;
    if (high == 0) return;
    row += byte_text(high);
    ++columns;
}

}  // namespace

std::string format_monitor_row(char letter, uint32_t word_index, uint16_t word, int32_t format) {
    std::string row;
    row.reserve(128);
    // A bit device's word covers sixteen bits, so its row is named by its first bit: word 3 starts
    // at bit 48.
    const uint32_t first = is_bit_device(letter) ? word_index * 16 : word_index;
    row += letter;
    row += format_device_number(letter, static_cast<int32_t>(first));
    row.append(6, ' ');
    for (int bit = 15; bit >= 0; --bit) {
        row += (word >> bit) & 1 ? kMarkOn : kMarkOff;
        // Two blanks after bits 12, 8 and 4 split the marks into four groups of four.
        if (bit % 4 == 0 && bit != 0) row.append(2, ' ');
    }
    row.append(4, ' ');
    int columns = kValueColumn;
    switch (format) {
        case kFormatHex: {
            const std::string value = format_value(ValueFormat::kH4, word);
            columns += static_cast<int>(value.size());
            row += value;
            break;
        }
        case kFormatAsc:
            append_ascii_value(row, columns, word);
            // An ASC row ended by a zero low byte stays short, without the padding below.
            if ((word & 0xFF) == 0) return row;
            break;
        default: {
            const std::string value = format_value(ValueFormat::kB5, word);
            columns += static_cast<int>(value.size());
            row += value;
            break;
        }
    }
    // Pads every other row to kMonitorRowColumns so rows share one width.
    if (columns < kMonitorRowColumns)
        row.append(static_cast<std::size_t>(kMonitorRowColumns - columns), ' ');
    return row;
}

MonitorModel::MonitorModel(MonitorState& state, PlcShared& plc)
    : state_(state), plc_(plc), now_ms_(steady_now_ms) {}

void MonitorModel::open() {
    // Both device edits start from the monitored device; the value edit from its initial text.
    watch_text_ = force_text_ = state_.monitored.text();
    value_text_ = kValueFieldInitial;
    plc_.monitor_entry.set({state_.monitored, kMonitorRows});
    rebuild(true);
}

void MonitorModel::close() {
    plc_.monitor_entry.clear();
    // Closing drops any write still awaited, so write_pending reports nothing afterwards.
    pending_ = false;
}

const std::string& MonitorModel::text(int id) const {
    // A static empty string so the returned reference stays valid for an unknown id.
    static const std::string kNone;
    switch (id) {
        case kIdWatchDevice:
            return watch_text_;
        case kIdForceDevice:
            return force_text_;
        case kIdValue:
            return value_text_;
        default:
            return kNone;
    }
}

void MonitorModel::set_text(int id, const std::string& text) {
    // The edits take upper case only.
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    switch (id) {
        case kIdWatchDevice:
            watch_text_ = upper;
            break;
        case kIdForceDevice:
            force_text_ = upper;
            break;
        case kIdValue:
            value_text_ = upper;
            break;
        default:
            break;
    }
}

bool MonitorModel::rebuild(bool forced) {
    // The monitored device always heads a range inside its image (GO checks it).
    const auto head = image_place(state_.monitored);
    if (!head) return false;
    bool changed = false;
    for (uint32_t i = 0; i < kMonitorRows; ++i) {
        // A word the image cannot load shows as 0.
        const uint16_t w = plc_.images.load(head->letter, head->word_index + i).value_or(0);
        if (w != state_.last_words[i]) changed = true;
        state_.last_words[i] = w;
    }
    // Formatting is skipped when no word changed, unless forced; rebuilds_ counts the rebuilds
    // that did format.
    if (!changed && !forced) return false;
    for (uint32_t i = 0; i < kMonitorRows; ++i)
        rows_[i] = format_monitor_row(head->letter, head->word_index + i, state_.last_words[i],
                                      state_.display_format);
    ++rebuilds_;
    return true;
}

bool MonitorModel::tick() {
    // The drawing mode gets no refresh.
    if (plc_.mode() == Mode::kDrawing) return false;
    return rebuild(false);
}

std::optional<MonitorMessage> MonitorModel::command(int id) {
    switch (id) {
        case kIdGo:
            return go();
        case kIdFormatBin:
        case kIdFormatHex:
        case kIdFormatAsc:
            // Each format id maps to the display format by its distance from kIdFormatBin, and the
            // rows are redrawn in it at once.
            state_.display_format = id - kIdFormatBin;
            rebuild(true);
            break;
        case kIdWatchUp:
        case kIdWatchDown:
            step(kIdWatchDevice, id == kIdWatchUp);
            break;
        case kIdForceUp:
        case kIdForceDown:
            step(kIdForceDevice, id == kIdForceUp);
            break;
        case kIdForceOn:
        case kIdForceOff:
        case kIdForceBitXor:
        case kIdWordSet:
        case kIdWordAnd:
        case kIdWordOr:
        case kIdWordXor:
            return force(id);
        default:
            break;
    }
    return std::nullopt;
}

std::optional<MonitorMessage> MonitorModel::go() {
    const std::string_view typed = head(watch_text_, kFieldChars);
    const char letter = typed.empty() ? 0 : typed[0];
    const MonitorMessage refused{kWrongDeviceText, kMonitorTitle};
    if (device_info(letter) == nullptr) return refused;
    const int64_t number = read_number(typed.substr(1), base_of(letter));
    // read_number accepts a sign, so a negative number such as "D-5" is refused here.
    if (number < 0) return refused;
    const DeviceField device = DeviceField::of(letter, static_cast<int32_t>(number));
    // The entry takes only twenty words that lie inside the letter's image.
    if (!plc_.monitor_entry.set({device, kMonitorRows})) return refused;
    state_.monitored = device;
    rebuild(true);
    return std::nullopt;
}

void MonitorModel::step(int field_id, bool up) {
    std::string& text = field_id == kIdWatchDevice ? watch_text_ : force_text_;
    DeviceField f = field_of_text(text);
    // An edit whose letter is unknown is left as typed.
    if (device_info(f.letter()) == nullptr) return;
    step_device_field(f, up);
    text = f.text();
}

bool MonitorModel::forcing_enabled() const {
    const Mode mode = plc_.mode();
    if (mode == Mode::kDrawing) return false;
    // Writing is locked only online with write_mode zero; the other modes outside drawing allow
    // it.
    return !(mode == Mode::kOnline &&
             plc_.settings.write_mode.load(std::memory_order_acquire) == 0);
}

std::string MonitorModel::force_group_text() const {
    if (forcing_enabled()) return kForceCaption;
    return plc_.mode() == Mode::kDrawing ? kForceDrawingText : kForceLockedText;
}

void MonitorModel::queue(const DeviceField& device, const NewValue& value) {
    // When queue_write refuses the write, nothing is awaited and the rows are redrawn at once.
    if (!queue_write(plc_, device, value)) {
        rebuild(true);  // the queue is full: nothing to wait for
        return;
    }
    pending_ = true;
    // The queue's count at this write lets write_pending ask whether the queue has taken it.
    pending_mark_ = plc_.queue.queued();
    pending_since_ = now_ms_();
}

std::optional<MonitorMessage> MonitorModel::force(int id) {
    if (!forcing_enabled()) return std::nullopt;
    const bool bit_op = id == kIdForceOn || id == kIdForceOff || id == kIdForceBitXor;
    DeviceField device = field_of_text(force_text_);
    // Normalised before the letter and the place are checked, so the check and the write see the
    // same field.
    normalize_device_field(device);
    const bool letter_ok =
        bit_op ? is_bit_device(device.letter()) : is_word_letter(device.letter());
    // Nothing outside the letter's image is ever written.
    const auto place = letter_ok ? image_place(device) : std::nullopt;
    if (!place) return MonitorMessage{kWrongDeviceText, kForceCaption};
    const uint16_t current = plc_.images.load(place->letter, place->word_index).value_or(0);
    if (bit_op) {
        // XOR sets the bit only when the image shows it clear, otherwise clears it.
        const bool set =
            id == kIdForceOn || (id == kIdForceBitXor && (current & place->bit_mask) == 0);
        queue(device, NewValue::bit(set));
    } else {
        const auto word = word_result(id, current);
        if (!word)
            return MonitorMessage{
                // The message follows the display format, since BIN reads the value in decimal and
                // the other formats in hexadecimal.
                state_.display_format == kFormatBin ? kWrongValueBinText : kWrongValueHexText,
                kForceCaption};
        queue(device, NewValue::word_value(*word));
    }
    return std::nullopt;
}

std::optional<uint16_t> MonitorModel::word_result(int id, uint16_t current) const {
    // Only the BIN format reads decimal; HEX and ASC both read a hexadecimal value.
    const auto typed = word_value_of_text(value_text_, state_.display_format == kFormatBin);
    if (!typed) return std::nullopt;
    const uint16_t value = *typed;
    switch (id) {
        case kIdWordAnd:
            return current & value;
        case kIdWordOr:
            return current | value;
        case kIdWordXor:
            return current ^ value;
        default:
            // kIdWordSet lands here: the typed value is written as it stands.
            return value;
    }
}

bool MonitorModel::write_pending() {
    if (!pending_) return false;
    // Still waiting (true) while the queue has not taken the write and the wait has not run out;
    // after that the rows are rebuilt once to show the result.
    if (!plc_.queue.taken(pending_mark_) && now_ms_() - pending_since_ < kMonitorWriteWaitMs)
        return true;
    pending_ = false;
    rebuild(true);
    return false;
}

}  // namespace kestrel
