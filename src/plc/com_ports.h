// The serial ports this machine has, listed by their COM numbers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel {

// Where the kernel lists its tty devices.
inline constexpr const char* kTtyClassDir = "/sys/class/tty";

struct ComPort {
    int32_t number;           // 1..255
    std::string device_path;  // what com_device_path gives for the number
    bool operator==(const ComPort&) const = default;
};

// "COM%d" of n.
std::string com_port_text(int32_t n);

// The ports a user can choose: every COM number whose device is a real port
// under `tty_class_dir` (a ttyS with a device and a known UART behind it, every
// ttyUSB and ttyACM), plus every number with a KESTREL_COM<n> override. Each
// number once, sorted by its "COM%d" text as a sorted combo box shows them
// (COM1, COM10, COM2). An unreadable directory lists the overrides only.
std::vector<ComPort> list_com_ports(const std::filesystem::path& tty_class_dir = kTtyClassDir);

}  // namespace kestrel
