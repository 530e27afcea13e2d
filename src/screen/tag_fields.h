// The fields of a TagRecord by name, read and written by value (the record is
// packed, so no reference to a field may be taken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "screen/screen_model.h"

namespace kestrel {

enum class FieldKind {
    kNumber,    // a signed 32-bit integer
    kLetter,    // one device letter, 0 = none
    kDeviceNo,  // 6 characters, no terminator
};

struct TagField {
    std::string_view name;  // the field's name, as the dump prints it
    FieldKind kind;
    std::size_t offset;
    std::size_t size;
};

// Every field once, tag_type first (it gives the others their meaning), then
// the rest in record order.
std::span<const TagField> tag_fields();
// nullptr for a name no field has.
const TagField* tag_field(std::string_view name);

// A number field's value (0 for text fields).
int32_t get_number(const TagRecord& t, const TagField& f);
// Sets a number field; text fields are left alone.
void set_number(TagRecord& t, const TagField& f, int32_t value);
// A letter or device-number field's bytes up to the first NUL; a number field gives "".
std::string get_text(const TagRecord& t, const TagField& f);
// Sets a letter or device-number field: the bytes of text, cut to the field's
// size and padded with NUL. Number fields are left alone.
void set_text(TagRecord& t, const TagField& f, std::string_view text);

// A device as the user types it: letter M and number "000200" give "M200";
// empty without a letter. The bytes are the record's (CP932).
std::string device_text(char letter, const char* number);

// A numeric-setting button keeps what it writes in fields a Bit I/O tag uses
// for other things: the value (a 16-bit word, zero-extended) in time_value, and
// the marks its editor shows the value with, HEX in off_flag and signed in
// page_flag.
inline int32_t numeric_set_value(const TagRecord& t) {
    return t.time_value;
}
inline void set_numeric_set_value(TagRecord& t, uint16_t value) {
    t.time_value = value;
}
inline bool numeric_set_hex(const TagRecord& t) {
    return t.off_flag != 0;
}
inline bool numeric_set_signed(const TagRecord& t) {
    return t.page_flag != 0;
}

}  // namespace kestrel
