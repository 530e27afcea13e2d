// MC protocol format 5 frames for the RS-232C line: binary frames opened by
// DLE STX and closed by DLE ETX, without a sum check; every DLE between the two
// is sent twice. The request data and response data are those of the 3E binary
// frames. Pure functions: no I/O, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "plc/frames_3e.h"
#include "plc/mc_request.h"

namespace kestrel {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;

// Whole requests with their DLEs doubled, ready to be written to the line.
PlcResult encode_batch_read_f5(const CharReadEntry& entry, RequestBuffer& out);
PlcResult encode_random_read_f5(const RandomReadPlan& plan, RequestBuffer& out);
PlcResult encode_block_read_f5(const BlockReadPlan& plan, RequestBuffer& out);
PlcResult encode_batch_write_f5(const WriteRequest& request, RequestBuffer& out);

// A whole request around the command, subcommand and request data that
// `append_body` writes in binary code, DLEs doubled (requests beyond the three).
PlcResult encode_request_f5(const std::function<PlcResult(RequestBuffer&)>& append_body,
                            RequestBuffer& out);

// Doubles every DLE between the opening DLE STX and the closing DLE ETX of a
// frame. The number of data bytes (bytes 2 and 3) then counts the bytes on the
// line from byte 4 to the end of the request data, doubled DLEs included; the
// field's own DLEs are doubled too but are not counted, as they lie before byte 4.
void double_dle(std::span<const uint8_t> frame, RequestBuffer& out);
// Sends each doubled DLE of a received frame once; `out` gets the frame as the
// offsets of the response read it.
void undouble_dle(std::span<const uint8_t> frame, ResponseBuffer& out);

// Finds the first whole frame in the received bytes: `begin` is its DLE STX
// (bytes before it are line noise), `length` runs to its DLE ETX inclusive.
// kIncomplete with `begin` = how many leading bytes can be dropped.
FrameScan scan_response_f5(std::span<const uint8_t> received);

// Checks one undoubled response frame (station number, then PC number, then
// end code) and decodes its data into `values` for a read.
Checked decode_response_f5(std::span<const uint8_t> frame, const Expected& expected,
                           ResponseValues& values);

}  // namespace kestrel
