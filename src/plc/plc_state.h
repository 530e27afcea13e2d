// What the user-interface thread and the communication worker share: the
// device images, the read lists, the write request queue and the error state.
// No locks: counters, flags and image words are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

#include "plc/device.h"

namespace kestrel {

constexpr int kListCapacity = 256;
constexpr int kQueueCapacity = 256;  // the two 8-bit counters wrap at 256
constexpr int kWriteTextBytes = 256;

struct BitReadEntry {
    char dev_letter = 0;
    uint32_t word_index = 0;
};

struct CharReadEntry {
    DeviceField device{};
    uint32_t word_count = 0;
};

enum ReqKind : int32_t { kReqBit = 0, kReqWord = 1, kReqDoubleWord = 2, kReqChar = 3 };

struct WriteRequest {
    DeviceField device{};
    int32_t req_kind = kReqBit;
    char bit_char = 0;  // '1' sets, '0' resets
    uint16_t word_value = 0;
    uint32_t dword_value = 0;
    std::array<char, kWriteTextBytes> text{};  // NUL-terminated and NUL-padded
};

// One device image per letter, 16-bit words, bounds-checked: a word beyond the
// image reads as nothing and is never written.
class DeviceImages {
  public:
    std::optional<uint16_t> load(char letter, uint32_t word_index) const;
    bool store(char letter, uint32_t word_index, uint16_t value);
    // Number of words of the letter's image; 0 for an unknown letter.
    static uint32_t size(char letter);

  private:
    std::atomic<uint16_t>* image(char letter);
    const std::atomic<uint16_t>* image(char letter) const;

    std::array<std::atomic<uint16_t>, 8192> x_{}, y_{};
    std::array<std::atomic<uint16_t>, 16384> m_{}, l_{}, b_{}, d_{}, w_{}, r_{};
};

}  // namespace kestrel
