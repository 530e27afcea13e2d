// kestrel-cli plc: read and write PLC devices over the program's transports and
// frames, over TCP (3E or 4E frames, binary or ASCII code) or a serial line
// (format 5). Each command is one row of kCommands.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "plc/exchange_text.h"
#include "plc/frames_batch.h"
#include "plc/mc_link.h"
#include "plc/serial_link.h"
#include "plc/tcp_link.h"
#include "plc/trend.h"
#include "plc/worker.h"

namespace kestrel::cli {

namespace {

// Appended after each command's usage, both in usage errors and in --help output.
constexpr const char* kConnectionOptions =
    "options:\n"
    "  --host H            the PLC's IPv4 address (default 127.0.0.1)\n"
    "  --port P            its MC protocol port (default 1050)\n"
    "  --code binary|ascii the frame code over TCP (default binary)\n"
    "  --frame 3e|4e       the frame over TCP (default 3e)\n"
    "  --serial PATH       use format 5 on this serial device instead of TCP\n"
    "  --trace             print each request and response to stderr: what it asked\n"
    "                      and the outcome in words, then the bytes each way\n";

constexpr const char* kReadUsage =
    "usage: kestrel-cli plc read [options] [--bits] DEVICE [COUNT]\n"
    "\n"
    "Reads COUNT words (1..960, default 1) with one batch read and prints one line\n"
    "per word: the device field and the decimal value, e.g. 'D000100 1234'. Bit\n"
    "devices are read 16 to a word, from the device number rounded down to a\n"
    "multiple of 16 (M100 reads M96..M111). With --bits, COUNT bits (1..1920) of a\n"
    "bit device are read in bit units, one line each ('M000100 1'). Devices: X, Y,\n"
    "B, W in hexadecimal (X1F), M, L, D, R in decimal (D100).\n";

constexpr const char* kWriteUsage =
    "usage: kestrel-cli plc write [options] DEVICE VALUE...\n"
    "\n"
    "Writes the VALUEs to consecutive devices from DEVICE with one batch write.\n"
    "A bit device (X, Y, M, L, B) takes 1..1920 VALUEs of 0 or 1, written in bit\n"
    "units; a word device (D, W, R) 1..480 VALUEs of -32768..65535, decimal or\n"
    "0x-prefixed hexadecimal, written in word units.\n";

constexpr const char* kBenchUsage =
    "usage: kestrel-cli plc bench [options] [--requests N] [--random N] [--timeout MS]\n"
    "                             DEVICE [COUNT]\n"
    "\n"
    "Makes N exchanges (--requests, default 1000) with the PLC, one after another,\n"
    "with the program's own link (3E frames over TCP, format 5 on a serial line): a\n"
    "batch read of COUNT words (1..960, default 1) from DEVICE on, or with --random N\n"
    "a random read of N devices (1..99): N consecutive words from DEVICE on (for a\n"
    "bit device, N words of 16 bits). Then prints the request rate and the round-trip\n"
    "time: minimum, median, 99th percentile and maximum. A request that fails (no\n"
    "answer within --timeout MS, default 3000, or a refusal) ends the run with\n"
    "status 1.\n";

constexpr const char* kWatchUsage =
    "usage: kestrel-cli plc watch [options] DEVICE... --interval MS [--count N | --duration S]\n"
    "                             [--csv]\n"
    "\n"
    "Samples up to 8 DEVICEs together every MS milliseconds (10..60000) through the\n"
    "program's communication worker, one random read per sample, and prints one\n"
    "line per sample: the time (local, ISO 8601 to the millisecond) and the values,\n"
    "or '-' for each value when the exchange failed. A bit device (M100) gives 0 or\n"
    "1; a word device (D100) a signed word. A suffix changes that: D100:u unsigned,\n"
    "D100:x hexadecimal, D100:d a double word (D100 and D101, low word first),\n"
    "combined as D100:du. --count N stops after N samples, --duration S after S\n"
    "seconds; otherwise it runs until Ctrl+C. --csv prints a header line and the\n"
    "values separated by commas (decimal; empty when the exchange failed). A PLC\n"
    "that resets the connection, or output that cannot be written, ends the watch\n"
    "with status 1.\n";

// Filled by parse_options for any command; each run_ function then refuses the fields that are not
// its own. The long fields all have ranges starting at 1, so 0 reliably means "not given".
struct Options {
    std::array<int32_t, 4> host{127, 0, 0, 1};
    int32_t port = 1050;
    // parse_options always sets kind and serial after its loop. code keeps its default unless
    // --code is given, and format 5 forces it to binary.
    FrameForm form;
    std::string serial;
    bool bits = false;
    bool trace = false;
    long requests = 0;     // bench: 0 = not given
    long random = 0;       // bench: devices of a random read; 0 = batch read
    long timeout_ms = 0;   // bench: 0 = the link's own
    long interval_ms = 0;  // watch
    long count = 0;        // watch: 0 = no limit
    long duration_s = 0;   // watch: 0 = no limit
    bool csv = false;      // watch
    Args operands;
};

// Prints the message, the command's own usage and the connection options, then returns exit code
// 2.
int usage_error(const std::string& message, const std::string& usage) {
    std::fprintf(stderr, "kestrel-cli plc: %s\n\n%s\n%s", message.c_str(), usage.c_str(),
                 kConnectionOptions);
    return kExitUsage;
}

// Without the empty check, "" would give 0, since strtol leaves end at the terminator. The
// full-consumption test refuses "12a", and errno catches overflow. A leading sign is accepted, so
// "-5" gives -5.
std::optional<long> parse_long(const std::string& text, int base = 10) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, base);
    if (errno != 0 || *end != 0) return std::nullopt;
    return v;
}

