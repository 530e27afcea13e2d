/*
 * Describes each TagRecord member as a named field with a kind, a byte offset and a size, so
 * callers can read and write a record's members by name. The static_assert requires the field
 * sizes to add up to the record's size. Every accessor copies bytes at the field's offset with
 * memcpy. Number accessors do nothing for text fields, and text accessors do nothing for number
 * fields.
 */
#include "screen/tag_fields.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "screen/cp932.h"

namespace kestrel {

namespace {

using enum FieldKind;

// #name turns the member identifier into the field's name, so a field's name is always the
// member's own spelling.
#define KESTREL_FIELD(name, kind)                                       \
    TagField {                                                          \
#name, kind, offsetof(TagRecord, name), sizeof(TagRecord::name) \
    }

// tag_type comes first; the rest follow the record's own member order. This is the order
// tag_fields() hands out.
constexpr std::array<TagField, 20> kFields{{
    KESTREL_FIELD(tag_type, kNumber),
    KESTREL_FIELD(in_action, kNumber),
    KESTREL_FIELD(in_dev_letter, kLetter),
    KESTREL_FIELD(in_dev_no, kDeviceNo),
    KESTREL_FIELD(out_action, kNumber),
    KESTREL_FIELD(out_dev_letter, kLetter),
    KESTREL_FIELD(out_dev_no, kDeviceNo),
    KESTREL_FIELD(auto_flag, kNumber),
    KESTREL_FIELD(off_flag, kNumber),
    KESTREL_FIELD(time_value, kNumber),
    KESTREL_FIELD(page_flag, kNumber),
    KESTREL_FIELD(page_no, kNumber),
    KESTREL_FIELD(x, kNumber),
    KESTREL_FIELD(y, kNumber),
    KESTREL_FIELD(width, kNumber),
    KESTREL_FIELD(height, kNumber),
    KESTREL_FIELD(x2, kNumber),
    KESTREL_FIELD(y2, kNumber),
    KESTREL_FIELD(comment_no, kNumber),
    KESTREL_FIELD(char_count, kNumber),
}};

#undef KESTREL_FIELD

constexpr std::size_t total_size() {
    std::size_t n = 0;
    for (const TagField& f : kFields)
        n += f.size;
    return n;
}
static_assert(total_size() == sizeof(TagRecord), "every byte of the record belongs to one field");

char* bytes_of(TagRecord& t, const TagField& f) {
    return reinterpret_cast<char*>(&t) + f.offset;
}
const char* bytes_of(const TagRecord& t, const TagField& f) {
    return reinterpret_cast<const char*>(&t) + f.offset;
}

}  // namespace

std::span<const TagField> tag_fields() {
    return kFields;
}

const TagField* tag_field(std::string_view name) {
    const auto it = std::ranges::find(kFields, name, &TagField::name);
    return it == kFields.end() ? nullptr : &*it;
}

// memcpy is needed because packed members such as x at offset 46 are unaligned. For a text field
// the result is 0, the same as a stored zero.
int32_t get_number(const TagRecord& t, const TagField& f) {
    if (f.kind != kNumber) return 0;
    int32_t v;
    std::memcpy(&v, bytes_of(t, f), sizeof v);
    return v;
}

void set_number(TagRecord& t, const TagField& f, int32_t value) {
    if (f.kind == kNumber) std::memcpy(bytes_of(t, f), &value, sizeof value);
}

std::string get_text(const TagRecord& t, const TagField& f) {
    if (f.kind == kNumber) return {};
    return fixed_text(bytes_of(t, f), f.size);
}

// The field is zeroed, then at most f.size bytes are copied in. A six-character device number
// fills the field with no NUL left, which fixed_text accepts. Longer text is cut off.
void set_text(TagRecord& t, const TagField& f, std::string_view text) {
    if (f.kind == kNumber) return;
    char* field = bytes_of(t, f);
    std::memset(field, 0, f.size);
    std::memcpy(field, text.data(), std::min(text.size(), f.size));
}

// A letter of 0 or a space means no device, and the number is ignored. After trimming, "000200"
// loses its first three bytes and gives "M200". "000000" keeps its last zero and gives "M0". An
// empty number gives the letter alone.
std::string device_text(char letter, const char* number) {
    if (letter == 0 || letter == ' ') return {};
    std::string no(trimmed(fixed_text(number, kDevNoChars)));
    // Stored as six digits ("000200"): shown as the user types it ("M200").
    const std::size_t digits = no.find_first_not_of('0');
    no.erase(0, digits == std::string::npos ? (no.empty() ? 0 : no.size() - 1) : digits);
    return std::string(1, letter) + no;
}

}  // namespace kestrel
