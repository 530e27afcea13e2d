#include "plc_simulator.h"

#include <cstring>

namespace kestrel::plcsim {

namespace {

constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint16_t kWordUnits = 0x0000, kBitUnits = 0x0001;
// Longer requests than any command takes are noise, not something to wait for.
constexpr std::size_t kMaxRequestBytes = 16384;

// Strict hex digit: anything else is data a PLC cannot convert.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Where a request's fields lie. A 4E request carries its serial number and a
// reserved word after the subheader: 4 bytes, or 8 characters, more than 3E.
struct Layout {
    std::size_t route;    // network number, PC number, I/O number, station number
    std::size_t length;   // request data length, counted from the monitoring timer
    std::size_t timer;    // monitoring timer
    std::size_t command;  // command, subcommand
    std::size_t data;     // request data
};

Layout layout_of(FrameKind frame, Code code) {
    Layout l = code == Code::kBinary ? Layout{2, 7, 9, 11, 15} : Layout{4, 14, 18, 22, 30};
    if (frame == FrameKind::k4E) {
        const std::size_t more = code == Code::kBinary ? 4 : 8;
        l = {l.route + more, l.length + more, l.timer + more, l.command + more, l.data + more};
    }
    return l;
}

struct Access {
    const SimDevice* device;
    uint32_t number;
};

// Points a word-unit access of `words` words covers: 16 bits per word of a bit device.
bool holds_words(const Access& a, uint64_t words) {
    return Memory::holds(*a.device, a.number, words * (a.device->is_bit ? 16 : 1));
}

// Reads the fields of request data in either code. The first fault is kept as
// the end code; every read after it gives 0.
class Reader {
  public:
    Reader(Code code, std::span<const uint8_t> data) : code_(code), data_(data) {}

    uint16_t error() const { return error_; }
    // The end code once every field was read: the first fault, or data left over.
    uint16_t finish() const {
        return error_ != 0 ? error_ : pos_ == data_.size() ? 0 : kEndBadLength;
    }

    // A number of `bytes` bytes: little-endian bytes, or 2 × bytes hex digits.
    uint32_t number(int bytes) {
        uint32_t v = 0;
        if (code_ == Code::kBinary) {
            if (!need(static_cast<std::size_t>(bytes))) return 0;
            for (int i = 0; i < bytes; ++i)
                v |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
            return v;
        }
        if (!need(2 * static_cast<std::size_t>(bytes))) return 0;
        for (int i = 0; i < 2 * bytes; ++i) {
            const int d = hex_value(data_[pos_++]);
            if (d < 0) fail(kEndBadAscii);
            v = v << 4 | static_cast<uint32_t>(d & 0xF);
        }
        return error_ == 0 ? v : 0;
    }

    // A device: binary 3-byte number and a device code; ASCII 2-character
    // device code and 6 digits in the device's numbering.
    Access device() {
        Access a{nullptr, 0};
        if (code_ == Code::kBinary) {
            a.number = number(3);
            if (!need(1)) return a;
            a.device = device_by_binary_code(data_[pos_++]);
        } else {
            if (!need(8)) return a;
            a.device = device_by_ascii_code(data_[pos_], data_[pos_ + 1]);
            pos_ += 2;
            const uint32_t base = a.device != nullptr && !a.device->hex ? 10 : 16;
            for (int i = 0; i < 6; ++i) {
                const int d = hex_value(data_[pos_++]);
                if (d < 0 || static_cast<uint32_t>(d) >= base) fail(kEndBadAscii);
                a.number = a.number * base + static_cast<uint32_t>(d & 0xF);
            }
        }
        if (a.device == nullptr) fail(kEndBadDevice);
        if (error_ != 0) a.device = nullptr;
        return a;
    }

    // Point i of bit-unit data: one character each (ASCII), or two per byte,
    // the first in the high nibble (binary).
    bool bit(uint32_t i) {
        uint8_t v = 0;
        if (code_ == Code::kAscii) {
            if (!need(1)) return false;
            v = static_cast<uint8_t>(data_[pos_++] - '0');
        } else {
            if (i % 2 == 0) {
                if (!need(1)) return false;
                byte_ = data_[pos_++];
            }
            v = i % 2 == 0 ? byte_ >> 4 : byte_ & 0xF;
        }
        if (v > 1) fail(kEndBadLength);
        return v == 1;
    }

