/*
 * Writes read results and echoed writes into the device images through DeviceImages::store, after
 * checking the letter's kind and, for single words, the image size. apply_write dispatches on the
 * write's kind. A bit is merged into its image word, a word or double word is stored as given, and
 * text is spread over consecutive devices, two bytes per word.
 */
#include "plc/image_store.h"

namespace kestrel {

namespace {

// The word of device `number`: number / 16 for a bit letter, number for a word letter.
bool store_word_of_device(DeviceImages& images, char letter, int64_t number, uint16_t word) {
    const DeviceInfo* d = device_info(letter);
    // Unknown letters and negative numbers store nothing. A bit letter maps to its 16-bit image
    // word, so M100 goes to word 6, and an index at or past image_words is dropped.
    if (d == nullptr || number < 0) return false;
    const int64_t index = d->is_bit ? number / 16 : number;
    if (index >= d->image_words) return false;
    return images.store(letter, static_cast<uint32_t>(index), word);
}

}  // namespace

bool store_read_word(DeviceImages& images, const DeviceField& device, uint16_t word) {
    return store_word_of_device(images, device.letter(), device_number(device), word);
}

bool store_bit_word(DeviceImages& images, char letter, uint32_t word_index, uint16_t word) {
    if (!is_bit_device(letter)) return false;
    return images.store(letter, word_index, word);
}

bool store_double_word(DeviceImages& images, const DeviceField& device, uint32_t value) {
    const char letter = device.letter();
    if (!is_word_letter(letter)) return false;
    const auto n = static_cast<uint32_t>(device_number(device));
    const bool low = images.store(letter, n, static_cast<uint16_t>(value & 0xFFFF));
    const bool high = images.store(letter, n + 1, static_cast<uint16_t>(value >> 16));
    // The result is true when either half was stored, so a double word whose high half lies past
    // the image still counts.
    return low || high;
}

void apply_write(DeviceImages& images, const WriteRequest& request) {
    const DeviceField& device = request.device;
    const char letter = device.letter();
    switch (request.req_kind) {
        case kReqBit: {
            if (!is_bit_device(letter)) return;
            const auto place = image_place(device);
            if (!place) return;
            // A word never loaded counts as 0, so a bit write on it leaves every other bit of that
            // word clear.
            const uint16_t word = images.load(letter, place->word_index).value_or(0);
            const uint16_t next =
                request.bit_on ? (word | place->bit_mask) : (word & ~place->bit_mask);
            images.store(letter, place->word_index, static_cast<uint16_t>(next));
            return;
        }
        case kReqWord:
            store_read_word(images, device, request.word_value);
            return;
        case kReqDoubleWord:
            store_double_word(images, device, request.dword_value);
            return;
        case kReqChar: {
            // Consecutive devices from the head on, counted as numbers: stepping
            // the 6-character text would wrap D999999 round to D000000.
            const int64_t head = device_number(device);
            const auto* bytes = reinterpret_cast<const uint8_t*>(request.text.data());
            const uint32_t words = char_write_words(request);
            for (uint32_t k = 0; k < words; ++k) {
                // Bytes go low first, and the character after the text's end reads as 0: "ABC"
                // gives 0x4241, then 0x0043.
                const uint8_t hi = 2 * k + 1 < request.text.size() ? bytes[2 * k + 1] : 0;
                const auto word = static_cast<uint16_t>(bytes[2 * k] | (hi << 8));
                store_word_of_device(images, letter, head + k, word);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace kestrel