// Reads exactly four parts. The first three end at a dot and the fourth runs to the end. In
// "10.0.0.1.5" the last part is "1.5" and fails parse_long; in "10..0.1" the empty part fails; in
// "10.0.1" the third find returns npos.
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
    std::string frame = "3e";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The three flags take no value. The conditional picks which one to set.
        if (a == "--bits" || a == "--trace" || a == "--csv") {
            (a == "--bits" ? o.bits : a == "--trace" ? o.trace : o.csv) = true;
            continue;
        }
        const bool takes_value = a == "--host" || a == "--port" || a == "--code" ||
                                 a == "--serial" || a == "--frame" || a == "--requests" ||
                                 a == "--random" || a == "--timeout" || a == "--interval" ||
                                 a == "--count" || a == "--duration";
        if (!takes_value) {
            // A word that parses as a number stays an operand even when it starts with '-'. This
            // lets `write D100 -1` pass while "-x" is refused.
            if (a.size() > 1 && a[0] == '-' && !parse_long(a)) return "unknown option " + a;
            o.operands.push_back(a);
            continue;
        }
        // An option that takes a value but comes last is an error, not a flag.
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
            o.form.code = v == "ascii" ? FrameCode::kAscii : FrameCode::kBinary;
        } else if (a == "--frame") {
            if (v != "3e" && v != "4e") return "bad --frame (3e or 4e): " + v;
            frame = v;
        } else if (a == "--requests" || a == "--random" || a == "--timeout") {
            const auto n = parse_long(v);
            // Upper limits: 10000000 requests, 99 random devices, and a 600000 ms (ten minute)
            // response timeout.
            const long most = a == "--requests" ? 10000000 : a == "--random" ? 99 : 600000;
            if (!n || *n < 1 || *n > most)
                return "bad " + a + " (1.." + std::to_string(most) + "): " + v;
            (a == "--requests" ? o.requests : a == "--random" ? o.random : o.timeout_ms) = *n;
        } else if (a == "--interval" || a == "--count" || a == "--duration") {
            const auto n = parse_long(v);
            // The interval's range comes from the trend module's constants, the same limits the
            // program's trend sampling uses.
            const long least = a == "--interval" ? kTrendMinIntervalMs : 1;
            const long most = a == "--interval" ? kTrendMaxIntervalMs
                              : a == "--count"  ? 1000000000
                                                : 10000000;
            if (!n || *n < least || *n > most)
                return "bad " + a + " (" + std::to_string(least) + ".." + std::to_string(most) +
                       "): " + v;
            (a == "--interval" ? o.interval_ms : a == "--count" ? o.count : o.duration_s) = *n;
        } else {
            o.serial = v;
        }
    }
    // Checked after the loop, so the conflict is caught whichever of --serial and --frame comes
    // first.
    if (!o.serial.empty() && frame == "4e")
        return "--frame 4e is for TCP; a serial line speaks format 5";
    // --serial decides the kind before --frame does. With no --serial, only "4e" changes the 3E
    // default.
    o.form.kind = !o.serial.empty() ? FrameKind::kFormat5
                  : frame == "4e"   ? FrameKind::k4E
                                    : FrameKind::k3E;
    // A serial line always uses binary code, so --code ascii is overridden without a message.
    if (o.form.kind == FrameKind::kFormat5) o.form.code = FrameCode::kBinary;
    // A 4E request's serial number comes back in its response; any number will do.
    o.form.serial = 0x4B31;
    return std::nullopt;
}

