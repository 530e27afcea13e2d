/*
 * Builds MC protocol 3E request frames in binary or ASCII code, and checks and decodes their
 * responses. Each encoder calls begin_request_3e to write the header with a zero data length,
 * appends its command through a binary or ASCII appender, then calls finish_request_3e, which
 * patches in the length or empties the buffer on failure. On receipt, scan_response_3e reads the
 * length field to find where the first response ends, and decode_response_3e checks the station,
 * PC number and end code before handing the data to the shared decoders.
 */
#include "plc/frames_3e.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

namespace {

// Header fields up to the request data length.
constexpr uint8_t kBinaryHeadStart[] = {0x50, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00};
// Its 14 characters end exactly where kAsciiLengthAt begins, just as the 7 binary bytes end at
// kBinaryLengthAt.
constexpr char kAsciiHeadStart[] = "500000FF03FF00";
constexpr uint16_t kMonitoringTimer = 0x0010;  // 16 × 250 ms

// The request data length counts bytes from the monitoring timer on, which is why
// finish_request_3e subtracts the timer offset from the frame size; binary stores it as 2 bytes,
// low byte first, and ASCII as 4 hex digits.
constexpr std::size_t kBinaryLengthAt = 7;
constexpr std::size_t kBinaryTimerAt = 9;
constexpr std::size_t kAsciiLengthAt = 14;
constexpr std::size_t kAsciiTimerAt = 18;

// Response offsets.
constexpr std::size_t kBinaryPcAt = 3, kBinaryStationAt = 6, kBinaryEndCodeAt = 9,
                      kBinaryDataAt = 11;
// Each ASCII offset is its binary one doubled, since every byte becomes two hex digits: PC 3 to 6,
// station 6 to 12, end code 9 to 18, data 11 to 22.
constexpr std::size_t kAsciiPcAt = 6, kAsciiStationAt = 12, kAsciiEndCodeAt = 18, kAsciiDataAt = 22;

}  // namespace

// Writes exactly `digits` upper-case hex characters, most significant first; higher digits are
// dropped, so 0x12345 with 4 digits gives "2345".
void push_ascii_hex(RequestBuffer& out, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        out.push(static_cast<uint8_t>(kDigits[(value >> (4 * i)) & 0xF]));
}

// Copies a NUL-terminated string without its terminator.
void push_text(RequestBuffer& out, const char* text) {
    for (; *text != 0; ++text)
        out.push(static_cast<uint8_t>(*text));
}

// The ASCII device: device code, then the number text as it stands in the
// device field, or else the number in the letter's numbering.
void push_ascii_device(RequestBuffer& out, const FramedDevice& d) {
    push_text(out, d.info->ascii_code);
    if (d.has_text) {
        for (char c : d.text)
            out.push(static_cast<uint8_t>(c));
    } else if (d.info->numbering == Numbering::kHexadecimal) {
        push_ascii_hex(out, d.number, 6);
    } else {
        // Decimal numbering writes six digits with leading zeros, so 100 becomes "000100"; digits
        // above the sixth are dropped.
        for (uint32_t scale = 100000; scale > 0; scale /= 10)
            out.push(static_cast<uint8_t>('0' + d.number / scale % 10));
    }
}

namespace {

void push_ascii_command(RequestBuffer& out, uint16_t command, uint16_t subcommand) {
    push_ascii_hex(out, command, 4);
    push_ascii_hex(out, subcommand, 4);
}

}  // namespace

// Clearing first means each encoder starts a fresh frame; the zero length is a placeholder that
// finish_request_3e overwrites.
void begin_request_3e(FrameCode code, RequestBuffer& out) {
    out.clear();
    if (code == FrameCode::kBinary) {
        out.append(kBinaryHeadStart);
        out.push_le16(0);
        out.push_le16(kMonitoringTimer);
    } else {
        push_text(out, kAsciiHeadStart);
        push_ascii_hex(out, 0, 4);
        push_ascii_hex(out, kMonitoringTimer, 4);
    }
}

// A failed appender or an overflowed buffer leaves an empty buffer and kResultBadRequest, so no
// partial frame is returned. Otherwise a 21-byte binary frame gets 21 - 9 = 12, stored low byte
// first, and a 42-character ASCII frame gets 42 - 18 = 24, written as "0018".
PlcResult finish_request_3e(FrameCode code, RequestBuffer& out, PlcResult result) {
    if (result != kResultOk || out.overflow) {
        out.clear();
        return kResultBadRequest;
    }
    if (code == FrameCode::kBinary) {
        const std::size_t n = out.size - kBinaryTimerAt;
        out.bytes[kBinaryLengthAt] = static_cast<uint8_t>(n);
        out.bytes[kBinaryLengthAt + 1] = static_cast<uint8_t>(n >> 8);
    } else {
        const std::size_t n = out.size - kAsciiTimerAt;
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; i < 4; ++i)
            out.bytes[kAsciiLengthAt + i] =
                static_cast<uint8_t>(kDigits[(n >> (4 * (3 - i))) & 0xF]);
    }
    return kResultOk;
}