    // The set/reset field of a random write in bit units: 00 or 01.
    bool on_off() {
        const uint32_t v = number(1);
        if (v > 1) fail(kEndBadLength);
        return v == 1;
    }

  private:
    bool need(std::size_t n) {
        if (data_.size() - pos_ < n) fail(kEndBadLength);
        return error_ == 0;
    }
    void fail(uint16_t end_code) {
        if (error_ == 0) error_ = end_code;
    }

    Code code_;
    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    uint16_t error_ = 0;
    uint8_t byte_ = 0;
};

// Writes response data in either code.
class Writer {
  public:
    Writer(Code code, std::vector<uint8_t>& out) : code_(code), out_(out) {}

    void number(uint32_t v, int bytes) {
        if (code_ == Code::kBinary) {
            for (int i = 0; i < bytes; ++i)
                out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
            return;
        }
        for (int i = 2 * bytes - 1; i >= 0; --i)
            out_.push_back(static_cast<uint8_t>(kHexDigits[(v >> (4 * i)) & 0xF]));
    }
    // Bit-unit data: one character per point, or two points per byte with the
    // first in the high nibble (an odd count leaves the last low nibble 0).
    void bits(const Memory& m, const Access& a, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            const bool on = m.bit(*a.device, a.number + i);
            if (code_ == Code::kAscii)
                out_.push_back(on ? '1' : '0');
            else if (i % 2 == 0)
                out_.push_back(on ? 0x10 : 0x00);
            else
                out_.back() = static_cast<uint8_t>(out_.back() | (on ? 1 : 0));
        }
    }
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }

  private:
    Code code_;
    std::vector<uint8_t>& out_;
};

void note(Summary& s, const Access& a, uint32_t points) {
    if (s.device == nullptr) {
        s.device = a.device;
        s.number = a.number;
    }
    s.points = points;
}

// Batch read (0401): word units read 16 points of a bit device per word.
uint16_t batch_read(Memory& m, Reader& in, Writer& out, uint16_t sub, Summary& s) {
    if (sub != kWordUnits && sub != kBitUnits) return kEndBadCommand;
    const Access a = in.device();
    const uint32_t points = in.number(2);
    if (const uint16_t e = in.finish()) return e;
    note(s, a, points);
    if (sub == kBitUnits) {
        if (!a.device->is_bit) return kEndBadDevice;
        if (points == 0 || points > kMaxBatchBits) return kEndPointsOutOfRange;
        if (!Memory::holds(*a.device, a.number, points)) return kEndDeviceOutOfRange;
        out.bits(m, a, points);
        return 0;
    }
    if (points == 0 || points > kMaxBatchWords) return kEndPointsOutOfRange;
    if (!holds_words(a, points)) return kEndDeviceOutOfRange;
    const uint32_t step = a.device->is_bit ? 16 : 1;
    for (uint32_t k = 0; k < points; ++k)
        out.number(m.word(*a.device, a.number + k * step), 2);
    return 0;
}

// Batch write (1401). The data is checked whole before anything is written.
uint16_t batch_write(Memory& m, Reader& in, uint16_t sub, Summary& s) {
    if (sub != kWordUnits && sub != kBitUnits) return kEndBadCommand;
    const Access a = in.device();
    const uint32_t points = in.number(2);
    if (const uint16_t e = in.error()) return e;
    note(s, a, points);
    const bool bits = sub == kBitUnits;
    if (bits && !a.device->is_bit) return kEndBadDevice;
    if (points == 0 || points > (bits ? kMaxBatchBits : kMaxBatchWords))
        return kEndPointsOutOfRange;
    Reader check = in;
    for (uint32_t i = 0; i < points; ++i)
        bits ? (void)check.bit(i) : (void)check.number(2);
    if (const uint16_t e = check.finish()) return e;
    if (bits ? !Memory::holds(*a.device, a.number, points) : !holds_words(a, points))
        return kEndDeviceOutOfRange;
    const uint32_t step = a.device->is_bit ? 16 : 1;
    for (uint32_t i = 0; i < points; ++i) {
        if (bits)
            m.set_bit(*a.device, a.number + i, in.bit(i));
        else
            m.set_word(*a.device, a.number + i * step, static_cast<uint16_t>(in.number(2)));
    }
    return 0;
}

