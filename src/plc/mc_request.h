// What the MC protocol frames share, whichever frame carries them: the result
// codes of a request, the limits of one request, the device list of a random
// read, the binary request data (the same in 3E binary frames and format 5
// frames) and the decoded response values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plc/device.h"
#include "plc/plc_state.h"

namespace kestrel {

// Result codes of one request: the error number that the status bar shows.
enum PlcResult : int32_t {
    // A request held back while a lost connection waits for its next connect
    // (one a second): never sent, so no error number of its own; the status
    // bar keeps the last real one.
    kResultNotSent = -1,
    kResultOk = 0,            // success, or nothing to send
    kResultSendFailed = 1,    // the request could not be sent
    kResultReceiveError = 2,  // the connection failed while the response was awaited
    kResultTimeout = 3,   // no whole response in time (TCP); also the ASCII write's station check
    kResultStation = 4,   // station number not 0 (the ASCII write: PC number not FF)
    kResultPcNumber = 5,  // PC number not FF; also a silent serial line
    kResultReadEndCode = 6,    // the PLC refused a batch read or random read
    kResultMalformed = 7,      // a response that is not a frame, or too short for its request
    kResultBadRequest = 8,     // a request that cannot be framed (unknown device letter)
    kResultWriteEndCode = 25,  // the PLC refused a batch write
};

// What a result code means, in a few words for the status bar ("応答なし").
const char* result_text(int32_t result);

// Limits of one request.
constexpr std::size_t kMaxBitEntries = 99;         // bit entries of one entry-by-entry random read
constexpr std::size_t kMaxWordPoints = 100;        // bit and word access points of that random read
constexpr std::size_t kMaxWordEntries = 99;        // word entries of that random read
constexpr std::size_t kMaxDoubleWordPoints = 99;   // double-word access points of that random read
constexpr std::size_t kMaxBatchReadPoints = 960;   // words one batch read may ask for (word units)
constexpr std::size_t kMaxRandomReadPoints = 192;  // word plus double-word points of a random read
constexpr std::size_t kMaxReadBlocks = 120;        // blocks of one multiple-block batch read
constexpr std::size_t kMaxBlockReadPoints = 960;   // words of one multiple-block batch read

// The largest request: an ASCII multiple-block batch read of 120 blocks is 1470
// characters, an ASCII random read of 199 devices 1626 characters, a format 5
// random read of 199 devices at most 1632 bytes with every DLE doubled.
constexpr std::size_t kMaxRequestBytes = 2048;
// The largest response: an ASCII batch read of 960 words is 3862 characters.
constexpr std::size_t kMaxResponseBytes = 4096;

enum class RequestType { kBatchRead, kRandomRead, kBlockRead, kBatchWrite };

// Commands and subcommands.
constexpr uint16_t kMcBatchRead = 0x0401;
constexpr uint16_t kMcRandomRead = 0x0403;
constexpr uint16_t kMcBlockRead = 0x0406;
constexpr uint16_t kMcBatchWrite = 0x1401;
constexpr uint16_t kSubWordUnits = 0x0000;
constexpr uint16_t kSubBitUnits = 0x0001;

// A fixed-size byte buffer: nothing is allocated per request. Appending past
// the end is refused and remembered in `overflow`.
template <std::size_t N>
struct ByteBuffer {
    std::array<uint8_t, N> bytes{};
    std::size_t size = 0;
    bool overflow = false;

    void clear() {
        size = 0;
        overflow = false;
    }
    void push(uint8_t b) {
        if (size < N)
            bytes[size++] = b;
        else
            overflow = true;
    }
    void append(std::span<const uint8_t> data) {
        for (uint8_t b : data)
            push(b);
    }
    void push_le16(uint32_t v) {
        push(static_cast<uint8_t>(v));
        push(static_cast<uint8_t>(v >> 8));
    }
    void push_le24(uint32_t v) {
        push_le16(v);
        push(static_cast<uint8_t>(v >> 16));
    }
    void push_le32(uint32_t v) {
        push_le16(v);
        push_le16(v >> 16);
    }
    std::span<const uint8_t> view() const { return {bytes.data(), size}; }
};
using RequestBuffer = ByteBuffer<kMaxRequestBytes>;
using ResponseBuffer = ByteBuffer<kMaxResponseBytes>;

// A device as a request names it: the letter's codes and the device number,
// and the number text as it stands in the device field. ASCII code sends that
// text as it is (a PLC refuses "D00001A" rather than reading D1); a device the
// system computes (a bit letter's word, a batch read's head rounded down to 16)
// has no text and is printed in the letter's numbering.
struct FramedDevice {
    const DeviceInfo* info;
    uint32_t number;
    std::array<char, 6> text{};
    bool has_text = false;
};
// The access points of one random read, in the order they are sent and
// answered: bit entries, then word devices (together the word access points),
// then double-word devices. Planned when the read lists change, never per request.
struct RandomReadPlan {
    std::vector<FramedDevice> bits;  // each the first of its word's 16 bits
    std::vector<FramedDevice> words;
    std::vector<FramedDevice> dwords;

