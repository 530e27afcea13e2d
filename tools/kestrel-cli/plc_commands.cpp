// kestrel-cli plc: read and write PLC devices with the same links the worker
// uses, over TCP (3E frames, binary or ASCII code) or a serial line (format 5).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"

namespace kestrel::cli {

namespace {

constexpr const char* kPlcUsage =
    "usage: kestrel-cli plc <command> [options] [arguments]\n"
    "\n"
    "commands:\n"
    "  read [options] DEVICE [COUNT]     print COUNT words (default 1) from DEVICE on\n"
    "  write [options] DEVICE VALUE...   write one bit, or consecutive words\n"
    "\n"
    "options:\n"
    "  --host H            the PLC's IPv4 address (default 127.0.0.1)\n"
    "  --port P            its MC protocol port (default 1050)\n"
    "  --code binary|ascii the 3E frame code (default binary)\n"
    "  --serial PATH       use format 5 on this serial device instead of TCP\n"
    "\n"
    "Run 'kestrel-cli plc <command> --help' for one command.\n";

constexpr const char* kReadUsage =
    "usage: kestrel-cli plc read [--host H] [--port P] [--code binary|ascii] [--serial PATH]\n"
    "                            DEVICE [COUNT]\n"
    "\n"
    "Reads COUNT words (1..960, default 1) with one batch read and prints one line\n"
    "per word: the device field and the decimal value, e.g. 'D000100 1234'. Bit\n"
    "devices are read 16 to a word, from the device number rounded down to a\n"
    "multiple of 16 (M100 reads M96..M111). Devices: X, Y, B, W in hexadecimal\n"
    "(X1F), M, L, D, R in decimal (D100).\n";

constexpr const char* kWriteUsage =
    "usage: kestrel-cli plc write [--host H] [--port P] [--code binary|ascii] [--serial PATH]\n"
    "                             DEVICE VALUE...\n"
    "\n"
    "A bit device (X, Y, M, L, B) takes one VALUE, 0 or 1, written as one bit.\n"
    "A word device (D, W, R) takes one or more VALUEs, -32768..65535, decimal or\n"
    "0x-prefixed hexadecimal, written to consecutive words.\n";

struct Options {
    std::array<int32_t, 4> host{127, 0, 0, 1};
    int32_t port = 1050;
    FrameCode code = FrameCode::kBinary;
    std::string serial;
    Args operands;
};

int usage_error(const std::string& message, const char* usage) {
    std::fprintf(stderr, "kestrel-cli plc: %s\n\n%s", message.c_str(), usage);
    return kExitUsage;
}

std::optional<long> parse_long(const std::string& text, int base = 10) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != 0) return std::nullopt;
    return v;
}

std::optional<std::array<int32_t, 4>> parse_host(const std::string& text) {
    std::array<int32_t, 4> ip{};
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.', at) : text.size();
        if (dot == std::string::npos) return std::nullopt;
        const auto part = parse_long(text.substr(at, dot - at));
        if (!part || *part < 0 || *part > 255) return std::nullopt;
        ip[i] = static_cast<int32_t>(*part);
        at = dot + 1;
    }
    return ip;
}

// Parses the options; an error message when they are wrong.
std::optional<std::string> parse_options(const Args& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takes_value = a == "--host" || a == "--port" || a == "--code" || a == "--serial";
        if (!takes_value) {
            if (a.size() > 1 && a[0] == '-' && !parse_long(a)) return "unknown option " + a;
            o.operands.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return "missing value after " + a;
        const std::string& v = args[++i];
        if (a == "--host") {
            const auto ip = parse_host(v);
            if (!ip) return "bad --host (an IPv4 address such as 127.0.0.1): " + v;
            o.host = *ip;
        } else if (a == "--port") {
            const auto p = parse_long(v);
            if (!p || *p < 1 || *p > 65535) return "bad --port (1..65535): " + v;
            o.port = static_cast<int32_t>(*p);
        } else if (a == "--code") {
            if (v != "binary" && v != "ascii") return "bad --code (binary or ascii): " + v;
            o.code = v == "ascii" ? FrameCode::kAscii : FrameCode::kBinary;
        } else {
            o.serial = v;
        }
    }
    return std::nullopt;
}

// The open link to the PLC.
class Connection {
  public:
    // False with a message on stderr when the PLC cannot be reached.
    bool open(const Options& o) {
        if (!o.serial.empty()) {
            const int r = serial_.open_path(o.serial);
            if (r != kSerialOpened) {
                std::fprintf(stderr, "kestrel-cli plc: %s: %s\n", o.serial.c_str(),
                             r == kSerialCannotOpen ? "cannot be opened" : "cannot be configured");
                return false;
            }
            link_ = &serial_link_;
            return true;
        }
        const TcpConnect c = tcp_.connect(o.host, o.port);
        if (!c.ok) {
            std::fprintf(stderr, "kestrel-cli plc: %s: %s\n", c.message->caption.c_str(),
                         c.message->text.c_str());
            return false;
        }
        link_ = o.code == FrameCode::kAscii ? &tcp_link_.ascii() : &tcp_link_.binary();
        return true;
    }
    PlcLink& link() { return *link_; }
    PlcShared& plc() { return *plc_; }