// The program's own links to the PLC, as the worker uses them, over TCP or
// the serial line.
class Connection {
  public:
    // False with a message on stderr when the PLC cannot be reached.
    bool open(const Options& o) {
        // The exchange log is attached before any exchange, so with --trace the first request is
        // traced too.
        if (o.trace) plc_->log.attach();
        if (!o.serial.empty()) {
            // Anything other than kSerialOpened is reported as one of two messages. Every code
            // besides kSerialCannotOpen reads "cannot be configured".
            const int r = serial_.open_path(o.serial);
            if (r != kSerialOpened) {
                std::fprintf(stderr, "kestrel-cli plc: %s: %s\n", o.serial.c_str(),
                             r == kSerialCannotOpen ? "cannot be opened" : "cannot be configured");
                return false;
            }
            // link_ is set only when open succeeds. link() and run() dereference it, so they may
            // be called only after open returned true.
            link_ = &serial_link_;
            return true;
        }
        const TcpConnect c = tcp_.connect(o.host, o.port);
        if (!c.ok) {
            std::fprintf(stderr, "kestrel-cli plc: %s: %s\n", c.message->caption.c_str(),
                         c.message->text.c_str());
            return false;
        }
        // The run frame is set on the TCP link first. coded() then picks the ASCII or the binary
        // coding of that same link.
        tcp_link_.set_run_frame(o.form.kind, o.form.serial);
        link_ = &tcp_link_.coded(o.form.code);
        return true;
    }
    McLink& link() { return *link_; }
    // The links as the worker takes them; the transport is interrupted to end
    // an exchange under way at once.
    LinkSet links() { return {&tcp_link_.ascii(), &tcp_link_.binary(), &serial_link_}; }
    // Both transports are interrupted whichever one is open. An exchange under way on either ends
    // at once.
    void interrupt() {
        tcp_.interrupt();
        serial_.interrupt();
    }
    PlcShared& plc() { return *plc_; }
    void set_response_timeout(std::chrono::milliseconds timeout) {
        tcp_link_.set_response_timeout(timeout);
        serial_link_.set_response_timeout(timeout);
    }
    // With --trace, the exchanges made since the last call go to stderr.
    void print_trace() {
        plc_->log.drain(
            [](const ExchangeRecord& rec) { std::fputs(trace_text(rec).c_str(), stderr); });
    }
    // A batch read or write of a run, traced.
    int32_t run(RequestType type, const BatchRun& run, std::span<const uint16_t> write,
                std::span<uint16_t> read) {
        // The trace is printed right after each exchange, so with --trace its lines come before
        // any output based on the result.
        const int32_t result = link_->batch_run(*plc_, type, run, write, read);
        print_trace();
        return result;
    }
    // Reports a failed request; the exit code.
    int failed(int32_t result) {
        // The error number comes from the link. The end code is the last one the PLC sent, read
        // from the shared state.
        std::fprintf(stderr,
                     "kestrel-cli plc: request failed: error number %02d, end code %04X (%s)\n",
                     result, static_cast<unsigned>(plc_->end_code.load()), result_text(result));
        return kExitFailed;
    }

