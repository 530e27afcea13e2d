#include "plc/com_ports.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>

#include "plc/serial_transport.h"

namespace kestrel {

namespace {

constexpr int32_t kLastComPort = 255;
constexpr std::string_view kDevDir = "/dev/";

bool has_prefix(std::string_view s, std::string_view prefix) {
    return s.size() > prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The kernel makes a ttyS entry for every possible 8250 port; only those with a
// UART found behind them (a type other than 0, "unknown") can carry a line.
bool real_ttys(const std::filesystem::path& entry) {
    std::error_code ec;
    if (!std::filesystem::exists(entry / "device", ec)) return false;
    std::ifstream type_file(entry / "type");
    int type = -1;
    if (!(type_file >> type)) return true;  // no type to tell: the device is enough
    return type != 0;
}

// Names (ttyS0, ttyUSB1, ...) of the real serial ports under the tty class.
std::set<std::string> real_port_names(const std::filesystem::path& tty_class_dir) {
    std::set<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(tty_class_dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (has_prefix(name, "ttyUSB") || has_prefix(name, "ttyACM") ||
            (has_prefix(name, "ttyS") && real_ttys(it->path())))
            names.insert(name);
    }
    return names;
}

bool overridden(int32_t n) {
    const char* value = std::getenv(("KESTREL_COM" + std::to_string(n)).c_str());
    return value != nullptr && *value != 0;
}

}  // namespace

std::string com_port_text(int32_t n) {
    return "COM" + std::to_string(n);
}

std::vector<ComPort> list_com_ports(const std::filesystem::path& tty_class_dir) {
    const std::set<std::string> real = real_port_names(tty_class_dir);
    std::vector<ComPort> ports;
    for (int32_t n = 1; n <= kLastComPort; ++n) {
        std::string path = com_device_path(n);
        if (path.empty()) continue;
        const bool real_port = has_prefix(path, kDevDir) && real.count(path.substr(kDevDir.size()));
        if (overridden(n) || real_port) ports.push_back({n, std::move(path)});
    }
    std::sort(ports.begin(), ports.end(), [](const ComPort& a, const ComPort& b) {
        return com_port_text(a.number) < com_port_text(b.number);
    });
    return ports;
}

}  // namespace kestrel
