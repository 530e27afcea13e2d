/*
 * Builds and reads the batch read and batch write requests for a run of points, in 3E, 4E or
 * format 5 frames. encode checks the run in fits and writes the command, subcommand, head device,
 * point count and any write data, in binary or ASCII. It then wraps that body in a 3E frame and
 * turns it into a 4E frame when asked, or hands the binary body to the format 5 encoder. On the
 * way back, scan_response finds a whole response in the received bytes. decode_batch_response
 * checks the response, compares a 4E serial number with the form's, then copies words or unpacks
 * bits into the caller's values.
 */
#include "plc/frames_batch.h"

#include <algorithm>

#include "plc/frames_format5.h"

namespace kestrel {

namespace {

// Where response data begins: byte 11 or character 22 of a 3E response, byte
// 16 of an undoubled format 5 frame (after its response ID code and end code).
constexpr std::size_t kBinaryDataAt = 11, kAsciiDataAt = 22, kFormat5DataAt = 16;

// What a 4E frame puts before the 3E fields: serial number and reserved word.
std::size_t extra_4e(FrameCode code) {
    // A 4E header is 6 bytes or 12 characters against the 3E's 2 or 4, so the 3E fields start 4
    // bytes or 8 characters later.
    return code == FrameCode::kBinary ? 4 : 8;
}

// A read only needs a point count between 1 and the limit of its unit. A write also needs exactly
// one value per point, and in bit units each value must be 0 or 1, because append_binary packs
// each one into a nibble. A bit-unit write of 3 points with values {1, 0, 2} is refused.
bool fits(const BatchRun& run, const FramedDevice& head, bool write,
          std::span<const uint16_t> values) {
    if (run.points == 0) return false;
    if (run.bit_units && !head.info->is_bit) return false;
    const uint32_t most = run.bit_units ? kMaxBatchBits
                          : write       ? kMaxBatchWriteWords
                                        : kMaxBatchReadPoints;
    if (run.points > most) return false;
    if (!write) return true;
    if (values.size() != run.points) return false;
    return !run.bit_units ||
           std::all_of(values.begin(), values.end(), [](uint16_t v) { return v <= 1; });
}

// Command, subcommand and request data in binary code (3E binary and format 5).
PlcResult append_binary(RequestBuffer& out, const FramedDevice& head, const BatchRun& run,
                        bool write, std::span<const uint16_t> values) {
    out.push_le16(write ? kMcBatchWrite : kMcBatchRead);
    out.push_le16(run.bit_units ? kSubBitUnits : kSubWordUnits);
    // The device number takes 3 little-endian bytes, followed by the device's one-byte binary
    // code.
    out.push_le24(head.number);
    out.push(head.info->binary_code);
    out.push_le16(run.points);
    if (!write) return kResultOk;
    if (run.bit_units) {
        // Two points per byte, the first in the high nibble.
        for (std::size_t i = 0; i < values.size(); i += 2) {
            // An odd count leaves the last low nibble 0: values {1, 0, 1} give the bytes 0x10,
            // 0x10.
            const uint16_t second = i + 1 < values.size() ? values[i + 1] : 0;
            out.push(static_cast<uint8_t>(values[i] << 4 | second));
        }
    } else {
        for (uint16_t v : values)
            out.push_le16(v);
    }
    return kResultOk;
}

// The same in ASCII code: a bit is one character, a word four hex digits.
PlcResult append_ascii(RequestBuffer& out, const FramedDevice& head, const BatchRun& run,
                       bool write, std::span<const uint16_t> values) {
    push_ascii_hex(out, write ? kMcBatchWrite : kMcBatchRead, 4);
    push_ascii_hex(out, run.bit_units ? kSubBitUnits : kSubWordUnits, 4);
    push_ascii_device(out, head);
    push_ascii_hex(out, run.points, 4);
    for (uint16_t v : write ? values : std::span<const uint16_t>{}) {
        if (run.bit_units)
            out.push(v != 0 ? '1' : '0');
        else
            push_ascii_hex(out, v, 4);
    }
    return kResultOk;
}

PlcResult encode(const FrameForm& form, const BatchRun& run, bool write,
                 std::span<const uint16_t> values, RequestBuffer& out) {
    out.clear();
    const auto head = run_head(run);
    if (!head || !fits(run, *head, write, values)) return kResultBadRequest;
    // Format 5 is binary, so its body always comes from append_binary, whatever form.code says.
    if (form.kind == FrameKind::kFormat5) {
        return encode_request_f5(
            [&](RequestBuffer& o) { return append_binary(o, *head, run, write, values); }, out);
    }
    begin_request_3e(form.code, out);
    const PlcResult result = finish_request_3e(form.code, out,
                                               form.code == FrameCode::kBinary
                                                   ? append_binary(out, *head, run, write, values)
                                                   : append_ascii(out, *head, run, write, values));
    if (result != kResultOk) return result;
    if (form.kind == FrameKind::k4E) to_4e(form.code, form.serial, out);
    // An overflowing buffer holds a cut-off request, so it is emptied and reported as a bad
    // request instead of being sent.
    if (out.overflow) {
        out.clear();
        return kResultBadRequest;
    }
    return kResultOk;
}

// Bit-unit response data: exactly `points` values of 0 or 1.
PlcResult decode_bits(std::span<const uint8_t> data, bool ascii, uint32_t points,
                      std::span<uint16_t> values) {
    // The data must hold exactly the points asked for: one character each in ASCII, two per byte
    // in binary, so 5 points need 5 characters or 3 bytes.
    if (values.size() < points || data.size() != (ascii ? points : (points + 1) / 2))
        return kResultMalformed;
    for (uint32_t i = 0; i < points; ++i) {
        // A character below '0' wraps to a large byte and fails the check below; the unused low
        // nibble of an odd count's last byte is never read.
        const uint8_t v =
            ascii ? static_cast<uint8_t>(data[i] - '0')
                  : static_cast<uint8_t>(i % 2 == 0 ? data[i / 2] >> 4 : data[i / 2] & 0xF);
        if (v > 1) return kResultMalformed;
        values[i] = v;
    }
    return kResultOk;
}

}  // namespace

std::optional<FramedDevice> run_head(const BatchRun& run) {
    return run.bit_units ? frame_device(run.head) : batch_read_head(run.head);
}

PlcResult encode_batch_read(const FrameForm& form, const BatchRun& run, RequestBuffer& out) {
    return encode(form, run, false, {}, out);
}

PlcResult encode_batch_write(const FrameForm& form, const BatchRun& run,
                             std::span<const uint16_t> values, RequestBuffer& out) {
    return encode(form, run, true, values, out);
}

// The copy is taken before clearing because request is both source and destination. The min keeps
// a request shorter than its subheader from being sliced past its end. An overflow of the 3E
// request carries over into the 4E one.
void to_4e(FrameCode code, uint16_t serial, RequestBuffer& request) {
    const RequestBuffer three_e = request;
    request.clear();
    // The 3E subheader (2 bytes, 4 characters) gives way to the 4E one.
    if (code == FrameCode::kBinary) {
        request.push(0x54);
        request.push(0x00);
        request.push_le16(serial);
        request.push_le16(0);
        request.append(three_e.view().subspan(std::min<std::size_t>(2, three_e.size)));
    } else {
        push_ascii_hex(request, 0x5400, 4);
        push_ascii_hex(request, serial, 4);
        push_ascii_hex(request, 0, 4);
        request.append(three_e.view().subspan(std::min<std::size_t>(4, three_e.size)));
    }
    request.overflow = request.overflow || three_e.overflow;
}

FrameScan scan_response(const FrameForm& form, std::span<const uint8_t> received) {
    if (form.kind == FrameKind::kFormat5) return scan_response_f5(received);
    if (form.kind == FrameKind::k3E) return scan_response_3e(form.code, received);
    const std::size_t extra = extra_4e(form.code);
    if (received.size() < extra) return {FrameScan::kIncomplete, 0, 0};
    // The 3E scan reads the bytes after the extra ones, and a complete frame's length is then
    // lengthened to cover them.
    FrameScan scan = scan_response_3e(form.code, received.subspan(extra));
    if (scan.status == FrameScan::kComplete) scan.length += extra;
    return scan;
}

Checked decode_batch_response(const FrameForm& form, std::span<const uint8_t> response,
                              RequestType type, const BatchRun& run, std::span<uint16_t> values) {
    // A write's response carries no data, and bit units decode no words here because decode_bits
    // reads the raw data instead, so the expected word count is zero.
    const bool words = type != RequestType::kBatchWrite && !run.bit_units;
    const Expected expected{type, words ? run.points : 0, 0, run.bit_units};
    ResponseValues decoded;
    Checked checked;
    std::span<const uint8_t> data;
    bool ascii = false;
    ResponseBuffer frame;
    if (form.kind == FrameKind::kFormat5) {
        undouble_dle(response, frame);
        checked = decode_response_f5(frame.view(), expected, decoded);
        // Response data runs from byte 16 of the undoubled frame up to its closing DLE ETX.
        if (frame.size >= kFormat5DataAt + 2)
            data = frame.view().subspan(kFormat5DataAt, frame.size - kFormat5DataAt - 2);
    } else {
        ascii = form.code == FrameCode::kAscii;
        std::span<const uint8_t> view = response;
        if (form.kind == FrameKind::k4E) {
            // The serial number must be the request's: an answer to another is no answer.
            const std::size_t extra = extra_4e(form.code);
            // An ASCII 4E response must be all hex digits before its serial number is read from
            // characters 4 to 7; a binary one carries it little-endian in bytes 2 and 3.
            if (view.size() < extra || (ascii && !all_hex(view))) return {kResultMalformed};
            uint32_t serial = 0;
            if (ascii) {
                for (std::size_t i = 4; i < 8; ++i)
                    serial = serial << 4 | hex_digit_value(view[i]);
            } else {
                serial = static_cast<uint32_t>(view[2] | view[3] << 8);
            }
            if (serial != form.serial) return {kResultMalformed};
            view = view.subspan(extra);
        }
        checked = decode_response_3e(form.code, view, expected, decoded);
        const std::size_t data_at = ascii ? kAsciiDataAt : kBinaryDataAt;
        if (view.size() >= data_at) data = view.subspan(data_at);
    }
    // An error or end code is returned as decoded, and a write stops here because it has no data.
    if (checked.result != kResultOk || type == RequestType::kBatchWrite) return checked;
    if (run.bit_units) return {decode_bits(data, ascii, run.points, values)};
    if (values.size() < decoded.word_count) return {kResultMalformed};
    std::copy_n(decoded.words.begin(), decoded.word_count, values.begin());
    return checked;
}

}  // namespace kestrel