    // Reports a failed request; the exit code.
    int failed(int32_t result) {
        std::fprintf(stderr, "kestrel-cli plc: request failed: error number %02d, end code %04X\n",
                     result, static_cast<unsigned>(plc_->end_code.load()));
        return kExitFailed;
    }

  private:
    TcpTransport tcp_;
    TcpLink tcp_link_{tcp_};
    SerialPort serial_;
    SerialLink serial_link_{serial_};
    PlcLink* link_ = nullptr;
    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
};

bool wants_help(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

int run_read(const Args& args) {
    if (wants_help(args)) return std::fputs(kReadUsage, stdout), kExitOk;
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kReadUsage);
    if (o.operands.empty() || o.operands.size() > 2)
        return usage_error("give DEVICE [COUNT]", kReadUsage);
    const auto device = parse_device(o.operands[0]);
    if (!device) return usage_error("bad device " + o.operands[0], kReadUsage);
    const auto count = o.operands.size() == 2 ? parse_long(o.operands[1]) : std::optional<long>(1);
    if (!count || *count < 1 || *count > static_cast<long>(kMaxBatchReadPoints))
        return usage_error("bad COUNT (1..960)", kReadUsage);

    const CharReadEntry entry{*device, static_cast<uint32_t>(*count)};
    const auto head = batch_read_head(*device);
    const int32_t step = head->info->is_bit ? 16 : 1;
    DeviceField last = DeviceField::of(head->info->letter, static_cast<int32_t>(head->number));
    // Every device printed must exist in its letter's numbering and image.
    if (!advance_device_field(last, int64_t{step} * (*count - 1)) ||
        !image_range_fits(*device, entry.word_count))
        return usage_error("beyond the device range: " + o.operands[0], kReadUsage);

    Connection c;
    if (!c.open(o)) return kExitFailed;
    if (const int32_t r = c.link().batch_read(c.plc(), entry); r != kResultOk) return c.failed(r);
    DeviceField field = DeviceField::of(head->info->letter, static_cast<int32_t>(head->number));
    for (long k = 0; k < *count; ++k, advance_device_field(field, step)) {
        const auto place = image_place(field);
        std::printf("%s %u\n", field.text().c_str(),
                    static_cast<unsigned>(
                        c.plc().images.load(place->letter, place->word_index).value_or(0)));
    }
    return kExitOk;
}

int run_write(const Args& args) {
    if (wants_help(args)) return std::fputs(kWriteUsage, stdout), kExitOk;
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kWriteUsage);
    if (o.operands.size() < 2) return usage_error("give DEVICE VALUE...", kWriteUsage);
    const auto device = parse_device(o.operands[0]);
    if (!device) return usage_error("bad device " + o.operands[0], kWriteUsage);

    std::vector<WriteRequest> requests;
    const bool bit = is_bit_device(device->letter());
    if (bit && o.operands.size() != 2)
        return usage_error("a bit device takes one VALUE, 0 or 1", kWriteUsage);
    DeviceField field = *device;
    for (std::size_t i = 1; i < o.operands.size(); ++i, advance_device_field(field, 1)) {
        const std::string& text = o.operands[i];
        const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
        const auto v = parse_long(hex ? text.substr(2) : text, hex ? 16 : 10);
        WriteRequest r;
        r.device = field;
        if (bit) {
            if (!v || (*v != 0 && *v != 1))
                return usage_error("a bit is 0 or 1: " + text, kWriteUsage);
            r.req_kind = kReqBit;
            r.bit_char = *v == 1 ? '1' : '0';
        } else {
            if (!v || *v < -32768 || *v > 65535)
                return usage_error("bad VALUE " + text, kWriteUsage);
            r.req_kind = kReqWord;
            r.word_value = static_cast<uint16_t>(*v);
        }
        if (!image_place(field))
            return usage_error("beyond the device range: " + field.text(), kWriteUsage);
        requests.push_back(r);
    }

    Connection c;
    if (!c.open(o)) return kExitFailed;
    for (const WriteRequest& r : requests) {
        if (const int32_t result = c.link().batch_write(c.plc(), r); result != kResultOk)
            return c.failed(result);
    }
    return kExitOk;
}

}  // namespace

int run_plc(const Args& args) {
    if (args.empty()) return std::fputs(kPlcUsage, stderr), kExitUsage;
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") return std::fputs(kPlcUsage, stdout), kExitOk;
    const Args rest(args.begin() + 1, args.end());
    if (command == "read") return run_read(rest);
    if (command == "write") return run_write(rest);
    return usage_error("unknown command " + command, kPlcUsage);
}

}  // namespace kestrel::cli