// Random read (0403): word access points, then double-word access points.
uint16_t random_read(Memory& m, Reader& in, Writer& out, uint16_t sub, uint32_t limit, Summary& s) {
    if (sub != kWordUnits) return kEndBadCommand;
    const uint32_t words = in.number(1);
    const uint32_t dwords = in.number(1);
    if (const uint16_t e = in.error()) return e;
    if (words + dwords == 0 || words + dwords > limit) return kEndPointsOutOfRange;
    Reader check = in;
    for (uint32_t i = 0; i < words + dwords; ++i) {
        const Access a = check.device();
        if (a.device == nullptr) return check.error();
        note(s, a, words + dwords);
        if (!holds_words(a, i < words ? 1 : 2)) return kEndDeviceOutOfRange;
    }
    if (const uint16_t e = check.finish()) return e;
    for (uint32_t i = 0; i < words + dwords; ++i) {
        const Access a = in.device();
        const uint32_t step = a.device->is_bit ? 16 : 1;
        uint32_t v = m.word(*a.device, a.number);
        if (i >= words) v |= static_cast<uint32_t>(m.word(*a.device, a.number + step)) << 16;
        out.number(v, i >= words ? 4 : 2);
    }
    return 0;
}

// Random write (1402): word units take a word or double word per device,
// bit units a set/reset per bit device.
uint16_t random_write(Memory& m, Reader& in, uint16_t sub, Summary& s) {
    if (sub != kWordUnits && sub != kBitUnits) return kEndBadCommand;
    const bool bits = sub == kBitUnits;
    const uint32_t words = in.number(1);
    const uint32_t dwords = bits ? 0 : in.number(1);
    if (const uint16_t e = in.error()) return e;
    if (words + dwords == 0 ||
        (bits ? words > kMaxRandomWriteBits : 12 * words + 14 * dwords > kMaxRandomWriteCost))
        return kEndPointsOutOfRange;
    // One pass to check, one to write.
    for (int pass = 0; pass < 2; ++pass) {
        Reader r = in;
        for (uint32_t i = 0; i < words + dwords; ++i) {
            const Access a = r.device();
            if (a.device == nullptr) return r.error();
            note(s, a, words + dwords);
            if (bits) {
                const bool on = r.on_off();
                if (!a.device->is_bit) return kEndBadDevice;
                if (!Memory::holds(*a.device, a.number, 1)) return kEndDeviceOutOfRange;
                if (pass == 1) m.set_bit(*a.device, a.number, on);
                continue;
            }
            const bool dword = i >= words;
            const uint32_t v = r.number(dword ? 4 : 2);
            if (!holds_words(a, dword ? 2 : 1)) return kEndDeviceOutOfRange;
            if (pass == 0) continue;
            const uint32_t step = a.device->is_bit ? 16 : 1;
            m.set_word(*a.device, a.number, static_cast<uint16_t>(v));
            if (dword) m.set_word(*a.device, a.number + step, static_cast<uint16_t>(v >> 16));
        }
        if (const uint16_t e = r.finish()) return e;
    }
    return 0;
}

