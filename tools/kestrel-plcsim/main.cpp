// kestrel-plcsim: an MC protocol PLC to try Kestrel ON-LINE without hardware.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kestrel_version.h"
#include "plc_simulator.h"
#include "sim_server.h"

namespace {

// Printed on stdout for --help, and on stderr after the error line of any usage error.
constexpr const char* kUsage =
    "usage: kestrel-plcsim (--port N | --serial PATH | --pty) [options]\n"
    "\n"
    "An MC protocol PLC. Commands: batch read 0401 and batch write 1401 in word\n"
    "and bit units, random read 0403, random write 1402 in word and bit units,\n"
    "multiple-block batch read 0406 and write 1406, CPU model read 0101.\n"
    "Devices (points): X, Y 8192; M, L, B 16384; F, V, SM, SB, TS, TC 2048;\n"
    "CS, CC 1024 (bits); D, W 16384; R 32768; ZR 65536; SD, SW, TN 2048;\n"
    "CN 1024 (words). X, Y, B, W, SB, SW, ZR are numbered in hexadecimal.\n"
    "\n"
    "where it listens:\n"
    "  --port N          3E and 4E frames, ASCII and binary code (told by the first\n"
    "                    bytes), on 127.0.0.1:N, any number of clients at once;\n"
    "                    0 picks a free port. The port is printed.\n"
    "  --serial PATH     format 5 frames on a serial device or pty\n"
    "  --pty             format 5 frames on a new pty; its path is printed\n"
    "\n"
    "memory:\n"
    "  --set DEV=VALUE   preset a word (D100=1234, W1F=0x10) or a bit (M100=1);\n"
    "                    may be repeated\n"
    "  --random-read-limit N  access points one random read may carry (default\n"
    "                    192, the protocol's limit; up to 255 to try a client beyond it)\n"
    "\n"
    "trace:\n"
    "  --trace           one line per exchange on standard error: time, client,\n"
    "                    frame, command, first device, points, end code\n"
    "  --trace=bytes     the same with the request and response bytes\n"
    "\n"
    "faults:\n"
    "  --end-code HEX    answer every request with this end code (e.g. C059)\n"
    "  --station HEX     put this station number in every response\n"
    "  --pc HEX          put this PC number in every response\n"
    "  --delay MS        answer MS milliseconds late\n"
    "  --delay-count N   ... only the first N answers of each connection\n"
    "  --silent          never answer\n"
    "  --garbage         answer with bytes that are no response\n"
    "  --close-after N   close the connection instead of answering request N+1\n"
    "  --reset-after N   reset the connection (RST) instead of answering request N+1\n"
    "  --help            this text\n"
    "  --version         the version\n";

bool parse_int(const char* text, int base, long& out) {
    char* end = nullptr;
    errno = 0;
    // errno is cleared first so that an out-of-range number fails through ERANGE. strtol skips
    // leading blanks and takes a sign; the callers' range checks refuse negatives. With base 0,
    // "0x10" reads as hexadecimal and a leading 0 as octal, so "010" is 8.
    out = std::strtol(text, &end, base);
    // The whole text must be used, and an empty text fails because end stays at text.
    return errno == 0 && end != text && *end == 0;
}

// Takes "DEV=VALUE": the value must fit in 16 bits, and for a bit device it must be 0 or 1, so
// M100=2 is refused even though D100=2 is taken.
bool preset(kestrel::plcsim::Memory& memory, const std::string& spec) {
    const auto eq = spec.find('=');
    if (eq == std::string::npos) return false;
    const auto address = kestrel::plcsim::parse_sim_address(spec.substr(0, eq));
    long value = 0;
    if (!address || !parse_int(spec.c_str() + eq + 1, 0, value) || value < 0 || value > 0xFFFF)
        return false;
    const auto& device = *address->device;
    if (!kestrel::plcsim::Memory::holds(device, address->number, 1)) return false;
    // The lock stays held until return and covers the write.
    const auto lock = memory.lock();
    if (!device.is_bit) {
        memory.set_word(device, address->number, static_cast<uint16_t>(value));
        return true;
    }
    if (value > 1) return false;
    memory.set_bit(device, address->number, value == 1);
    return true;
}

// Status 2 marks a bad command line; failing to listen or to open the device gives 1.
int usage_error(const char* what) {
    std::fprintf(stderr, "kestrel-plcsim: %s\n\n%s", what, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrel::plcsim;
    // sim.faults() holds what the responses carry (end code, station, PC number), while faults
    // holds how the link behaves and goes to the Server.
    Simulator sim;
    LinkFaults faults;
    long port = -1;
    std::string serial_path;
    bool pty = false;
    Trace trace = Trace::kOff;
    // Options are read left to right, and --help or --version ends the program only when reached,
    // so an earlier bad option still fails first.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("kestrel-plcsim %s\n", kestrel::kVersion);
            return 0;
        }
        if (arg == "--trace" || arg == "--trace=bytes") {
            trace = arg == "--trace" ? Trace::kLines : Trace::kBytes;
            continue;
        }
        // These three take no value. Every other option, known or not, takes the next argument as
        // its value, so an unknown option at the end reports a missing value.
        const bool flag = arg == "--silent" || arg == "--garbage" || arg == "--pty";
        if (!flag && i + 1 >= argc) return usage_error(("missing value after " + arg).c_str());
        const char* value = flag ? "" : argv[++i];
        long n = 0;
        if (arg == "--port") {
            // Port 0 is allowed and asks for a free port.
            if (!parse_int(value, 10, port) || port < 0 || port > 65535)
                return usage_error("bad port");
        } else if (arg == "--serial") {
            serial_path = value;
        } else if (arg == "--pty") {
            pty = true;
        } else if (arg == "--set") {
            if (!preset(sim.memory(), value))
                return usage_error(("bad preset " + std::string(value)).c_str());
        } else if (arg == "--end-code" || arg == "--station" || arg == "--pc") {
            // Parsed as hexadecimal, so --end-code C059 gives 0xC059; station and PC numbers must
            // fit in one byte.
            const long max = arg == "--end-code" ? 0xFFFF : 0xFF;
            if (!parse_int(value, 16, n) || n < 0 || n > max)
                return usage_error(("bad value for " + arg).c_str());
            if (arg == "--end-code") sim.faults().end_code = static_cast<uint16_t>(n);
            if (arg == "--station") sim.faults().station = static_cast<uint8_t>(n);
            if (arg == "--pc") sim.faults().pc_number = static_cast<uint8_t>(n);
        } else if (arg == "--random-read-limit") {
            if (!parse_int(value, 10, n) || n < 1 || n > 255)
                return usage_error("bad value for --random-read-limit");
            sim.set_random_read_limit(static_cast<uint32_t>(n));
        } else if (arg == "--delay" || arg == "--delay-count" || arg == "--close-after" ||
                   arg == "--reset-after") {
            // One range serves all four options: 0 to 1000000.
            if (!parse_int(value, 10, n) || n < 0 || n > 1000000)
                return usage_error(("bad value for " + arg).c_str());
            if (arg == "--delay") faults.delay_ms = static_cast<int>(n);
            if (arg == "--delay-count") faults.delay_count = static_cast<int>(n);
            if (arg == "--close-after") faults.close_after = static_cast<int>(n);
            if (arg == "--reset-after") faults.reset_after = static_cast<int>(n);
        } else if (arg == "--silent") {
            faults.silent = true;
        } else if (arg == "--garbage") {
            faults.garbage = true;
        } else {
            return usage_error(("unknown option " + arg).c_str());
        }
    }
    // Each true condition counts as 1, so exactly one place to listen must be given; repeating
    // --port keeps its last value.
    if ((port >= 0) + !serial_path.empty() + pty != 1)
        return usage_error("give exactly one of --port, --serial and --pty");

    Server server(sim, faults, trace);
    std::string error;
    if (port >= 0) {
        // Returns the bound port, or a negative value with error filled in.
        const int bound = server.listen_tcp(static_cast<uint16_t>(port), error);
        if (bound < 0) {
            std::fprintf(stderr, "kestrel-plcsim: %s\n", error.c_str());
            return 1;
        }
        // The real port is printed and flushed before run_tcp blocks, so a script that asked for
        // port 0 can read it from a pipe.
        std::printf("%d\n", bound);
        std::fflush(stdout);
        server.run_tcp();
        return 0;
    }
    // open_pty writes the new pty's path into path, and for --serial path stays as given, so the
    // line printed below is right either way.
    std::string path = serial_path;
    const int fd = pty ? open_pty(path, error) : open_serial_device(serial_path, error);
    if (fd < 0) {
        std::fprintf(stderr, "kestrel-plcsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    // The descriptor is closed once run_serial returns.
    server.run_serial(fd);
    ::close(fd);
    return 0;
}
