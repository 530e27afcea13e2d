// The eight device letters, their numbering and image sizes, the 7-byte
// device field and the operations that read, format, step and advance it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

enum class Numbering { kDecimal, kHexadecimal };

// One row per device letter: everything the program knows of a letter. A new
// letter is one row here; the images, the editors' letter lists, the monitor
// and the frames all read this table.
struct DeviceInfo {
    char letter;
    bool is_bit;
    Numbering numbering;
    uint32_t image_words;       // size of the letter's device image in 16-bit words
    uint8_t binary_code;        // MC protocol binary device code
    char ascii_code[3];         // MC protocol ASCII device code, NUL-terminated
    int32_t step_max;           // upper bound of the editors' +/- stepping
    uint32_t image_offset = 0;  // where the letter's image starts among all images' words
};

namespace device_table_detail {
inline constexpr int32_t kWordBound = 16383;  // 0x3FFF
inline constexpr int32_t kXYBound = 0x1F9B;   // X and Y stop below the top of their image
}  // namespace device_table_detail

// Bit letters first, in the order the editors list them, then the word letters.
inline constexpr std::array<DeviceInfo, 8> kDeviceTable = [] {
    using namespace device_table_detail;
    std::array<DeviceInfo, 8> table{{
        {'X', true, Numbering::kHexadecimal, 8192, 0x9C, "X*", kXYBound},
        {'Y', true, Numbering::kHexadecimal, 8192, 0x9D, "Y*", kXYBound},
        {'B', true, Numbering::kHexadecimal, 16384, 0xA0, "B*", kWordBound},
        {'M', true, Numbering::kDecimal, 16384, 0x90, "M*", kWordBound},
        {'L', true, Numbering::kDecimal, 16384, 0x92, "L*", kWordBound},
        {'D', false, Numbering::kDecimal, 16384, 0xA8, "D*", kWordBound},
        {'W', false, Numbering::kHexadecimal, 16384, 0xB4, "W*", kWordBound},
        {'R', false, Numbering::kDecimal, 16384, 0xAF, "R*", kWordBound},
    }};
    uint32_t at = 0;
    for (DeviceInfo& d : table) {
        d.image_offset = at;
        at += d.image_words;
    }
    return table;
}();

// The words of every letter's image together.
inline constexpr uint32_t kAllImageWords =
    kDeviceTable.back().image_offset + kDeviceTable.back().image_words;

// Letter, 6-character number text; no terminator.
struct DeviceField {
    std::array<char, 7> bytes{};

    char letter() const { return bytes[0]; }
    std::string_view number_text() const { return {bytes.data() + 1, 6}; }
    std::string text() const { return std::string(bytes.data(), bytes.size()); }
    bool operator==(const DeviceField&) const = default;

    static DeviceField make(char letter, const char (&number)[6]);
    // The device field of a letter and number, printed in the letter's numbering.
    static DeviceField of(char letter, int32_t number);
};

// nullptr for a letter that is not one of the eight.
const DeviceInfo* device_info(char letter);
bool is_bit_device(char letter);
bool is_word_letter(char letter);
// The bit letters ("XYBML") or the word letters ("DWR"), in table order.
std::string device_letters(bool bits);

// The number text read in the letter's numbering: hexadecimal letters as base-16
// text, decimal letters up to the first non-digit. Unknown letters read as decimal.
int32_t device_number(const DeviceField& field);
// "%06X" for hexadecimal letters, "%06d" for decimal ones (and unknown letters).
std::string format_device_number(char letter, int32_t number);
void normalize_device_field(DeviceField& field);
void step_device_field(DeviceField& field, bool up);
// Moves the field by `step` device numbers. A result outside the letter's
// six-character numbering (below 0, above 999999 or FFFFFF) would wrap round, so
// the field is left as it is and the answer is false.
bool advance_device_field(DeviceField& field, int64_t step);

// Where a device lives in its letter's image: word index and bit mask (0 for a
// word device). Empty for unknown letters and for numbers beyond the image.
struct ImagePlace {
    char letter;
    uint32_t word_index;
    uint16_t bit_mask;
};
std::optional<ImagePlace> image_place(const DeviceField& field);
// True when `word_count` (at least 1) consecutive image words, from the word that
// holds the field's device on, all lie inside the letter's image.
bool image_range_fits(const DeviceField& head, uint32_t word_count);

// Parses "D100", "M0", "X1F", "D000100" into a device field (the number read in
// the letter's numbering); empty for an unknown letter or a bad number.
std::optional<DeviceField> parse_device(std::string_view text);

}  // namespace kestrel
