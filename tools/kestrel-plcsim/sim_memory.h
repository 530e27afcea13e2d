// The simulated PLC's devices: the device codes it answers in both codes, and
// one memory per device of the size a configured CPU gives it, shared by every
// connection.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::plcsim {

struct SimDevice {
    const char* name;        // as written in --set and in traces: "D", "SM", "TN"
    uint8_t binary_code;     // binary code: one byte after the 3-byte number
    const char* ascii_code;  // ASCII code: two characters before the 6-digit number
    bool is_bit;             // points are bits (else 16-bit words)
    bool hex;                // the number is written in hexadecimal
    uint32_t points;         // bits of a bit device, words of a word device
};

// Every device the simulator answers, in the order the README lists them.
std::span<const SimDevice> sim_devices();
const SimDevice* device_by_binary_code(uint8_t code);
const SimDevice* device_by_ascii_code(uint8_t first, uint8_t second);
// "D100", "SM400", "X1F", "ZR10": the device and the number in its numbering.
struct SimAddress {
    const SimDevice* device;
    uint32_t number;
};
std::optional<SimAddress> parse_sim_address(std::string_view text);
// "D100", "X1F": the name and the number in the device's numbering.
std::string address_text(const SimDevice& device, uint32_t number);

// The memories. Every access is made under the lock that lock() returns, so
// that one request is served whole, as a PLC serves it between two scans.
class Memory {
  public:
    Memory();
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(mutex_); }

    // Whether points n .. n + count - 1 exist (bits of a bit device, words of a word device).
    static bool holds(const SimDevice& d, uint64_t n, uint64_t count) {
        return n + count <= d.points;
    }
    // Word-unit access: 16 bits of a bit device from bit n (lowest first), or word n.
    // The caller checks the range with holds().
    uint16_t word(const SimDevice& d, uint32_t n) const;
    void set_word(const SimDevice& d, uint32_t n, uint16_t value);
    bool bit(const SimDevice& d, uint32_t n) const;
    void set_bit(const SimDevice& d, uint32_t n, bool on);

  private:
    std::vector<uint16_t>& words_of(const SimDevice& d);
    const std::vector<uint16_t>& words_of(const SimDevice& d) const;

    mutable std::mutex mutex_;
    std::vector<std::vector<uint16_t>> words_;  // one per device, in sim_devices() order
};

}  // namespace kestrel::plcsim