  private:
    // Member order matters. Each transport is declared before the link built on it, so it is
    // constructed first and passed to that link by reference.
    TcpTransport tcp_;
    TcpLink tcp_link_{tcp_};
    SerialPort serial_;
    SerialLink serial_link_{serial_};
    McLink* link_ = nullptr;
    // Each Connection owns its own shared PLC state. Its read lists, log and settings belong to
    // this one command only.
    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
};

// The options that only watch takes; an error message when one is given to another command.
std::optional<std::string> watch_only(const Options& o) {
    // Any nonzero watch field, or --csv, counts as given.
    if (o.interval_ms || o.count || o.duration_s || o.csv)
        return "--interval, --count, --duration and --csv are for watch";
    return std::nullopt;
}

// All checks run before any connection is made, including whether the request can be framed. A bad
// argument therefore never opens a link to the PLC.
int run_read(const Args& args) {
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kReadUsage);
    if (auto error = watch_only(o)) return usage_error(*error, kReadUsage);
    if (o.requests || o.random || o.timeout_ms)
        return usage_error("--requests, --random and --timeout are for bench", kReadUsage);
    if (o.operands.empty() || o.operands.size() > 2)
        return usage_error("give DEVICE [COUNT]", kReadUsage);
    const auto device = parse_device(o.operands[0]);
    if (!device) return usage_error("bad device " + o.operands[0], kReadUsage);
    const long most = o.bits ? kMaxBatchBits : static_cast<long>(kMaxBatchReadPoints);
    const auto count = o.operands.size() == 2 ? parse_long(o.operands[1]) : std::optional<long>(1);
    if (!count || *count < 1 || *count > most)
        return usage_error("bad COUNT (1.." + std::to_string(most) + ")", kReadUsage);
    if (o.bits && !is_bit_device(device->letter()))
        return usage_error("--bits reads a bit device (X, Y, M, L, B)", kReadUsage);

    const BatchRun run{*device, o.bits, static_cast<uint32_t>(*count)};
    // For a word read of a bit device, run_head gives the start rounded down to a multiple of 16.
    // For example, M100 starts at M96.
    const auto head = run_head(run);
    // Each point printed is a word (or a bit) of the device's image.
    const int32_t step = head->info->is_bit && !o.bits ? 16 : 1;
    // Every device printed must exist in its letter's numbering and image.
    DeviceField last = DeviceField::of(head->info->letter, static_cast<int32_t>(head->number));
    // The check covers the last device printed. For M100 with COUNT 2, the head is M96, the step
    // is 16 and the last is M112; both it and its place in the image must exist. The int64 product
    // keeps a large count from overflowing.
    if (!advance_device_field(last, int64_t{step} * (*count - 1)) || !image_place(last))
        return usage_error("beyond the device range: " + o.operands[0], kReadUsage);

    RequestBuffer request;
    // The encoded request only shows that the run can be framed in the chosen form before
    // connecting. c.run builds the request it sends through the link.
    if (encode_batch_read(o.form, run, request) != kResultOk)
        return usage_error("cannot frame " + o.operands[0], kReadUsage);
    Connection c;
    if (!c.open(o)) return kExitFailed;
    // One value per point, in the order the device fields are printed below.
    std::vector<uint16_t> values(run.points);
    if (const int32_t r = c.run(RequestType::kBatchRead, run, {}, values); r != kResultOk)
        return c.failed(r);
    DeviceField field = DeviceField::of(head->info->letter, static_cast<int32_t>(head->number));
    for (uint16_t v : values) {
        std::printf("%s %u\n", field.text().c_str(), static_cast<unsigned>(v));
        advance_device_field(field, step);
    }
    return kExitOk;
}

