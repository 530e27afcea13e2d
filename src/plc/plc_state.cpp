#include "plc/plc_state.h"

#include <utility>

namespace kestrel {

uint32_t DeviceImages::size(char letter) {
    const DeviceInfo* d = device_info(letter);
    return d ? d->image_words : 0;
}

std::atomic<uint16_t>* DeviceImages::image(char letter) {
    return const_cast<std::atomic<uint16_t>*>(std::as_const(*this).image(letter));
}

const std::atomic<uint16_t>* DeviceImages::image(char letter) const {
    switch (letter) {
        case 'X':
            return x_.data();
        case 'Y':
            return y_.data();
        case 'M':
            return m_.data();
        case 'L':
            return l_.data();
        case 'B':
            return b_.data();
        case 'D':
            return d_.data();
        case 'W':
            return w_.data();
        case 'R':
            return r_.data();
        default:
            return nullptr;
    }
}

std::optional<uint16_t> DeviceImages::load(char letter, uint32_t word_index) const {
    const std::atomic<uint16_t>* img = image(letter);
    if (img == nullptr || word_index >= size(letter)) return std::nullopt;
    return img[word_index].load(std::memory_order_relaxed);
}

bool DeviceImages::store(char letter, uint32_t word_index, uint16_t value) {
    std::atomic<uint16_t>* img = image(letter);
    if (img == nullptr || word_index >= size(letter)) return false;
    img[word_index].store(value, std::memory_order_relaxed);
    return true;
}

}  // namespace kestrel
