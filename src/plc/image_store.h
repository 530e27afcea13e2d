// Storing device values into the device images: what a read brought back and
// what a write put into the PLC. Every store is bounds-checked: a device
// number beyond its letter's image (D099999, or "FFFFFF" from a damaged file)
// is dropped, word by word, and never written outside the image.
#pragma once

#include <cstdint>

#include "plc/device.h"
#include "plc/plc_state.h"

namespace kestrel {

// Bit letter: image word n / 16 := word; word letter: word n := word; unknown
// letter: nothing. False when nothing was stored.
bool store_read_word(DeviceImages& images, const DeviceField& device, uint16_t word);
// "X", "Y", "M", "L", "B" only: image word `word_index` := word.
bool store_bit_word(DeviceImages& images, char letter, uint32_t word_index, uint16_t word);
// "D", "W", "R" only: word n := low 16 bits, word n + 1 := high 16 bits; each
// half that lies beyond the image is dropped.
bool store_double_word(DeviceImages& images, const DeviceField& device, uint32_t value);
// Puts a write into the images as if the PLC had echoed it.
void apply_write(DeviceImages& images, const WriteRequest& request);

}  // namespace kestrel