// The device's letter decides the value limit (bits or words) and the accepted values (0 or 1, or
// -32768..65535).
int run_write(const Args& args) {
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kWriteUsage);
    if (auto error = watch_only(o)) return usage_error(*error, kWriteUsage);
    if (o.requests || o.random || o.timeout_ms)
        return usage_error("--requests, --random and --timeout are for bench", kWriteUsage);
    if (o.operands.size() < 2) return usage_error("give DEVICE VALUE...", kWriteUsage);
    const auto device = parse_device(o.operands[0]);
    if (!device) return usage_error("bad device " + o.operands[0], kWriteUsage);
    const bool bit = is_bit_device(device->letter());
    const std::size_t count = o.operands.size() - 1;
    if (count > (bit ? kMaxBatchBits : kMaxBatchWriteWords))
        return usage_error(bit ? "at most 1920 bits" : "at most 480 words", kWriteUsage);

    std::vector<uint16_t> values;
    for (std::size_t i = 1; i < o.operands.size(); ++i) {
        const std::string& text = o.operands[i];
        // Only the 0x and 0X prefixes are stripped; the rest is read in base 16, so "0xFFFF" gives
        // 65535. "-0x1" has no prefix at position 0 and fails in base 10.
        const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
        const auto v = parse_long(hex ? text.substr(2) : text, hex ? 16 : 10);
        // For a bit device the 0-or-1 test comes first, so "2" reports a bit error and not a range
        // error.
        if (bit && (!v || (*v != 0 && *v != 1)))
            return usage_error("a bit is 0 or 1: " + text, kWriteUsage);
        if (!v || *v < -32768 || *v > 65535) return usage_error("bad VALUE " + text, kWriteUsage);
        // Negative values wrap into the unsigned word: -1 is stored as 65535 and -32768 as 32768.
        values.push_back(static_cast<uint16_t>(*v));
    }
    DeviceField last = *device;
    // Both the first and the last device are checked against the image, because a write touches
    // every device between them.
    if (!advance_device_field(last, static_cast<int64_t>(count - 1)) || !image_place(*device) ||
        !image_place(last))
        return usage_error("beyond the device range: " + last.text(), kWriteUsage);

    const BatchRun run{*device, bit, static_cast<uint32_t>(count)};
    RequestBuffer request;
    if (encode_batch_write(o.form, run, values, request) != kResultOk)
        return usage_error("cannot frame " + o.operands[0], kWriteUsage);
    Connection c;
    if (!c.open(o)) return kExitFailed;
    if (const int32_t r = c.run(RequestType::kBatchWrite, run, values, {}); r != kResultOk)
        return c.failed(r);
    return kExitOk;
}

