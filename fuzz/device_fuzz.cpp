// Device fields as a damaged screen file or a user types them: parsing,
// normalising, the editors' +/- stepping and advancing. Nothing reads or
// writes outside the field, stepping stays within its letter's bounds,
// advancing either moves by exactly the step or refuses, and a device's place
// in its image is always inside the image.
#include <cstring>

#include "fuzz_input.h"
#include "plc/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    fuzz::FuzzInput in(data, size);
    const uint8_t op = in.byte();
    const int64_t step = static_cast<int64_t>(uint64_t{in.number(4)} << 32 | in.number(4));
    const auto text = in.rest();

    DeviceField field;
    std::memcpy(field.bytes.data(), text.data(), std::min(text.size(), field.bytes.size()));
    const DeviceInfo* info = device_info(field.letter());

    if (const auto parsed = parse_device(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
        FUZZ_CHECK(device_info(parsed->letter()) != nullptr);
        DeviceField again = *parsed;
        normalize_device_field(again);
        FUZZ_CHECK(again == *parsed);
    }

    const int32_t before = device_number(field);
    FUZZ_CHECK(before >= 0 && before <= 0xFFFFFF);
    switch (op % 4) {
        case 0:
        case 1:
            step_device_field(field, op % 4 == 0);
            if (info != nullptr) {
                FUZZ_CHECK(device_number(field) >= 0);
                FUZZ_CHECK(device_number(field) <= std::max(info->step_max, before));
            }
            break;
        case 2: {
            const bool moved = advance_device_field(field, step);
            if (moved)
                FUZZ_CHECK(int64_t{device_number(field)} == int64_t{before} + step);
            else
                FUZZ_CHECK(device_number(field) == before);
            break;
        }
        default:
            normalize_device_field(field);
            break;
    }
    if (const auto place = image_place(field)) {
        FUZZ_CHECK(info != nullptr && place->word_index < info->image_words);
        FUZZ_CHECK(image_range_fits(field, 1));
    }
    const uint32_t words = in.number(2);
    if (info != nullptr && image_range_fits(field, words))
        FUZZ_CHECK(image_place(field)->word_index + words <= info->image_words);
    return 0;
}
