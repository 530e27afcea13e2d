// Batch reads and writes of runs of words or bits, in 3E or 4E frames (either
// code) or in format 5: the requests kestrel-cli makes beyond the worker's
// three. Pure functions: no I/O, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "plc/frames_3e.h"
#include "plc/mc_request.h"

namespace kestrel {

enum class FrameKind { k3E, k4E, kFormat5 };

// How requests are framed: the frame, its code (format 5 is always binary)
// and the serial number a 4E request carries for its response to echo.
struct FrameForm {
    FrameKind kind = FrameKind::k3E;
    FrameCode code = FrameCode::kBinary;
    uint16_t serial = 0;
};

// The longest runs these requests carry, so that every request and response
// fits the link's buffers in every frame and code.
constexpr uint32_t kMaxBatchWriteWords = 480;  // words of one batch write
constexpr uint32_t kMaxBatchBits = 1920;       // bits of one batch read or write in bit units

// A run of points from a head device: bits of a bit device (bit units), or
// words (word units: 16 bits of a bit device each, from its number rounded
// down to a multiple of 16, as the worker's batch read).
struct BatchRun {
    DeviceField head{};
    bool bit_units = false;
    uint32_t points = 0;
};

// The device the run starts at; empty for a device that cannot be framed.
std::optional<FramedDevice> run_head(const BatchRun& run);

// Whole requests; kResultBadRequest when the run cannot be framed (unknown
// letter, no points, too many, bit units on a word device, values that are
// not one per point, bits other than 0 and 1).
PlcResult encode_batch_read(const FrameForm& form, const BatchRun& run, RequestBuffer& out);
PlcResult encode_batch_write(const FrameForm& form, const BatchRun& run,
                             std::span<const uint16_t> values, RequestBuffer& out);

// Turns a whole 3E request into the same request in a 4E frame: the subheader
// 5400 / 54 00, the serial number and a reserved word, then the rest.
void to_4e(FrameCode code, uint16_t serial, RequestBuffer& request);

// Where the first response of the form in a stream of received bytes ends.
FrameScan scan_response(const FrameForm& form, std::span<const uint8_t> received);

// Checks one whole response (format 5 as received, DLEs doubled; 4E also its
// serial number, kResultMalformed when it is another's) and decodes a read's
// data into `values`: one word per point, or one 0/1 per point in bit units.
Checked decode_batch_response(const FrameForm& form, std::span<const uint8_t> response,
                              RequestType type, const BatchRun& run, std::span<uint16_t> values);

}  // namespace kestrel