// The value below which `share` of the sorted round trips lie.
double percentile(const std::vector<double>& sorted, double share) {
    const auto at = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

int run_bench(const Args& args) {
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kBenchUsage);
    if (auto error = watch_only(o)) return usage_error(*error, kBenchUsage);
    // 4E frames are refused because bench uses the link's batch_read and random_read, which speak
    // 3E.
    if (o.form.kind == FrameKind::k4E)
        return usage_error("bench uses the program's link, which speaks 3E frames", kBenchUsage);
    if (o.bits) return usage_error("--bits is for read", kBenchUsage);
    const long requests = o.requests > 0 ? o.requests : 1000;
    std::optional<CharReadEntry> batch;
    std::vector<BitReadEntry> bits;
    std::vector<DeviceField> words;
    std::string what;
    const std::string first = o.operands.empty() ? "" : o.operands[0];
    const auto device = parse_device(first);
    // The operand count is checked before the device. An empty operand list then reports the
    // usage, not a bad device.
    if (o.operands.empty() || o.operands.size() > (o.random > 0 ? 1u : 2u))
        return usage_error(o.random > 0 ? "give DEVICE with --random N" : "give DEVICE [COUNT]",
                           kBenchUsage);
    if (!device) return usage_error("bad device " + first, kBenchUsage);
    // With --random, N is both the number of devices and the word count checked below. Otherwise
    // COUNT is optional and defaults to 1.
    const auto count = o.random > 0 ? std::optional<long>(o.random)
                                    : (o.operands.size() == 2 ? parse_long(o.operands[1])
                                                              : std::optional<long>(1));
    if (!count || *count < 1 || *count > static_cast<long>(kMaxBatchReadPoints))
        return usage_error("bad COUNT (1..960)", kBenchUsage);
    if (!image_range_fits(*device, static_cast<uint32_t>(*count)))
        return usage_error("beyond the device range: " + first, kBenchUsage);
    // The random read names N consecutive words from the device's place in the image. For a bit
    // device, each entry is a word index covering 16 bits.
    if (o.random > 0) {
        const auto place = image_place(*device);
        for (long k = 0; k < o.random; ++k) {
            const auto index = place->word_index + static_cast<uint32_t>(k);
            if (is_bit_device(place->letter))
                bits.push_back({place->letter, index});
            else
                words.push_back(DeviceField::of(place->letter, static_cast<int32_t>(index)));
        }
        what = "random read of " + std::to_string(o.random) + " words from " + device->text();
    } else {
        batch = CharReadEntry{*device, static_cast<uint32_t>(*count)};
        what = "batch read of " + std::to_string(*count) + " words from " + device->text();
    }

    Connection c;
    if (!c.open(o)) return kExitFailed;
    if (o.timeout_ms > 0) c.set_response_timeout(std::chrono::milliseconds(o.timeout_ms));
    // A random read takes its devices from the read lists, as the worker's does.
    PlcShared& shared = c.plc();
    // random_read takes its devices from these shared lists, the same way the worker builds its
    // own random reads.
    for (const BitReadEntry& e : bits)
        shared.bit_list.append(e);
    for (const DeviceField& f : words)
        shared.word_list.append(f);

    std::vector<double> rtt_ms;
    rtt_ms.reserve(static_cast<std::size_t>(requests));
    const auto start = Clock::now();
    // Each request is timed from just before the exchange to after its trace is printed. With
    // --trace, the printing time is therefore part of each round trip. The first failure ends the
    // run with exit code 1, and no summary is printed.
    for (long i = 0; i < requests; ++i) {
        const auto t0 = Clock::now();
        const int32_t r =
            batch ? c.link().batch_read(shared, *batch) : c.link().random_read(shared);
        c.print_trace();
        if (r != kResultOk) {
            std::fprintf(stderr, "kestrel-cli plc: request %ld of %ld failed\n", i + 1, requests);
            return c.failed(r);
        }
        rtt_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // After sorting, front() is the minimum and back() the maximum. requests is at least 1, so
    // neither is read from an empty vector.
    std::sort(rtt_ms.begin(), rtt_ms.end());
    std::printf("%s: %ld requests in %.3f s\n", what.c_str(), requests, seconds);
    // The rate divides by the whole run's time, which also includes the loop's own bookkeeping.
    std::printf("rate: %.0f requests/s\n", static_cast<double>(requests) / seconds);
    std::printf("round trip (ms): min %.3f  median %.3f  p99 %.3f  max %.3f\n", rtt_ms.front(),
                percentile(rtt_ms, 0.5), percentile(rtt_ms, 0.99), rtt_ms.back());
    return kExitOk;
}

// A watched device: "D100", "M5", "D100:du" (the suffix's letters: d double
// word, u unsigned, x hexadecimal).
struct Watched {
    TrendPoint point;
    TrendFormat format = TrendFormat::kSigned;
};

// The suffix after the colon may combine d with u or x. If both u and x appear, the later one
// wins: "D100:ux" prints hexadecimal. An empty suffix, a suffix on a bit device and any other
// letter are refused. trend_point_valid has the last word, for example on whether a double word
// fits.
std::optional<Watched> parse_watched(const std::string& text) {
    const std::size_t colon = text.find(':');
    const auto device = parse_device(text.substr(0, colon));
    if (!device) return std::nullopt;
    Watched w;
    w.point.device = *device;
    w.point.kind = is_bit_device(device->letter()) ? TrendKind::kBit : TrendKind::kWord;
    if (colon != std::string::npos) {
        const std::string suffix = text.substr(colon + 1);
        if (suffix.empty() || w.point.kind == TrendKind::kBit) return std::nullopt;
        for (char c : suffix) {
            if (c == 'd')
                w.point.kind = TrendKind::kDoubleWord;
            else if (c == 'u' || c == 'x')
                w.format = c == 'u' ? TrendFormat::kUnsigned : TrendFormat::kHex;
            else
                return std::nullopt;
        }
    }
    if (!trend_point_valid(w.point)) return std::nullopt;
    return w;
}

// One sample as a line: the time and each value, or '-' for each after a failed exchange.
std::string watch_line(const TrendSample& s, const std::vector<Watched>& watched) {
    // A failed sample still prints its time, followed by one '-' per watched device, so every line
    // has the same number of fields.
    std::string line = iso_time_ms(s.time_us);
    for (std::size_t i = 0; i < watched.size(); ++i)
        line += " " + (s.ok ? trend_value_text(s.raw[i], watched[i].point.kind, watched[i].format)
                            : std::string("-"));
    return line + "\n";
}

int run_watch(const Args& args) {
    Options o;
    if (auto error = parse_options(args, o)) return usage_error(*error, kWatchUsage);
    if (o.requests || o.random || o.timeout_ms || o.bits)
        return usage_error("--requests, --random, --timeout and --bits are not for watch",
                           kWatchUsage);
    if (o.form.kind == FrameKind::k4E)
        return usage_error("watch uses the program's worker, which speaks 3E frames", kWatchUsage);
    if (o.interval_ms == 0) return usage_error("give --interval MS", kWatchUsage);
    // Neither option given means the watch runs until a signal, a reset connection or an output
    // error.
    if (o.count && o.duration_s)
        return usage_error("give --count or --duration, not both", kWatchUsage);
    if (o.operands.empty() || o.operands.size() > static_cast<std::size_t>(kTrendTraces))
        return usage_error("give 1..8 DEVICEs", kWatchUsage);
    std::vector<Watched> watched;
    std::vector<TrendPoint> points;
    std::vector<TrendValueKind> kinds;
    for (const std::string& text : o.operands) {
        const auto w = parse_watched(text);
        if (!w) return usage_error("bad device " + text, kWatchUsage);
        watched.push_back(*w);
        points.push_back(w->point);
        // The CSV rows take the kind and format together. The plain lines get them from watched.
        kinds.push_back({w->point.kind, w->format});
    }

    // Ctrl+C and a termination end the run between samples: the signals wait,
    // blocked, for the loop below (the worker's thread inherits the mask).
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // The mask is set before the worker starts, so its thread inherits it. SIGINT and SIGTERM then
    // reach only the sigtimedwait call in the loop below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Connection c;
    if (!c.open(o)) return kExitFailed;
    PlcShared& plc = c.plc();
    // The worker reads its mode from these settings. connection_mode is 0 for TCP and 1 for
    // serial, and ascii_code follows --code.
    plc.settings.connection_mode = o.serial.empty() ? 0 : 1;
    plc.settings.ascii_code = o.form.code == FrameCode::kAscii ? 1 : 0;
    plc.settings.write_mode = 0;
    plc.settings.read_interval_ms = static_cast<int32_t>(o.interval_ms);
    plc.trend_entry.set(points, static_cast<int>(o.interval_ms));
    Worker worker(plc);
    // The links are set and the mode is made online before the thread starts, so the worker's
    // first pass already has something to sample with.
    worker.set_links(c.links());
    plc.set_mode(Mode::kOnline);
    if (const WorkerStart w = worker.start_worker(); !w.started) {
        std::fprintf(stderr, "kestrel-cli plc: %s\n", thread_error_text(w.error_code).c_str());
        return kExitFailed;
    }
    // Output nobody takes (a full disk, a reader gone from a pipe where
    // SIGPIPE is ignored) ends the watch rather than sampling on unseen.
    int output_error = 0;
    // Keeps only the first error. EIO stands in when the stream reports an error but errno was
    // left at 0.
    const auto flush_out = [&output_error] {
        errno = 0;
        if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && output_error == 0)
            output_error = errno != 0 ? errno : EIO;
    };
    if (o.csv) std::fputs(trend_csv_header(points).c_str(), stdout);
    flush_out();

    // Only used when --duration was given. With duration_s of 0 the end is now and is never
    // checked.
    const auto end = Clock::now() + std::chrono::seconds(o.duration_s);
    // How long the loop waits for a signal between looks at the samples.
    const long look_ms = std::clamp(o.interval_ms / 2, 5L, 100L);
    const timespec wait{0, look_ms * 1'000'000};
    long printed = 0, gaps = 0;
    bool done = false;
    int32_t lost = 0;
    while (!done && output_error == 0) {
        // A reset connection is not opened again (the program leaves ON-LINE
        // on it): the samples up to it are printed, then the watch ends.
        lost = plc.disconnect_request.load(std::memory_order_acquire);
        plc.trend_samples.drain([&](const TrendSample& s) {
            // Once --count is reached, the rest of this drain is skipped, not printed.
            if (done) return;
            std::fputs(o.csv ? trend_csv_row(s, kinds).c_str() : watch_line(s, watched).c_str(),
                       stdout);
            c.print_trace();
            gaps += !s.ok;
            // With count 0, printed is at least 1 after the increment, so it never matches and the
            // watch does not stop here.
            done = ++printed == o.count;
        });
        flush_out();
        if (lost != 0 || output_error != 0) done = true;
        if (o.duration_s && Clock::now() >= end) done = true;
        // sigtimedwait returns the signal number when SIGINT or SIGTERM arrives. A timeout or an
        // interruption returns -1 and the loop looks at the samples again.
        if (!done && sigtimedwait(&stop_signals, nullptr, &wait) > 0) done = true;
    }
    // Interrupting the transports first ends any exchange under way at once. stop_worker then does
    // not wait out a response timeout.
    c.interrupt();
    worker.stop_worker();
    c.print_trace();
    if (output_error != 0) {
        std::fprintf(stderr, "kestrel-cli plc: standard output: %s; watch ends\n",
                     std::strerror(output_error));
        // Clearing the error keeps main's checked_output from reporting standard output a second
        // time. The exit code already says the run failed.
        std::clearerr(stdout);  // said here already
    } else if (lost != 0)
        std::fprintf(stderr, "kestrel-cli plc: the PLC closed the connection (%s); watch ends\n",
                     std::strerror(lost));
    std::fprintf(stderr, "kestrel-cli plc: %ld samples, %ld failed\n", printed, gaps);
    return lost != 0 || output_error != 0 ? kExitFailed : kExitOk;
}