    std::size_t word_points() const { return bits.size() + words.size(); }
    std::size_t devices() const { return word_points() + dwords.size(); }
    bool empty() const { return devices() == 0; }

    // The entry-by-entry random read: each takes the entry when that read's
    // caps allow; an entry whose device cannot be framed (unknown letter,
    // number beyond six digits) is skipped. Take the bit entries first, then
    // the word entries, as the caps depend on that order.
    bool add_bit(const BitReadEntry& e);
    bool add_word(const DeviceField& f);
    bool add_dword(const DeviceField& f);
};

// A run of words from a head device: words of a word device, or 16 bits of a
// bit device each (the head a multiple of 16).
struct ReadBlock {
    FramedDevice head;
    uint32_t words = 0;
};
// The blocks of one multiple-block batch read: word devices' blocks are sent
// and answered first, then bit devices'.
struct BlockReadPlan {
    std::vector<ReadBlock> word_blocks;
    std::vector<ReadBlock> bit_blocks;

    std::size_t blocks() const { return word_blocks.size() + bit_blocks.size(); }
    std::size_t points() const;
};

// Empty for an unknown letter or a number that six digits cannot hold.
std::optional<FramedDevice> frame_device(const DeviceField& field);
// The head device of a batch read: a bit letter's number rounded down to a multiple of 16.
std::optional<FramedDevice> batch_read_head(const DeviceField& field);
// The device that a bit entry's 16 bits start at: word_index × 16.
std::optional<FramedDevice> bit_entry_device(const BitReadEntry& e);

// Command, subcommand and request data in binary code, least significant byte
// first: the part that 3E binary frames (from byte 11) and format 5 frames
// (from byte 12) share. kResultBadRequest when the device cannot be framed.
PlcResult append_batch_read_binary(RequestBuffer& out, const CharReadEntry& entry);
PlcResult append_random_read_binary(RequestBuffer& out, const RandomReadPlan& plan);
PlcResult append_block_read_binary(RequestBuffer& out, const BlockReadPlan& plan);
PlcResult append_batch_write_binary(RequestBuffer& out, const WriteRequest& request);

// What a request expects back: its type and, for reads, the words and double
// words of its response data.
struct Expected {
    RequestType type = RequestType::kBatchWrite;
    std::size_t words = 0;
    std::size_t dwords = 0;
    bool bit_units = false;  // a read in bit units: its data is checked and decoded by the caller
};
Expected expected_of(const CharReadEntry& entry);
Expected expected_of(const RandomReadPlan& plan);
Expected expected_of(const BlockReadPlan& plan);

// Decoded response data.
struct ResponseValues {
    std::array<uint16_t, kMaxBatchReadPoints> words{};
    std::size_t word_count = 0;
    std::array<uint32_t, kMaxRandomReadPoints> dwords{};
    std::size_t dword_count = 0;
};

// The outcome of checking a response: the result code, and the PLC's end code
// when the result is kResultReadEndCode or kResultWriteEndCode.
struct Checked {
    PlcResult result = kResultOk;
    uint16_t end_code = 0;
};

// Response data: `expected.words` words of `word_size` bytes, then
// `expected.dwords` double words of twice that, each read by value_of(bytes).
// kResultMalformed unless the data is exactly that long: an answer carrying
// more than was asked for answers another request.
template <typename ValueOf>
PlcResult decode_data(std::span<const uint8_t> data, const Expected& expected,
                      std::size_t word_size, ValueOf value_of, ResponseValues& values) {
    values.word_count = 0;
    values.dword_count = 0;
    if (expected.bit_units) return kResultOk;
    if (expected.words > values.words.size() || expected.dwords > values.dwords.size() ||
        data.size() != (expected.words + 2 * expected.dwords) * word_size)
        return kResultMalformed;
    std::size_t at = 0;
    for (std::size_t k = 0; k < expected.words; ++k, at += word_size)
        values.words[k] = static_cast<uint16_t>(value_of(data.subspan(at, word_size)));
    for (std::size_t m = 0; m < expected.dwords; ++m, at += 2 * word_size)
        values.dwords[m] = value_of(data.subspan(at, 2 * word_size));
    values.word_count = expected.words;
    values.dword_count = expected.dwords;
    return kResultOk;
}

// Binary response data (words then double words, least significant byte
// first), shared by 3E binary and format 5. kResultMalformed unless exactly as long.
PlcResult decode_binary_data(std::span<const uint8_t> data, const Expected& expected,
                             ResponseValues& values);

// The result code of a nonzero end code.
inline PlcResult end_code_result(RequestType type) {
    return type == RequestType::kBatchWrite ? kResultWriteEndCode : kResultReadEndCode;
}

}  // namespace kestrel