// Multiple-block batch read (0406) and write (1406): word blocks of word
// devices, then bit blocks of bit devices, each block a run of words.
uint16_t multiple_blocks(Memory& m, Reader& in, Writer& out, bool write, uint16_t sub, Summary& s) {
    if (sub != kWordUnits) return kEndBadCommand;
    const uint32_t word_blocks = in.number(1);
    const uint32_t bit_blocks = in.number(1);
    if (const uint16_t e = in.error()) return e;
    const uint32_t blocks = word_blocks + bit_blocks;
    if (blocks == 0 || blocks > kMaxBlocks) return kEndPointsOutOfRange;
    for (int pass = 0; pass < 2; ++pass) {
        Reader r = in;
        uint32_t total = 0;
        for (uint32_t b = 0; b < blocks; ++b) {
            const Access a = r.device();
            const uint32_t points = r.number(2);
            if (a.device == nullptr || r.error()) return r.error();
            total += points;
            note(s, a, total);
            if (a.device->is_bit != (b >= word_blocks)) return kEndBadDevice;
            if (points == 0 ||
                (write ? 4 * blocks + total > kMaxBlockWriteCost : total > kMaxBlockPoints))
                return kEndPointsOutOfRange;
            if (!holds_words(a, points)) return kEndDeviceOutOfRange;
            const uint32_t step = a.device->is_bit ? 16 : 1;
            for (uint32_t k = 0; k < points; ++k) {
                if (!write) {
                    if (pass == 1) out.number(m.word(*a.device, a.number + k * step), 2);
                    continue;
                }
                const auto v = static_cast<uint16_t>(r.number(2));
                if (pass == 1) m.set_word(*a.device, a.number + k * step, v);
            }
        }
        if (const uint16_t e = r.finish()) return e;
    }
    return 0;
}

// CPU model name read (0101): 16 characters and the model code.
uint16_t cpu_model(Reader& in, Writer& out, uint16_t sub) {
    if (sub != kWordUnits) return kEndBadCommand;
    if (const uint16_t e = in.finish()) return e;
    out.text(kCpuModelName);
    out.number(kCpuModelCode, 2);
    return 0;
}

// Serves one command over the memories, whole, under their lock.
uint16_t serve(Memory& m, Reader& in, Writer& out, uint16_t command, uint16_t sub,
               uint32_t random_read_limit, Summary& s) {
    s.command = command;
    s.subcommand = sub;
    const auto lock = m.lock();
    switch (command) {
        case 0x0401:
            return batch_read(m, in, out, sub, s);
        case 0x1401:
            return batch_write(m, in, sub, s);
        case 0x0403:
            return random_read(m, in, out, sub, random_read_limit, s);
        case 0x1402:
            return random_write(m, in, sub, s);
        case 0x0406:
            return multiple_blocks(m, in, out, false, sub, s);
        case 0x1406:
            return multiple_blocks(m, in, out, true, sub, s);
        case 0x0101:
            return cpu_model(in, out, sub);
        default:
            return kEndBadCommand;
    }
}

// The 4E serial number and reserved word, the route and the monitoring timer of
// an ASCII request are hex digits like every other field (the request data
// length was checked by the scan).
bool header_is_hex(std::span<const uint8_t> r, const Layout& l) {
    const auto all_hex = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (hex_value(r[i]) < 0) return false;
        return true;
    };
    return all_hex(4, l.length) && all_hex(l.timer, l.command);
}

void put_hex(std::vector<uint8_t>& out, std::size_t at, uint32_t value, int digits) {
    for (int i = 0; i < digits; ++i)
        out[at + static_cast<std::size_t>(i)] =
            static_cast<uint8_t>(kHexDigits[(value >> (4 * (digits - 1 - i))) & 0xF]);
}

