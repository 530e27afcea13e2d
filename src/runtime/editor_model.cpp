/*
 * Backs the editor dialogs' shared model: ControlTexts keeps each control's text, check mark and
 * list in maps keyed by control id. The free functions turn edit-field text into numbers and combo
 * text into CP932 bytes, and build the texts the editors show. Both number readers share one
 * scanner that never fails: a field with no digits reads as 0.
 */
#include "runtime/editor_model.h"

#include <limits>

#include "screen/cp932.h"

namespace kestrel {

namespace {

// Returned by text() for an id never set, so the reference it hands out stays valid.
const std::string kNoText;

// Far beyond anything a field of at most 14 characters can hold.
constexpr int64_t kReadLimit = std::numeric_limits<int64_t>::max() / 32;

// Reading stops at the first character that is not a digit: read_decimal(" -12x", 14) gives -12,
// and read_hex("1F", 4) gives 31.
int64_t read_digits(std::string_view text, std::size_t max_bytes, int base, bool sign) {
    text = text.substr(0, max_bytes);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (sign && i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0) break;
        // Once n reaches kReadLimit it stops growing while the remaining digits are still
        // consumed; the limit keeps n * 16 + 15 below the int64_t maximum.
        if (n < kReadLimit) n = n * base + v;
    }
    return negative ? -n : n;
}

}  // namespace

const std::string& ControlTexts::text(int id) const {
    const auto it = texts_.find(id);
    return it == texts_.end() ? kNoText : it->second;
}

void ControlTexts::set_text(int id, std::string text) {
    texts_[id] = std::move(text);
}

bool ControlTexts::checked(int id) const {
    const auto it = checks_.find(id);
    return it != checks_.end() && it->second;
}

void ControlTexts::set_checked(int id, bool on) {
    checks_[id] = on;
}

// The span points into the stored vector, so it is valid only until set_items replaces the list
// for that id.
std::span<const std::string> ControlTexts::items(int id) const {
    const auto it = items_.find(id);
    if (it == items_.end()) return {};
    return it->second;
}

void ControlTexts::set_items(int id, std::vector<std::string> items) {
    items_[id] = std::move(items);
}

int64_t read_decimal(std::string_view text, std::size_t max_bytes) {
    return read_digits(text, max_bytes, 10, true);
}

int64_t read_hex(std::string_view text, std::size_t max_bytes) {
    return read_digits(text, max_bytes, 16, false);
}

std::optional<std::string> combo_bytes(std::string_view utf8, std::size_t max_bytes) {
    const std::optional<std::string> bytes = utf8_to_cp932(utf8);
    if (!bytes) return std::nullopt;
    return std::string(cp932_prefix(*bytes, max_bytes));
}

// Pads by the CP932 byte count (the UTF-8 byte count if the text will not convert) but returns the
// UTF-8 text: width 8 and "ABC" give "ABC" plus five blanks; a text already as wide or wider gets
// none.
std::string padded_entry(std::string_view utf8, std::size_t width) {
    const std::size_t bytes = utf8_to_cp932(utf8).value_or(std::string(utf8)).size();
    return std::string(utf8) + std::string(bytes < width ? width - bytes : 0, ' ');
}

std::string decimal_text(int64_t value) {
    return std::to_string(value);
}

bool slot_number_in_range(std::string_view text) {
    // Two characters hold at most 99; only a minus sign leads out of the page.
    return read_decimal(text, 2) >= 0;
}

std::string overwrite_question_text(int slot, std::string_view type_name) {
    return "TAG " + std::to_string(slot) + " は " + std::string(type_name) +
           "です。上書きしますか？";
}

}  // namespace kestrel
