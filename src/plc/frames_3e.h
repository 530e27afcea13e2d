// MC protocol 3E frames over TCP, in ASCII code and in binary code: the batch
// read, random read, multiple-block batch read and batch write requests as
// bytes, and the checks and decoders of their responses. Pure functions: no
// I/O, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "plc/mc_request.h"

namespace kestrel {

enum class FrameCode { kBinary, kAscii };

// Whole requests, header included; kResultBadRequest when a device cannot be framed.
PlcResult encode_batch_read_3e(FrameCode code, const CharReadEntry& entry, RequestBuffer& out);
PlcResult encode_random_read_3e(FrameCode code, const RandomReadPlan& plan, RequestBuffer& out);
PlcResult encode_block_read_3e(FrameCode code, const BlockReadPlan& plan, RequestBuffer& out);
PlcResult encode_batch_write_3e(FrameCode code, const WriteRequest& request, RequestBuffer& out);

// The parts every 3E request is built of, for requests beyond these three
// (plc/frames_batch.h): the header up to the monitoring timer; the request data
// length filled in once the rest is there (kResultBadRequest, and the buffer
// emptied, when `result` is a failure or the buffer overflowed); ASCII fields:
// a number as upper-case hex digits, a device as its code and number.
void begin_request_3e(FrameCode code, RequestBuffer& out);
PlcResult finish_request_3e(FrameCode code, RequestBuffer& out, PlcResult result);
void push_ascii_hex(RequestBuffer& out, uint32_t value, int digits);
void push_ascii_device(RequestBuffer& out, const FramedDevice& d);

// Where the first response in a stream of received bytes ends, told by its
// response data length.
struct FrameScan {
    enum Status { kIncomplete, kComplete, kMalformed } status = kIncomplete;
    std::size_t begin = 0;   // first byte of the frame
    std::size_t length = 0;  // bytes of the frame (kComplete)
};
FrameScan scan_response_3e(FrameCode code, std::span<const uint8_t> received);

// Checks one whole response (station number, then PC number, then end code) and
// decodes its data into `values` for a read.
Checked decode_response_3e(FrameCode code, std::span<const uint8_t> response,
                           const Expected& expected, ResponseValues& values);

// Whether every byte is a hexadecimal digit, in either case: every field of
// an ASCII answer is.
bool all_hex(std::span<const uint8_t> text);

// A response hex digit: "0".."9" give 0..9, "A".."F" and "a".."f" give 10..15.
inline uint8_t hex_digit_value(uint8_t c) {
    return static_cast<uint8_t>((c > '9' ? c - 7 : c) & 0xF);
}

}  // namespace kestrel
