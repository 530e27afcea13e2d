/*
 * Converts between the 7-byte device field (a letter and six characters) and numbers, looking
 * letters up in kDeviceTable through an index built at compile time. Every read of a field goes
 * through device_number, which parses in the letter's base, and every write goes through
 * write_number, which formats with format_device_number and keeps six characters. Normalizing,
 * stepping and advancing are read-then-write round trips on the same field. image_place and
 * image_range_fits map a field onto its letter's image words, and parse_device builds a field from
 * user text.
 */
#include "plc/device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace kestrel {

namespace {

void write_number(DeviceField& field, int32_t number) {
    // "%06d" of 1234567 gives seven characters, so skip is 1 and the field keeps "234567".
    const std::string text = format_device_number(field.letter(), number);
    // A number too large for six characters keeps its last six, as a 6-byte field would.
    const std::size_t skip = text.size() > 6 ? text.size() - 6 : 0;
    std::memcpy(field.bytes.data() + 1, text.data() + skip, 6);
}

}  // namespace

DeviceField DeviceField::make(char letter, const char (&number)[6]) {
    DeviceField f;
    f.bytes[0] = letter;
    // The six number characters are copied as given, with no check of their digits.
    std::memcpy(f.bytes.data() + 1, number, 6);
    return f;
}

DeviceField DeviceField::of(char letter, int32_t number) {
    DeviceField f;
    f.bytes[0] = letter;
    write_number(f, number);
    return f;
}

namespace {

// Index + 1 into kDeviceTable by letter; 0 for a letter that is none of the eight.
constexpr std::array<uint8_t, 256> kDeviceByLetter = [] {
    // Zero-initialised, so any letter outside the table reads 0; storing i + 1 keeps 0 free to
    // mean none.
    std::array<uint8_t, 256> table{};
    for (std::size_t i = 0; i < kDeviceTable.size(); ++i)
        table[static_cast<uint8_t>(kDeviceTable[i].letter)] = static_cast<uint8_t>(i + 1);
    return table;
}();

}  // namespace

// Looked up for every device of every request and store: one table read.
const DeviceInfo* device_info(char letter) {
    const uint8_t at = kDeviceByLetter[static_cast<uint8_t>(letter)];
    return at == 0 ? nullptr : &kDeviceTable[at - 1];
}

bool is_bit_device(char letter) {
    const DeviceInfo* d = device_info(letter);
    return d != nullptr && d->is_bit;
}

bool is_word_letter(char letter) {
    const DeviceInfo* d = device_info(letter);
    return d != nullptr && !d->is_bit;
}

std::string device_letters(bool bits) {
    std::string letters;
    for (const DeviceInfo& d : kDeviceTable)
        if (d.is_bit == bits) letters += d.letter;
    return letters;
}

namespace {

// The value of one digit in the given base (10 or 16, either case); -1 when it is none.
int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    // Letters A to F give 10 to 15, which a base of 10 rejects, so 'A' is no decimal digit.
    return v < base ? v : -1;
}

int base_of(const DeviceInfo* d) {
    return d != nullptr && d->numbering == Numbering::kHexadecimal ? 16 : 10;
}

}  // namespace

int32_t device_number(const DeviceField& field) {
    // An unknown letter is read as decimal.
    const int base = base_of(device_info(field.letter()));
    // Six base-16 digits reach at most FFFFFF (16777215), which fits the int32_t result.
    int64_t n = 0;
    for (char c : field.number_text()) {
        const int v = digit_value(c, base);
        if (v < 0) break;  // reading stops at the first character that is no digit
        n = n * base + v;
    }
    return static_cast<int32_t>(n);  // six digits always fit
}

std::string format_device_number(char letter, int32_t number) {
    const DeviceInfo* d = device_info(letter);
    char buf[16];
    if (d != nullptr && d->numbering == Numbering::kHexadecimal) {
        std::snprintf(buf, sizeof buf, "%06X", static_cast<unsigned>(number));
    } else {
        std::snprintf(buf, sizeof buf, "%06d", number);
    }
    return buf;
}

void normalize_device_field(DeviceField& field) {
    if (device_info(field.letter()) == nullptr) return;
    // Rewrites the number in canonical form: a decimal field "D12    " reads 12, stops at the
    // first space and becomes "D000012".
    write_number(field, device_number(field));
}

void step_device_field(DeviceField& field, bool up) {
    const DeviceInfo* d = device_info(field.letter());
    if (d == nullptr) return;
    int32_t n = device_number(field) + (up ? 1 : -1);
    // Clamped to 0..step_max: stepping down from 0 stays at 0, and an X field stepping up from
    // 1F9B stays at 1F9B.
    n = std::max(std::min(n, d->step_max), 0);
    write_number(field, n);
}

bool advance_device_field(DeviceField& field, int64_t step) {
    const DeviceInfo* d = device_info(field.letter());
    if (d == nullptr) return false;
    // The largest number six characters can hold in the letter's base.
    const int64_t max = d->numbering == Numbering::kHexadecimal ? 0xFFFFFF : 999999;
    const int64_t n = device_number(field);
    // Compared before adding, so that no step can overflow.
    if (step > max - n || step < -n) return false;
    write_number(field, static_cast<int32_t>(n + step));
    return true;
}

std::optional<ImagePlace> image_place(const DeviceField& field) {
    const DeviceInfo* d = device_info(field.letter());
    if (d == nullptr) return std::nullopt;
    const int32_t n = device_number(field);
    if (n < 0) return std::nullopt;
    // A bit device takes one bit of a 16-bit word: M35 lies in word 2, with mask 1 << 3 = 0x0008.
    const uint32_t word = d->is_bit ? static_cast<uint32_t>(n) / 16 : static_cast<uint32_t>(n);
    if (word >= d->image_words) return std::nullopt;
    const auto mask = static_cast<uint16_t>(d->is_bit ? 1u << (n % 16) : 0u);
    return ImagePlace{d->letter, word, mask};
}

bool image_range_fits(const DeviceField& head, uint32_t word_count) {
    const auto first = image_place(head);
    if (!first || word_count == 0) return false;
    const DeviceInfo* d = device_info(head.letter());
    // d is non-null because image_place found the same letter, and word_index < image_words, so
    // the subtraction cannot wrap; a D image of 16384 words fits 4 words from D16380 but not 5.
    return word_count <= d->image_words - first->word_index;
}

std::optional<DeviceField> parse_device(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The letter is upper-cased so "d100" parses; digit_value already takes hexadecimal digits in
    // either case.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const DeviceInfo* d = device_info(letter);
    const std::string_view digits = text.substr(1);
    // More than six digits could not fit the field's six characters.
    if (d == nullptr || digits.empty() || digits.size() > 6) return std::nullopt;
    const int base = base_of(d);
    int32_t n = 0;
    for (char c : digits) {
        const int v = digit_value(c, base);
        if (v < 0) return std::nullopt;
        n = n * base + v;
    }
    // The field is written at full width: "X1F" becomes "X00001F".
    return DeviceField::of(letter, n);
}

}  // namespace kestrel
