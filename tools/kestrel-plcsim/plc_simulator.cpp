#include "plc_simulator.h"

#include <cstdio>

#include "plc/device.h"

namespace kestrel::plcsim {

namespace {

constexpr char kLetters[] = "XYMLBDWR";
constexpr uint8_t kDle = 0x10, kStx = 0x02, kEtx = 0x03;
constexpr uint32_t kMaxWords = 960;  // words of one batch read or batch write
constexpr uint32_t kMaxBits = 7168;  // bits of one batch write in bit units

struct Device {
    const DeviceInfo* info;
    uint32_t number;
};

void put_hex(std::vector<uint8_t>& out, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(kDigits[(value >> (4 * i)) & 0xF]));
}

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Strict hex digit: anything else is a malformed request.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads the fields of a request's data in either code.
class Simulator::Reader {
  public:
    Reader(Code code, std::span<const uint8_t> data) : code_(code), data_(data) {}

    bool ok() const { return ok_; }
    bool at_end() const { return pos_ == data_.size(); }

    // A number of `bytes` bytes: little-endian bytes, or 2 × bytes hex digits.
    uint32_t number(int bytes) {
        uint32_t v = 0;
        if (code_ == Code::kBinary) {
            if (!need(bytes)) return 0;
            for (int i = 0; i < bytes; ++i)
                v |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
            return v;
        }
        if (!need(2 * bytes)) return 0;
        for (int i = 0; i < 2 * bytes; ++i) {
            const int d = hex_value(data_[pos_++]);
            if (d < 0) ok_ = false;
            v = v << 4 | static_cast<uint32_t>(d & 0xF);
        }
        return v;
    }

    // A device: binary 3-byte number and a device code; ASCII 2-character
    // device code and 6 characters of number in the letter's numbering.
    std::optional<Device> device(uint16_t& end_code) {
        const DeviceInfo* info = nullptr;
        uint32_t n = 0;
        if (code_ == Code::kBinary) {
            n = number(3);
            if (!need(1)) return std::nullopt;
            const uint8_t c = data_[pos_++];
            for (const char* l = kLetters; *l; ++l)
                if (device_info(*l)->binary_code == c) info = device_info(*l);
        } else {
            if (!need(8)) return std::nullopt;
            for (const char* l = kLetters; *l; ++l) {
                const DeviceInfo* d = device_info(*l);
                if (data_[pos_] == d->ascii_code[0] && data_[pos_ + 1] == d->ascii_code[1])
                    info = d;
            }
            pos_ += 2;
            const bool hex = info && info->numbering == Numbering::kHexadecimal;
            for (int i = 0; i < 6; ++i) {
                const int d = hex_value(data_[pos_++]);
                if (d < 0 || (!hex && d > 9)) {
                    if (info) end_code = kEndBadDevice;
                    info = nullptr;
                }
                n = n * (hex ? 16 : 10) + static_cast<uint32_t>(d & 0xF);
            }
        }
        if (!ok_) return std::nullopt;
        if (info == nullptr) {
            end_code = kEndBadDevice;
            return std::nullopt;
        }
        return Device{info, n};
    }

    // Point i of bit-unit write data: one character each (ASCII), or two per
    // byte, the first in the high nibble (binary).
    std::optional<bool> bit(uint32_t i) {
        if (code_ == Code::kAscii) {
            if (!need(1)) return std::nullopt;
            const uint8_t c = data_[pos_++];
            if (c != '0' && c != '1') ok_ = false;
            return c == '1';
        }
        if (i % 2 == 0) {
            if (!need(1)) return std::nullopt;
            byte_ = data_[pos_++];
        }
        const uint8_t nibble = i % 2 == 0 ? byte_ >> 4 : byte_ & 0xF;
        if (nibble > 1) ok_ = false;
        return nibble == 1;
    }

