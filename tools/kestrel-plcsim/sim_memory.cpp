/*
 * Defines the simulated devices and the word store behind them. Lookups by binary code, by ASCII
 * code or by name text return pointers into one fixed table. Memory keeps one vector of 16-bit
 * words per table entry, at the same index. A bit device packs 16 points into each word, point n
 * in bit n % 16 of word n / 16, so word access and bit access share the same storage. Each number
 * passed to Memory must lie within the device's points, because the vectors are indexed directly.
 */
#include "sim_memory.h"

#include <cstdio>

namespace kestrel::plcsim {

namespace {

// Sizes as a CPU with 32k words of file register gives them; every range
// Kestrel's editors offer (X, Y to 1FFF, M, L, B, D, W, R to 16383) is inside.
constexpr SimDevice kDevices[] = {
    {"X", 0x9C, "X*", true, true, 8192},    {"Y", 0x9D, "Y*", true, true, 8192},
    {"M", 0x90, "M*", true, false, 16384},  {"L", 0x92, "L*", true, false, 16384},
    {"F", 0x93, "F*", true, false, 2048},   {"V", 0x94, "V*", true, false, 2048},
    {"B", 0xA0, "B*", true, true, 16384},   {"SM", 0x91, "SM", true, false, 2048},
    {"SB", 0xA1, "SB", true, true, 2048},   {"TS", 0xC1, "TS", true, false, 2048},
    {"TC", 0xC0, "TC", true, false, 2048},  {"CS", 0xC4, "CS", true, false, 1024},
    {"CC", 0xC3, "CC", true, false, 1024},  {"D", 0xA8, "D*", false, false, 16384},
    {"W", 0xB4, "W*", false, true, 16384},  {"R", 0xAF, "R*", false, false, 32768},
    {"ZR", 0xB0, "ZR", false, true, 65536}, {"SD", 0xA9, "SD", false, false, 2048},
    {"SW", 0xB5, "SW", false, true, 2048},  {"TN", 0xC2, "TN", false, false, 2048},
    {"CN", 0xC5, "CN", false, false, 1024},
};

// Valid only for a reference into kDevices: the pointer difference is the entry's position, which
// is also its vector's index in words_.
std::size_t index_of(const SimDevice& d) {
    return static_cast<std::size_t>(&d - kDevices);
}

}  // namespace

std::span<const SimDevice> sim_devices() {
    return kDevices;
}

const SimDevice* device_by_binary_code(uint8_t code) {
    for (const SimDevice& d : kDevices)
        if (d.binary_code == code) return &d;
    return nullptr;
}

const SimDevice* device_by_ascii_code(uint8_t first, uint8_t second) {
    for (const SimDevice& d : kDevices)
        if (d.ascii_code[0] == first && d.ascii_code[1] == second) return &d;
    return nullptr;
}

std::optional<SimAddress> parse_sim_address(std::string_view text) {
    // The longest name that begins the text: "SM10" is SM, "M10" is M.
    const SimDevice* device = nullptr;
    for (const SimDevice& d : kDevices) {
        const std::string_view name = d.name;
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            (device == nullptr || name.size() > std::string_view(device->name).size()))
            device = &d;
    }
    if (device == nullptr) return std::nullopt;
    const std::string_view digits = text.substr(std::string_view(device->name).size());
    // Six digits at most, so even 16^6 - 1 fits in uint32_t; the number is not checked against the
    // device's points here.
    if (digits.size() > 6) return std::nullopt;
    uint32_t n = 0;
    for (char c : digits) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        // Hex devices take either letter case, so "X1f" and "X1F" both parse to X number 31.
        if (device->hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (device->hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) return std::nullopt;
        n = n * (device->hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
    return SimAddress{device, n};
}

std::string address_text(const SimDevice& device, uint32_t number) {
    char buf[24];
    // Hex devices print upper-case hex with no leading zeros, so X 31 becomes "X1F"; 24 bytes hold
    // a two-letter name, ten digits and the terminator.
    std::snprintf(buf, sizeof buf, device.hex ? "%s%X" : "%s%u", device.name, number);
    return buf;
}

Memory::Memory() {
    // A bit device stores points / 16 words, so X's 8192 points take 512 words; a word device
    // stores one word per point.
    for (const SimDevice& d : kDevices)
        words_.emplace_back(d.is_bit ? d.points / 16 : d.points, 0);
}

std::vector<uint16_t>& Memory::words_of(const SimDevice& d) {
    return words_[index_of(d)];
}

const std::vector<uint16_t>& Memory::words_of(const SimDevice& d) const {
    return words_[index_of(d)];
}

uint16_t Memory::word(const SimDevice& d, uint32_t n) const {
    const auto& w = words_of(d);
    if (!d.is_bit) return w[n];
    // A number on a 16-point boundary is one whole stored word. Otherwise the 16 points span two
    // words: M20 takes bits 4 to 15 of word 1, then bits 0 to 3 of word 2.
    if (n % 16 == 0) return w[n / 16];
    uint32_t v = 0;
    for (uint32_t i = 0; i < 16; ++i)
        v |= static_cast<uint32_t>(bit(d, n + i)) << i;
    return static_cast<uint16_t>(v);
}

void Memory::set_word(const SimDevice& d, uint32_t n, uint16_t value) {
    auto& w = words_of(d);
    if (!d.is_bit) {
        w[n] = value;
    } else if (n % 16 == 0) {
        w[n / 16] = value;
    } else {
        // Off a 16-point boundary, the value is split bit by bit over the two words it spans,
        // mirroring word().
        for (uint32_t i = 0; i < 16; ++i)
            set_bit(d, n + i, (value >> i) & 1u);
    }
}

bool Memory::bit(const SimDevice& d, uint32_t n) const {
    return (words_of(d)[n / 16] >> (n % 16)) & 1u;
}

void Memory::set_bit(const SimDevice& d, uint32_t n, bool on) {
    uint16_t& w = words_of(d)[n / 16];
    const auto mask = static_cast<uint16_t>(1u << (n % 16));
    w = static_cast<uint16_t>(on ? w | mask : w & ~mask);
}

}  // namespace kestrel::plcsim
