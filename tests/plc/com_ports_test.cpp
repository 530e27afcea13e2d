// The COM list from a directory tree that stands for the kernel's tty class.
#include "plc/com_ports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "tests_common/env_var.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

struct FakeTty {
    const char* name;
    bool device;
    const char* type;  // contents of the type file; nullptr = none
};

void make_tty_tree(const fs::path& root, const std::vector<FakeTty>& ttys) {
    for (const FakeTty& t : ttys) {
        fs::create_directories(root / t.name);
        if (t.device) fs::create_directory(root / t.name / "device");
        if (t.type) std::ofstream(root / t.name / "type") << t.type;
    }
}

// No KESTREL_COM<n> of the machine running the tests leaks into a case.
std::vector<std::unique_ptr<EnvVar>> clear_overrides() {
    std::vector<std::unique_ptr<EnvVar>> cleared;
    for (int n = 1; n <= 255; ++n)
        cleared.push_back(std::make_unique<EnvVar>("KESTREL_COM" + std::to_string(n), nullptr));
    return cleared;
}

std::vector<std::string> texts(const std::vector<ComPort>& ports) {
    std::vector<std::string> out;
    for (const ComPort& p : ports)
        out.push_back(com_port_text(p.number));
    return out;
}

TEST(ComPorts, RealPortsOfTheTtyClassByTheComRule) {
    const auto cleared = clear_overrides();
    TempDir dir;
    make_tty_tree(dir.path(), {
                                  {"ttyS0", true, "4\n"},    // a UART: COM1
                                  {"ttyS1", true, "0\n"},    // a slot with no UART found
                                  {"ttyS2", false, "4\n"},   // nothing behind it
                                  {"ttyS3", true, nullptr},  // a device without a type file
                                  {"ttyUSB0", false, nullptr},
                                  {"ttyACM1", false, nullptr},
                                  {"tty0", true, nullptr},  // consoles are no serial ports
                                  {"console", true, nullptr},
                                  {"ttyS", true, "4"},  // no number: no port
                              });
    const std::vector<ComPort> ports = list_com_ports(dir.path());
    EXPECT_EQ(texts(ports), (std::vector<std::string>{"COM1", "COM33", "COM4", "COM66"}));
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].device_path, "/dev/ttyS0");
    EXPECT_EQ(ports[1].device_path, "/dev/ttyUSB0");
    EXPECT_EQ(ports[3].device_path, "/dev/ttyACM1");
}

TEST(ComPorts, OverridesJoinTheListInTextOrderEachNumberOnce) {
    const auto cleared = clear_overrides();
    TempDir dir;
    make_tty_tree(dir.path(), {{"ttyS0", true, "4"}});
    EnvVar com2("KESTREL_COM2", "/dev/pts/7");
    EnvVar com10("KESTREL_COM10", "/dev/pts/8");
    EnvVar com1("KESTREL_COM1", "/dev/pts/9");  // stands in for the real ttyS0's number
    EnvVar empty("KESTREL_COM5", "");           // empty: no override
    const std::vector<ComPort> ports = list_com_ports(dir.path());
    EXPECT_EQ(ports,
              (std::vector<ComPort>{{1, "/dev/pts/9"}, {10, "/dev/pts/8"}, {2, "/dev/pts/7"}}));
}

TEST(ComPorts, NoTtyClassGivesTheOverridesOnlyAndNothingWithoutThem) {
    const auto cleared = clear_overrides();
    TempDir dir;
    EXPECT_TRUE(list_com_ports(dir.path() / "missing").empty());
    EnvVar com200("KESTREL_COM200", "/dev/pts/3");
    EXPECT_EQ(list_com_ports(dir.path() / "missing"), (std::vector<ComPort>{{200, "/dev/pts/3"}}));
}

}  // namespace
}  // namespace kestrel