  private:
    bool need(std::size_t n) {
        if (data_.size() - pos_ < n) ok_ = false;
        return ok_;
    }
    Code code_;
    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
    uint8_t byte_ = 0;
};

Memory::Memory() {
    for (int i = 0; i < 8; ++i)
        words_[i].assign(device_info(kLetters[i])->image_words, 0);
}

std::vector<uint16_t>* Memory::find(char letter) {
    for (int i = 0; i < 8; ++i)
        if (kLetters[i] == letter) return &words_[i];
    return nullptr;
}

std::optional<uint16_t> Memory::word(char letter, uint32_t index) const {
    std::lock_guard lock(mutex_);
    const auto* w = const_cast<Memory*>(this)->find(letter);
    if (w == nullptr || index >= w->size()) return std::nullopt;
    return (*w)[index];
}

bool Memory::set_word(char letter, uint32_t index, uint16_t value) {
    std::lock_guard lock(mutex_);
    auto* w = find(letter);
    if (w == nullptr || index >= w->size()) return false;
    (*w)[index] = value;
    return true;
}

std::optional<Code> Simulator::code_of(uint8_t first_byte) {
    if (first_byte == '5') return Code::kAscii;
    if (first_byte == 0x50) return Code::kBinary;
    return std::nullopt;
}

std::size_t Simulator::request_length_3e(Code code, std::span<const uint8_t> r) {
    // Header up to the request data length: 9 bytes or 18 characters.
    if (code == Code::kBinary) {
        if (r.size() < 9) return 0;
        const std::size_t total = 9 + (r[7] | r[8] << 8);
        return r.size() >= total ? total : 0;
    }
    if (r.size() < 18) return 0;
    std::size_t len = 0;
    for (int i = 14; i < 18; ++i)
        len = len << 4 | static_cast<std::size_t>(hex_value(r[i]) & 0xF);
    const std::size_t total = 18 + len;
    return r.size() >= total ? total : 0;
}

Simulator::Outcome Simulator::serve(Reader& in, uint16_t command, uint16_t subcommand) {
    Outcome out;
    out.command = command;
    out.subcommand = subcommand;
    std::lock_guard lock(memory_.mutex_);

    // Bits n .. n + count - 1 of a device as words, 16 bits each, first bit lowest.
    auto read_bits = [&](const Device& d, uint32_t count, uint32_t& value) {
        const auto& w = *memory_.find(d.info->letter);
        if (static_cast<uint64_t>(d.number) + count > w.size() * 16ull) return false;
        value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t b = d.number + i;
            value |= static_cast<uint32_t>((w[b / 16] >> (b % 16)) & 1) << i;
        }
        return true;
    };
    // Word k of a device: 16 bits of a bit device, or word n + k of a word device.
    auto read_word = [&](Device d, uint32_t k, uint16_t& value) {
        const auto& w = *memory_.find(d.info->letter);
        if (d.info->is_bit) {
            d.number += 16 * k;
            uint32_t v = 0;
            if (!read_bits(d, 16, v)) return false;
            value = static_cast<uint16_t>(v);
            return true;
        }
        if (static_cast<uint64_t>(d.number) + k >= w.size()) return false;
        value = w[d.number + k];
        return true;
    };
    auto write_word = [&](Device d, uint32_t k, uint16_t value) {
        auto& w = *memory_.find(d.info->letter);
        if (!d.info->is_bit) {
            w[d.number + k] = value;
            return;
        }
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t b = d.number + 16 * k + i;
            w[b / 16] = static_cast<uint16_t>((w[b / 16] & ~(1u << (b % 16))) | ((value >> i) & 1u)
                                                                                    << (b % 16));
        }
    };
    auto fail = [&](uint16_t code) {
        out.end_code = code;
        out.words.clear();
        out.dwords.clear();
        return out;
    };

    if (command == 0x0401) {
        if (subcommand != 0x0000) return fail(kEndBadCommand);
        uint16_t device_error = 0;
        const auto d = in.device(device_error);
        const uint32_t points = in.number(2);
        if (!in.ok() || !in.at_end()) return fail(device_error ? device_error : kEndBadLength);
        if (!d) return fail(device_error);
        if (points == 0 || points > kMaxWords) return fail(kEndPointsOutOfRange);
        for (uint32_t k = 0; k < points; ++k) {
            uint16_t v = 0;
            if (!read_word(*d, k, v)) return fail(kEndDeviceOutOfRange);
            out.words.push_back(v);
        }
        return out;
    }
    if (command == 0x0403) {
        if (subcommand != 0x0000) return fail(kEndBadCommand);
        const uint32_t words = in.number(1);
        const uint32_t dwords = in.number(1);
        if (!in.ok()) return fail(kEndBadLength);
        if (words + dwords == 0) return fail(kEndPointsOutOfRange);
        std::vector<Device> devices;
        uint16_t device_error = 0;
        for (uint32_t i = 0; i < words + dwords; ++i) {
            const auto d = in.device(device_error);
            if (!d) return fail(in.ok() && device_error ? device_error : kEndBadLength);
            devices.push_back(*d);
        }
        if (!in.at_end()) return fail(kEndBadLength);
        for (uint32_t i = 0; i < words + dwords; ++i) {
            const Device& d = devices[i];
            uint16_t lo = 0, hi = 0;
            if (!read_word(d, 0, lo)) return fail(kEndDeviceOutOfRange);
            if (i < words) {
                out.words.push_back(lo);
                continue;
            }
            if (!read_word(d, 1, hi)) return fail(kEndDeviceOutOfRange);
            out.dwords.push_back(static_cast<uint32_t>(hi) << 16 | lo);
        }
        return out;
    }
    if (command == 0x1401) {
        if (subcommand != 0x0000 && subcommand != 0x0001) return fail(kEndBadCommand);
        uint16_t device_error = 0;
        const auto d = in.device(device_error);
        const uint32_t points = in.number(2);
        if (!in.ok()) return fail(device_error ? device_error : kEndBadLength);
        if (!d) return fail(device_error);
        if (subcommand == 0x0001) {
            if (!d->info->is_bit) return fail(kEndBadUnits);
            if (points == 0 || points > kMaxBits) return fail(kEndPointsOutOfRange);
            std::vector<bool> bits;
            for (uint32_t i = 0; i < points; ++i)
                bits.push_back(in.bit(i).value_or(false));
            if (!in.ok() || !in.at_end()) return fail(kEndBadLength);
            auto& w = *memory_.find(d->info->letter);
            if (static_cast<uint64_t>(d->number) + points > w.size() * 16ull)
                return fail(kEndDeviceOutOfRange);
            for (uint32_t i = 0; i < points; ++i) {
                const uint32_t b = d->number + i;
                if (bits[i])
                    w[b / 16] = static_cast<uint16_t>(w[b / 16] | 1u << (b % 16));
                else
                    w[b / 16] = static_cast<uint16_t>(w[b / 16] & ~(1u << (b % 16)));
            }
            return out;
        }
        if (points == 0 || points > kMaxWords) return fail(kEndPointsOutOfRange);
        std::vector<uint16_t> values;
        for (uint32_t k = 0; k < points; ++k)
            values.push_back(static_cast<uint16_t>(in.number(2)));
        if (!in.ok() || !in.at_end()) return fail(kEndBadLength);
        uint16_t probe = 0;
        if (!read_word(*d, points - 1, probe)) return fail(kEndDeviceOutOfRange);
        for (uint32_t k = 0; k < points; ++k)
            write_word(*d, k, values[k]);
        return out;
    }
    return fail(kEndBadCommand);
}

