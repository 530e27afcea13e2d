// The devices a tag uses: the one its input writes and the one its output
// shows, each with the run of devices it covers (a double word two words, a
// character tag its words), as the tag list, the cross reference and the
// offset paste see them; moving a device by an offset within its letter's range.
// Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plc/device.h"
#include "screen/screen_model.h"

namespace kestrel {

// One device of a tag: where the run starts and how many devices (bits of a
// bit letter, words of a word letter) it covers.
struct DeviceUse {
    bool input = false;  // written by the tag's input; else shown by its output
    DeviceField field{};
    int32_t count = 1;
};

// The tag's input device (when it has an input action and a device letter),
// then its output device (likewise). A letter that is no device is left out.
std::vector<DeviceUse> tag_devices(const TagRecord& t);
// Whether the use's run covers the device.
bool use_covers(const DeviceUse& use, const DeviceField& device);

// "M200", "X1F", "D100": the device as the user types it; empty for no letter.
std::string device_display(const DeviceField& field);

// Whether a run of `count` devices from `head` lies inside its letter's range:
// from 0 up to the editors' highest number and inside the letter's image.
bool device_run_fits(const DeviceField& head, int32_t count);

// The comment the tag shows as its label, as the page draws it; none for an
// empty slot, a type without a label or a number outside the comment table.
// What counts as a used comment for the editors, the clipboard and the tag list.
std::optional<int> label_comment(const TagRecord& t);
// Which comments some tag's label shows, on any page, indexed by comment
// number; the tag at (page, slot), when given, is left out: the one being
// edited, whose comment is its own to change.
std::vector<bool> comments_in_use(const ScreenDocument& doc, int page = -1, int slot = -1);
// The name of a picture kind ("ライン"); empty for a code no kind has.
std::string picture_kind_name(int32_t code);

// Device offsets: one for the word letters, one for the bit letters.
struct DeviceOffset {
    int32_t word = 0;
    int32_t bit = 0;
    bool none() const { return word == 0 && bit == 0; }
};
// The use moved by the offset of its letter's kind; empty when the run would
// leave the letter's range.
std::optional<DeviceField> offset_device(const DeviceUse& use, DeviceOffset offset);
// Writes the use's device (input or output) of the record.
void set_tag_device(TagRecord& t, bool input, const DeviceField& field);

}  // namespace kestrel