bool all_hex(std::span<const uint8_t> text) {
    return std::all_of(text.begin(), text.end(), [](uint8_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

namespace {

// Builds the value from hex digits, most significant first, through hex_digit_value; it does not
// reject other characters, so the callers here check with all_hex first.
uint32_t ascii_hex(std::span<const uint8_t> text) {
    uint32_t v = 0;
    for (uint8_t c : text)
        v = v << 4 | hex_digit_value(c);
    return v;
}

// Refuses a device that batch_read_head cannot frame, or more than kMaxBatchReadPoints words,
// before pushing anything.
PlcResult append_batch_read_ascii(RequestBuffer& out, const CharReadEntry& entry) {
    const auto head = batch_read_head(entry.device);
    if (!head || entry.word_count > kMaxBatchReadPoints) return kResultBadRequest;
    push_ascii_command(out, kMcBatchRead, kSubWordUnits);
    push_ascii_device(out, *head);
    push_ascii_hex(out, entry.word_count, 4);
    return kResultOk;
}

// Puts two two-digit counts first, word_points() and then the double-word count, followed by the
// devices in the order bits, words, double words.
PlcResult append_random_read_ascii(RequestBuffer& out, const RandomReadPlan& plan) {
    push_ascii_command(out, kMcRandomRead, kSubWordUnits);
    push_ascii_hex(out, static_cast<uint32_t>(plan.word_points()), 2);
    push_ascii_hex(out, static_cast<uint32_t>(plan.dwords.size()), 2);
    for (const auto* points : {&plan.bits, &plan.words, &plan.dwords})
        for (const FramedDevice& d : *points)
            push_ascii_device(out, d);
    return kResultOk;
}

// Word blocks are counted and listed before bit blocks, each one as its head device followed by
// its word count in four digits.
PlcResult append_block_read_ascii(RequestBuffer& out, const BlockReadPlan& plan) {
    if (plan.blocks() > kMaxReadBlocks || plan.points() > kMaxBlockReadPoints)
        return kResultBadRequest;
    push_ascii_command(out, kMcBlockRead, kSubWordUnits);
    push_ascii_hex(out, static_cast<uint32_t>(plan.word_blocks.size()), 2);
    push_ascii_hex(out, static_cast<uint32_t>(plan.bit_blocks.size()), 2);
    for (const auto* blocks : {&plan.word_blocks, &plan.bit_blocks}) {
        for (const ReadBlock& b : *blocks) {
            push_ascii_device(out, b.head);
            push_ascii_hex(out, b.words, 4);
        }
    }
    return kResultOk;
}

// Bit writes use bit units and one character per point. Word and double-word writes send 1 or 2
// words, the double word low word first, so 0x12345678 goes as "0002", "5678", "1234".
PlcResult append_batch_write_ascii(RequestBuffer& out, const WriteRequest& request) {
    const auto device = frame_device(request.device);
    if (!device) return kResultBadRequest;
    push_ascii_command(out, kMcBatchWrite,
                       request.req_kind == kReqBit ? kSubBitUnits : kSubWordUnits);
    push_ascii_device(out, *device);
    switch (request.req_kind) {
        case kReqBit:
            push_ascii_hex(out, 1, 4);
            out.push(request.bit_on ? '1' : '0');
            break;
        case kReqWord:
            push_ascii_hex(out, 1, 4);
            push_ascii_hex(out, request.word_value, 4);
            break;
        case kReqDoubleWord:
            push_ascii_hex(out, 2, 4);
            push_ascii_hex(out, request.dword_value & 0xFFFF, 4);
            push_ascii_hex(out, request.dword_value >> 16, 4);
            break;
        case kReqChar: {
            // The loop reads text up to byte 2n - 1; for example, "AB" is sent as "4241".
            const uint32_t n = char_write_words(request);
            push_ascii_hex(out, n, 4);
            // Each word is sent high byte first: byte 2k + 1, then byte 2k.
            for (uint32_t k = 0; k < n; ++k) {
                push_ascii_hex(out, static_cast<uint8_t>(request.text[2 * k + 1]), 2);
                push_ascii_hex(out, static_cast<uint8_t>(request.text[2 * k]), 2);
            }
            break;
        }
        // Any other req_kind fails after the command and device were already pushed, and
        // finish_request_3e then empties the buffer.
        default:
            return kResultBadRequest;
    }
    return kResultOk;
}

}  // namespace

// The appender runs after begin_request_3e because the arguments of finish_request_3e are
// evaluated before it is called.
PlcResult encode_batch_read_3e(FrameCode code, const CharReadEntry& entry, RequestBuffer& out) {
    begin_request_3e(code, out);
    return finish_request_3e(code, out,
                             code == FrameCode::kBinary ? append_batch_read_binary(out, entry)
                                                        : append_batch_read_ascii(out, entry));
}

PlcResult encode_random_read_3e(FrameCode code, const RandomReadPlan& plan, RequestBuffer& out) {
    begin_request_3e(code, out);
    return finish_request_3e(code, out,
                             code == FrameCode::kBinary ? append_random_read_binary(out, plan)
                                                        : append_random_read_ascii(out, plan));
}

PlcResult encode_block_read_3e(FrameCode code, const BlockReadPlan& plan, RequestBuffer& out) {
    begin_request_3e(code, out);
    return finish_request_3e(code, out,
                             code == FrameCode::kBinary ? append_block_read_binary(out, plan)
                                                        : append_block_read_ascii(out, plan));
}

PlcResult encode_batch_write_3e(FrameCode code, const WriteRequest& request, RequestBuffer& out) {
    begin_request_3e(code, out);
    return finish_request_3e(code, out,
                             code == FrameCode::kBinary ? append_batch_write_binary(out, request)
                                                        : append_batch_write_ascii(out, request));
}

FrameScan scan_response_3e(FrameCode code, std::span<const uint8_t> received) {
    const bool binary = code == FrameCode::kBinary;
    // The response data length follows the station number and counts from the end code on.
    const std::size_t length_at = binary ? kBinaryLengthAt : kAsciiLengthAt;
    const std::size_t counted_from = binary ? kBinaryEndCodeAt : kAsciiEndCodeAt;
    // With fewer bytes than the end code offset, the length field may not have arrived yet, so
    // more must be received.
    if (received.size() < counted_from) return {FrameScan::kIncomplete, 0, 0};
    // In ASCII, every header character must be a hex digit before the length is read; otherwise
    // the frame is malformed rather than incomplete.
    if (!binary && !all_hex(received.first(counted_from))) return {FrameScan::kMalformed, 0, 0};
    const std::size_t data_length =
        binary ? static_cast<std::size_t>(received[length_at] | received[length_at + 1] << 8)
               : ascii_hex(received.subspan(length_at, 4));
    // A binary response whose length is 2 (the end code alone) totals 9 + 2 = 11 bytes.
    const std::size_t total = counted_from + data_length;
    // A length beyond kMaxResponseBytes is treated as malformed, so a corrupt length does not
    // leave the caller waiting for data.
    if (total > kMaxResponseBytes) return {FrameScan::kMalformed, 0, 0};
    if (received.size() < total) return {FrameScan::kIncomplete, 0, 0};
    return {FrameScan::kComplete, 0, total};
}

Checked decode_response_3e(FrameCode code, std::span<const uint8_t> r, const Expected& expected,
                           ResponseValues& values) {
    // The counts are reset first so that a failed response leaves no values from an earlier
    // decode.
    values.word_count = 0;
    values.dword_count = 0;
    const bool is_write = expected.type == RequestType::kBatchWrite;
    if (code == FrameCode::kBinary) {
        if (r.size() < kBinaryDataAt) return {kResultMalformed};
        // The station, then the PC number, then the end code are checked, and the first mismatch
        // decides the result.
        if (r[kBinaryStationAt] != 0x00) return {kResultStation};
        if (r[kBinaryPcAt] != 0xFF) return {kResultPcNumber};
        const auto end_code =
            static_cast<uint16_t>(r[kBinaryEndCodeAt] | r[kBinaryEndCodeAt + 1] << 8);
        // A nonzero end code maps to a result by request type and is returned along with the code
        // so it can be shown.
        if (end_code != 0) return {end_code_result(expected.type), end_code};
        if (is_write) return {kResultOk};
        return {decode_binary_data(r.subspan(kBinaryDataAt), expected, values)};
    }
    // A character that is no hexadecimal digit makes no number: nothing of
    // such an answer is taken.
    if (r.size() < kAsciiDataAt || !all_hex(r)) return {kResultMalformed};
    // The ASCII batch write reports these two checks one code lower than the reads.
    if (ascii_hex(r.subspan(kAsciiStationAt, 2)) != 0x00)
        return {is_write ? kResultTimeout : kResultStation};
    if (ascii_hex(r.subspan(kAsciiPcAt, 2)) != 0xFF)
        return {is_write ? kResultStation : kResultPcNumber};
    const auto end_code = static_cast<uint16_t>(ascii_hex(r.subspan(kAsciiEndCodeAt, 4)));
    if (end_code != 0) return {end_code_result(expected.type), end_code};
    if (is_write) return {kResultOk};
    // The ASCII data is decoded four hex digits per word through ascii_hex.
    return {decode_data(r.subspan(kAsciiDataAt), expected, 4, ascii_hex, values)};
}

}  // namespace kestrel