std::vector<uint8_t> Simulator::answer_3e(Code code, std::span<const uint8_t> r) {
    std::vector<uint8_t> out;
    const bool binary = code == Code::kBinary;
    // Command and subcommand follow the monitoring timer: byte 11 or character 22.
    const std::size_t data_at = binary ? 15 : 30;
    Outcome o;
    if (r.size() < data_at) {
        o.end_code = kEndBadLength;
    } else {
        Reader head(code, r.subspan(binary ? 11 : 22, binary ? 4 : 8));
        const auto command = static_cast<uint16_t>(head.number(2));
        const auto subcommand = static_cast<uint16_t>(head.number(2));
        Reader in(code, r.subspan(data_at));
        o = head.ok() ? serve(in, command, subcommand) : Outcome{kEndBadCommand};
    }
    const uint16_t end_code = faults_.end_code != 0 ? faults_.end_code : o.end_code;

    // Response data: words and double words, or after an end code the error
    // information (network, PC number, I/O number, station, command, subcommand).
    std::vector<uint8_t> data;
    auto put = [&](uint32_t v, int bytes) {
        binary ? put_le(data, v, bytes) : put_hex(data, v, 2 * bytes);
    };
    put(end_code, 2);
    if (end_code != 0) {
        put(0x00, 1);
        put(0xFF, 1);
        put(0x03FF, 2);
        put(0x00, 1);
        put(o.command, 2);
        put(o.subcommand, 2);
    } else {
        for (uint16_t w : o.words)
            put(w, 2);
        for (uint32_t d : o.dwords)
            put(d, 4);
    }
    if (binary) {
        out = {0xD0, 0x00, 0x00, faults_.pc_number, 0xFF, 0x03, faults_.station};
        put_le(out, static_cast<uint32_t>(data.size()), 2);
    } else {
        const char* sub = "D00000";
        out.assign(sub, sub + 6);
        put_hex(out, faults_.pc_number, 2);
        put_hex(out, 0x03FF, 4);
        put_hex(out, faults_.station, 2);
        put_hex(out, static_cast<uint32_t>(data.size()), 4);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> Simulator::answer_f5(std::span<const uint8_t> frame) {
    // Undouble between DLE STX and DLE ETX.
    std::vector<uint8_t> f;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        f.push_back(frame[i]);
        if (i >= 2 && i + 2 < frame.size() && frame[i] == kDle && frame[i + 1] == kDle) ++i;
    }
    Outcome o;
    // Command at byte 12, subcommand at 14, request data from 16 to the DLE ETX.
    if (f.size() < 18) {
        o.end_code = kEndBadLength;
    } else {
        const auto command = static_cast<uint16_t>(f[12] | f[13] << 8);
        const auto subcommand = static_cast<uint16_t>(f[14] | f[15] << 8);
        Reader in(Code::kBinary, std::span<const uint8_t>(f).subspan(16, f.size() - 18));
        o = serve(in, command, subcommand);
    }
    const uint16_t end_code = faults_.end_code != 0 ? faults_.end_code : o.end_code;
    std::vector<uint8_t> body{0xF8,
                              faults_.station,
                              0x00,
                              faults_.pc_number,
                              0xFF,
                              0x03,
                              0x00,
                              0x00,
                              static_cast<uint8_t>(o.command),
                              static_cast<uint8_t>(o.command >> 8)};
    put_le(body, end_code, 2);
    if (end_code == 0) {
        for (uint16_t w : o.words)
            put_le(body, w, 2);
        for (uint32_t d : o.dwords)
            put_le(body, d, 4);
    }
    // The number of data bytes counts from byte 4 on, doubled DLEs included.
    std::size_t count = body.size();
    for (uint8_t b : body)
        count += b == kDle;
    std::vector<uint8_t> out{kDle, kStx};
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
    return out;
}

std::size_t frame_length_f5(std::span<const uint8_t> r, std::size_t& skip) {
    skip = 0;
    while (skip + 1 < r.size() && !(r[skip] == kDle && r[skip + 1] == kStx))
        ++skip;
    if (skip + 1 >= r.size()) {
        if (!r.empty() && r.back() != kDle) skip = r.size();
        return 0;
    }
    for (std::size_t j = skip + 2; j + 1 < r.size(); ++j) {
        if (r[j] != kDle) continue;
        if (r[j + 1] == kDle) {
            ++j;
        } else if (r[j + 1] == kEtx) {
            return j + 2 - skip;
        }
    }
    return 0;
}

}  // namespace kestrel::plcsim