// The commands of the group: a new command is one row.
struct Command {
    const char* name;
    const char* summary;  // for the group's usage
    const char* usage;
    // Receives the arguments after the command name, which still include the connection options.
    int (*run)(const Args& args);
};

// group_usage lists the summaries in this order, and run_plc tries the names in this order.
constexpr Command kCommands[] = {
    {"read", "read [options] [--bits] DEVICE [COUNT]   print words (or bits) from DEVICE on",
     kReadUsage, run_read},
    {"write", "write [options] DEVICE VALUE...          write consecutive words or bits at once",
     kWriteUsage, run_write},
    {"bench", "bench [options] DEVICE [COUNT]           time N exchanges, as ping does for a host",
     kBenchUsage, run_bench},
    {"watch", "watch [options] DEVICE... --interval MS  print the devices every MS milliseconds",
     kWatchUsage, run_watch},
};

std::string group_usage() {
    std::string s = "usage: kestrel-cli plc <command> [options] [arguments]\n\ncommands:\n";
    for (const Command& c : kCommands)
        s += std::string("  ") + c.summary + "\n";
    s += "\n";
    s += kConnectionOptions;
    s += "\nRun 'kestrel-cli plc <command> --help' for one command.\n";
    return s;
}

// Help anywhere after the command name wins. "plc read --host --help" prints help instead of
// taking --help as the host.
bool wants_help(const Args& args) {
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") return true;
    return false;
}

}  // namespace

int run_plc(const Args& args) {
    // The comma operator prints the group usage on stderr and then returns exit code 2.
    if (args.empty()) return std::fputs(group_usage().c_str(), stderr), kExitUsage;
    const std::string& name = args[0];
    if (name == "--help" || name == "-h") return std::fputs(group_usage().c_str(), stdout), kExitOk;
    const Args rest(args.begin() + 1, args.end());
    for (const Command& c : kCommands) {
        if (name != c.name) continue;
        // Help is checked before the command parses anything, so bad options next to --help are
        // never reported.
        if (wants_help(rest)) {
            std::printf("%s\n%s", c.usage, kConnectionOptions);
            return kExitOk;
        }
        return c.run(rest);
    }
    std::fprintf(stderr, "kestrel-cli plc: unknown command %s\n\n%s", name.c_str(),
                 group_usage().c_str());
    return kExitUsage;
}

}  // namespace kestrel::cli
