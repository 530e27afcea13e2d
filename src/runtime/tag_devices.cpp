/*
 * Describes the PLC devices a tag uses: for its input and its output, the first device and how
 * many words each reaches. Helpers on these uses test coverage of a device, check that a run fits
 * the device range and image, shift a use by an offset, and format device names. Further helpers
 * collect the label comments used across every page and write a device field back into a tag.
 */
#include "runtime/tag_devices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/refresh.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Words of a character tag's text: two characters a word.
int32_t char_words(int32_t char_count) {
    // The count is clamped to the allowed range first, then rounded up to whole words, so 5
    // characters give 3 words.
    return (std::clamp(char_count, kMinCharCount, kMaxCharCount) + 1) / 2;
}

int32_t format_words(ValueFormat format) {
    // A format without a value reads one word. Otherwise the words follow its bit width: a 32-bit
    // format gives 2.
    return format == ValueFormat::kNone ? 1 : value_bits(format) / 16;
}

// What a tag's input writes: a keypad its entry (a numeric one in its format's
// words, the character pad its text); the numeric setting its value as a double
// word (the next word gets 0); a switch one bit.
int32_t input_count(const TagRecord& t) {
    const int32_t action = t.in_action;
    const TagTypeInfo* type = type_of_in_action(action);
    // An input action with no known type counts as one word.
    if (type == nullptr) return 1;
    if (type->keypad == KeypadKind::kChar) return char_words(t.char_count);
    if (type->keypad != KeypadKind::kNone) return format_words(type->format);
    return action == kInNumericSet ? 2 : 1;
}

int32_t output_count(const TagRecord& t) {
    switch (read_kind(t.out_action)) {
        case ReadKind::kDoubleWord:
            return 2;
        case ReadKind::kChars:
            return char_words(t.char_count);
        default:
            return 1;
    }
}

}  // namespace

std::vector<DeviceUse> tag_devices(const TagRecord& t) {
    std::vector<DeviceUse> uses;
    // A free tag uses nothing. Otherwise the input use comes first and the output use second, each
    // only when its letter is known.
    if (t.tag_type == kTagFree) return uses;
    if (t.in_action != kInNone && device_info(t.in_dev_letter) != nullptr)
        uses.push_back({true, in_field(t), input_count(t)});
    if (t.out_action != kOutNone && device_info(t.out_dev_letter) != nullptr)
        uses.push_back({false, out_field(t), output_count(t)});
    return uses;
}

bool use_covers(const DeviceUse& use, const DeviceField& device) {
    if (use.field.letter() != device.letter()) return false;
    const int64_t first = device_number(use.field);
    const int64_t n = device_number(device);
    // The range is half open: first 100 with count 3 covers 100, 101 and 102.
    return n >= first && n < first + use.count;
}

std::string device_display(const DeviceField& field) {
    const DeviceInfo* d = device_info(field.letter());
    // An unknown letter gives an empty name.
    if (d == nullptr) return {};
    char buf[16];
    const int32_t n = device_number(field);
    // The number is formatted in the letter's own base: 26 shows as 1A on a hexadecimal letter.
    if (d->numbering == Numbering::kHexadecimal)
        std::snprintf(buf, sizeof buf, "%c%X", d->letter, static_cast<unsigned>(n));
    else
        std::snprintf(buf, sizeof buf, "%c%d", d->letter, n);
    return buf;
}

bool device_run_fits(const DeviceField& head, int32_t count) {
    const DeviceInfo* d = device_info(head.letter());
    // Unknown letters, empty runs and negative counts never fit.
    if (d == nullptr || count < 1) return false;
    const int64_t first = device_number(head);
    const int64_t last = first + count - 1;
    if (first < 0 || last > d->step_max) return false;
    // A run of bits lies in the words that hold its first and last bit.
    const uint32_t words = d->is_bit ? static_cast<uint32_t>(last / 16 - first / 16 + 1)
                                     : static_cast<uint32_t>(count);
    return image_range_fits(head, words);
}

std::optional<DeviceField> offset_device(const DeviceUse& use, DeviceOffset offset) {
    const DeviceInfo* d = device_info(use.field.letter());
    if (d == nullptr) return std::nullopt;
    DeviceField moved = use.field;
    // Bit letters move by the bit offset and word letters by the word offset. The moved run must
    // still fit the range and the image.
    if (!advance_device_field(moved, d->is_bit ? offset.bit : offset.word)) return std::nullopt;
    if (!device_run_fits(moved, use.count)) return std::nullopt;
    return moved;
}

std::optional<int> label_comment(const TagRecord& t) {
    const int32_t code = t.tag_type;  // by value: the record is packed
    const int32_t k = t.comment_no;
    // Only tags that carry a label give a comment, and only when its number lies within 0 to
    // kComments - 1.
    if (code == kTagFree || !has_label(code) || k < 0 || k >= kComments) return std::nullopt;
    return k;
}

std::vector<bool> comments_in_use(const ScreenDocument& doc, int page, int slot) {
    std::vector<bool> used(kComments, false);
    for (int p = 0; p < kPages; ++p) {
        for (int i = 0; i < kSlotsPerPage; ++i) {
            // The slot being edited is skipped, so its own comment does not count as taken.
            if (p == page && i == slot) continue;
            if (const std::optional<int> k = label_comment(doc.tag(p, i)))
                used[static_cast<std::size_t>(*k)] = true;
        }
    }
    return used;
}

std::string picture_kind_name(int32_t code) {
    for (const PictureKindInfo& k : picture_kinds()) {
        // Kinds are matched by their code, and an unknown code gives an empty name.
        if (k.code == code) return std::string(k.name);
    }
    return {};
}

void set_tag_device(TagRecord& t, bool input, const DeviceField& field) {
    char* number = input ? t.in_dev_no : t.out_dev_no;
    // Only the number bytes are copied, skipping the letter at byte 0. The letter is stored in its
    // own field below.
    std::memcpy(number, field.bytes.data() + 1, kDevNoChars);
    if (input)
        t.in_dev_letter = field.letter();
    else
        t.out_dev_letter = field.letter();
}

}  // namespace kestrel