void put_le16(std::vector<uint8_t>& out, std::size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

RequestScan scan_request_tcp(std::span<const uint8_t> r) {
    if (r.empty()) return {};
    RequestScan s;
    // Subheaders: binary 50 00 (3E) or 54 00 (4E); ASCII "5000" or "5400".
    if (r[0] == 0x50 || r[0] == 0x54) {
        s.code = Code::kBinary;
        s.frame = r[0] == 0x54 ? FrameKind::k4E : FrameKind::k3E;
        if (r.size() < 2) return {};
        if (r[1] != 0x00) return {RequestScan::kNoise, 1};
    } else if (r[0] == '5') {
        s.code = Code::kAscii;
        if (r.size() >= 2) s.frame = r[1] == '4' ? FrameKind::k4E : FrameKind::k3E;
        const char* sub = s.frame == FrameKind::k4E ? "5400" : "5000";
        for (std::size_t i = 1; i < 4 && i < r.size(); ++i)
            if (r[i] != static_cast<uint8_t>(sub[i])) return {RequestScan::kNoise, 1};
        if (r.size() < 4) return {};
    } else {
        return {RequestScan::kNoise, 1};
    }
    const Layout l = layout_of(s.frame, s.code);
    if (r.size() < l.timer) return {};
    std::size_t length = 0;
    if (s.code == Code::kBinary) {
        length = static_cast<std::size_t>(r[l.length] | r[l.length + 1] << 8);
    } else {
        for (std::size_t i = 0; i < 4; ++i) {
            const int d = hex_value(r[l.length + i]);
            if (d < 0) return {RequestScan::kNoise, 1};
            length = length << 4 | static_cast<std::size_t>(d);
        }
    }
    const std::size_t total = l.timer + length;
    if (total > kMaxRequestBytes) return {RequestScan::kNoise, 1};
    if (r.size() < total) return {};
    s.status = RequestScan::kComplete;
    s.length = total;
    return s;
}

RequestScan scan_request_f5(std::span<const uint8_t> r) {
    std::size_t skip = 0;
    while (skip + 1 < r.size() && !(r[skip] == kDle && r[skip + 1] == kStx))
        ++skip;
    if (skip + 1 >= r.size()) {
        // No DLE STX yet: a DLE at the very end may begin one.
        const std::size_t drop = r.size() - (!r.empty() && r.back() == kDle ? 1 : 0);
        return drop > 0 ? RequestScan{RequestScan::kNoise, drop} : RequestScan{};
    }
    if (skip > 0) return {RequestScan::kNoise, skip};
    for (std::size_t j = 2; j + 1 < r.size(); ++j) {
        if (r[j] != kDle) continue;
        if (r[j + 1] == kDle) {
            ++j;
        } else if (r[j + 1] == kEtx) {
            return {RequestScan::kComplete, j + 2, FrameKind::kFormat5, Code::kBinary};
        } else {
            // A DLE that neither doubles nor closes: the frame is broken; a
            // DLE STX begins the next one.
            return {RequestScan::kNoise, r[j + 1] == kStx ? j : j + 2};
        }
    }
    if (r.size() > kMaxRequestBytes) return {RequestScan::kNoise, r.size()};
    return {};
}

void Simulator::answer(const RequestScan& scan, std::span<const uint8_t> request,
                       std::vector<uint8_t>& out, Summary& summary) {
    summary = Summary{};
    summary.frame = scan.frame;
    summary.code = scan.code;
    if (scan.frame == FrameKind::kFormat5)
        answer_f5(request, out, summary);
    else
        answer_tcp(scan, request, out, summary);
}

void Simulator::answer_tcp(const RequestScan& scan, std::span<const uint8_t> r,
                           std::vector<uint8_t>& out, Summary& summary) {
    const Code code = scan.code;
    const bool binary = code == Code::kBinary;
    const bool four_e = scan.frame == FrameKind::k4E;
    const Layout l = layout_of(scan.frame, code);
    // Subheader, and for 4E the serial number echoed and the reserved word.
    if (binary) {
        out.push_back(four_e ? 0xD4 : 0xD0);
        out.push_back(0x00);
        if (four_e) out.insert(out.end(), {r[2], r[3], 0x00, 0x00});
    } else {
        const char* sub = four_e ? "D400" : "D000";
        out.insert(out.end(), sub, sub + 4);
        if (four_e) {
            out.insert(out.end(), r.begin() + 4, r.begin() + 8);
            out.insert(out.end(), 4, '0');
        }
    }
    // Network, PC, I/O and station numbers as the request gave them.
    const auto route = r.subspan(l.route, l.length - l.route);
    const std::size_t route_at = out.size();
    out.insert(out.end(), route.begin(), route.end());
    // A route that is no hex text (answered C050) goes back as zeros, so the
    // answer is still one whole frame.
    if (!binary)
        for (std::size_t i = route_at; i < out.size(); ++i)
            if (hex_value(out[i]) < 0) out[i] = '0';
    if (faults_.pc_number) {
        if (binary)
            out[route_at + 1] = *faults_.pc_number;
        else
            put_hex(out, route_at + 2, *faults_.pc_number, 2);
    }
    if (faults_.station) {
        if (binary)
            out[route_at + 4] = *faults_.station;
        else
            put_hex(out, route_at + 8, *faults_.station, 2);
    }
    const std::size_t length_at = out.size();
    const std::size_t end_code_at = length_at + (binary ? 2 : 4);
    const std::size_t data_at = end_code_at + (binary ? 2 : 4);
    out.resize(data_at);

    uint16_t end_code = kEndBadLength;
    if (r.size() >= l.data) {
        Reader head(code, r.subspan(l.command, l.data - l.command));
        const auto command = static_cast<uint16_t>(head.number(2));
        const auto subcommand = static_cast<uint16_t>(head.number(2));
        summary.command = command;
        summary.subcommand = subcommand;
        if (head.error() != 0) {
            end_code = head.error();
        } else if (!binary && !header_is_hex(r, l)) {
            end_code = kEndBadAscii;
        } else if (faults_.end_code != 0) {
            end_code = faults_.end_code;
        } else {
            Reader in(code, r.subspan(l.data));
            Writer w(code, out);
            end_code = serve(memory_, in, w, command, subcommand, random_read_limit_, summary);
        }
    }
    if (end_code != 0) {
        // Error information: the request's network, PC, I/O and station
        // numbers, then its command and subcommand.
        out.resize(data_at);
        out.insert(out.end(), route.begin(), route.end());
        if (r.size() >= l.data)
            out.insert(out.end(), r.begin() + static_cast<long>(l.command),
                       r.begin() + static_cast<long>(l.data));
        else
            out.insert(out.end(), binary ? 4 : 8, binary ? 0 : '0');
    }
    summary.end_code = end_code;
    const std::size_t length = out.size() - end_code_at;
    if (binary) {
        put_le16(out, length_at, static_cast<uint32_t>(length));
        put_le16(out, end_code_at, end_code);
    } else {
        put_hex(out, length_at, static_cast<uint32_t>(length), 4);
        put_hex(out, end_code_at, end_code, 4);
    }
}

void Simulator::answer_f5(std::span<const uint8_t> frame, std::vector<uint8_t>& out,
                          Summary& summary) {
    // Each doubled DLE between DLE STX and DLE ETX stands for one.
    std::vector<uint8_t> f;
    f.reserve(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        f.push_back(frame[i]);
        if (i >= 2 && i + 2 < frame.size() && frame[i] == kDle && frame[i + 1] == kDle) ++i;
    }
    // Frame ID, station, network, PC number, I/O number, module station and
    // self-station as the request gave them; then the response ID code FFFF.
    std::vector<uint8_t> body{0xF8, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00};
    if (f.size() >= 12) std::copy(f.begin() + 4, f.begin() + 12, body.begin());
    if (faults_.station) body[1] = *faults_.station;
    if (faults_.pc_number) body[3] = *faults_.pc_number;
    body.insert(body.end(), {0xFF, 0xFF, 0x00, 0x00});
    const std::size_t data_at = body.size();

    uint16_t end_code = kEndBadLength;
    // Command at byte 12, subcommand at 14, request data from 16 to the DLE ETX.
    if (f.size() >= 18) {
        const auto command = static_cast<uint16_t>(f[12] | f[13] << 8);
        const auto subcommand = static_cast<uint16_t>(f[14] | f[15] << 8);
        summary.command = command;
        summary.subcommand = subcommand;
        if (faults_.end_code != 0) {
            end_code = faults_.end_code;
        } else {
            Reader in(Code::kBinary, std::span<const uint8_t>(f).subspan(16, f.size() - 18));
            Writer w(Code::kBinary, body);
            end_code = serve(memory_, in, w, command, subcommand, random_read_limit_, summary);
        }
    }
    if (end_code != 0) body.resize(data_at);
    put_le16(body, data_at - 2, end_code);
    summary.end_code = end_code;

    // The number of data bytes counts from the frame ID on, before DLE doubling;
    // on the line every DLE after DLE STX, the count's own included, is doubled.
    const std::size_t count = body.size();
    out.push_back(kDle);
    out.push_back(kStx);
    auto put_doubled = [&](uint8_t b) {
        out.push_back(b);
        if (b == kDle) out.push_back(b);
    };
    put_doubled(static_cast<uint8_t>(count));
    put_doubled(static_cast<uint8_t>(count >> 8));
    for (uint8_t b : body)
        put_doubled(b);
    out.push_back(kDle);
    out.push_back(kEtx);
}

}  // namespace kestrel::plcsim
