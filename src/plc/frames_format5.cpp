/*
 * Builds format 5 requests and reads format 5 responses. A request is first assembled undoubled
 * with a zero count; a caller's function appends the body, the count is patched in and DLE ETX
 * added, and only then does double_dle double its DLEs. Responses are found in the received stream
 * by scan_response_f5, undoubled by undouble_dle and checked by decode_response_f5 at fixed
 * offsets of the undoubled frame.
 */
#include "plc/frames_format5.h"

namespace kestrel {

namespace {

// Frame ID, station, network, PC number, request destination module I/O number,
// its station number and the self-station number.
constexpr uint8_t kHeader[] = {0xF8, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00};

// The 2-byte data count sits at byte 2 and counts from byte 4; a response has its station at byte
// 5, PC number at 7, end code at 14 and data from 16.
constexpr std::size_t kCountAt = 2;
constexpr std::size_t kCountedFrom = 4;
constexpr std::size_t kStationAt = 5, kPcAt = 7, kEndCodeAt = 14, kDataAt = 16;

void push_doubled(RequestBuffer& out, uint8_t b) {
    out.push(b);
    if (b == kDle) out.push(b);
}

}  // namespace

PlcResult encode_request_f5(const std::function<PlcResult(RequestBuffer&)>& append_body,
                            RequestBuffer& out) {
    RequestBuffer raw;  // the frame before doubling
    raw.push(kDle);
    raw.push(kStx);
    raw.push_le16(0);
    raw.append(kHeader);
    const PlcResult result = append_body(raw);
    out.clear();
    if (result != kResultOk || raw.overflow) return kResultBadRequest;
    // The count is taken before DLE ETX is added, so it covers header and body only. An 8-byte
    // header and a 20-byte body give 28, which double_dle then raises by one for each DLE in them.
    const std::size_t count = raw.size - kCountedFrom;
    raw.bytes[kCountAt] = static_cast<uint8_t>(count);
    raw.bytes[kCountAt + 1] = static_cast<uint8_t>(count >> 8);
    raw.push(kDle);
    raw.push(kEtx);
    double_dle(raw.view(), out);
    return out.overflow ? kResultBadRequest : kResultOk;
}

PlcResult encode_batch_read_f5(const CharReadEntry& entry, RequestBuffer& out) {
    return encode_request_f5([&](RequestBuffer& o) { return append_batch_read_binary(o, entry); },
                             out);
}

PlcResult encode_random_read_f5(const RandomReadPlan& plan, RequestBuffer& out) {
    return encode_request_f5([&](RequestBuffer& o) { return append_random_read_binary(o, plan); },
                             out);
}

PlcResult encode_block_read_f5(const BlockReadPlan& plan, RequestBuffer& out) {
    return encode_request_f5([&](RequestBuffer& o) { return append_block_read_binary(o, plan); },
                             out);
}

PlcResult encode_batch_write_f5(const WriteRequest& request, RequestBuffer& out) {
    return encode_request_f5(
        [&](RequestBuffer& o) { return append_batch_write_binary(o, request); }, out);
}

void double_dle(std::span<const uint8_t> frame, RequestBuffer& out) {
    out.clear();
    // A frame too short to hold DLE STX, the count and DLE ETX is passed through as it is.
    if (frame.size() < kCountedFrom + 2) {
        out.append(frame);
        return;
    }
    const auto body = frame.subspan(kCountedFrom, frame.size() - kCountedFrom - 2);
    std::size_t doubled = 0;
    for (uint8_t b : body)
        doubled += b == kDle;
    // A count of 0x0010 with no DLE in the body goes on the line as 10 10 00.
    const std::size_t count = (frame[kCountAt] | frame[kCountAt + 1] << 8) + doubled;
    out.push(frame[0]);
    out.push(frame[1]);
    push_doubled(out, static_cast<uint8_t>(count));
    push_doubled(out, static_cast<uint8_t>(count >> 8));
    for (uint8_t b : body)
        push_doubled(out, b);
    out.append(frame.subspan(frame.size() - 2));
}

void undouble_dle(std::span<const uint8_t> frame, ResponseBuffer& out) {
    out.clear();
    // The opening DLE STX and the closing DLE ETX stay as they are.
    const std::size_t end = frame.size() >= 4 ? frame.size() - 2 : frame.size();
    std::size_t i = 0;
    // The first two bytes are copied as they are, so the DLE of DLE STX is never taken as half of
    // a pair.
    for (; i < end && i < 2; ++i)
        out.push(frame[i]);
    for (; i < end; ++i) {
        out.push(frame[i]);
        // A DLE not followed by another is kept as received.
        if (frame[i] == kDle && i + 1 < end && frame[i + 1] == kDle) ++i;
    }
    for (; i < frame.size(); ++i)
        out.push(frame[i]);
}

FrameScan scan_response_f5(std::span<const uint8_t> r) {
    std::size_t begin = 0;
    while (begin + 1 < r.size() && !(r[begin] == kDle && r[begin + 1] == kStx))
        ++begin;
    if (begin + 1 >= r.size()) {
        // A lone DLE at the end may open the next frame.
        const bool keep_last = !r.empty() && r.back() == kDle;
        return {FrameScan::kIncomplete, r.size() - (keep_last ? 1 : 0), 0};
    }
    // The scan starts after STX, so the count field's doubled DLEs are stepped over like any other
    // pair.
    for (std::size_t j = begin + 2; j + 1 < r.size(); ++j) {
        if (r[j] != kDle) continue;
        if (r[j + 1] == kDle) {
            ++j;
            continue;
        }
        if (r[j + 1] == kEtx) return {FrameScan::kComplete, begin, j + 2 - begin};
        return {FrameScan::kMalformed, begin, 0};  // a DLE that neither doubles nor closes
    }
    return {FrameScan::kIncomplete, begin, 0};
}

Checked decode_response_f5(std::span<const uint8_t> frame, const Expected& expected,
                           ResponseValues& values) {
    values.word_count = 0;
    values.dword_count = 0;
    // The frame needs 18 bytes: the fields up to the end code, plus the closing DLE ETX.
    if (frame.size() < kDataAt + 2) return {kResultMalformed};
    if (frame[kStationAt] != 0x00) return {kResultStation};
    if (frame[kPcAt] != 0xFF) return {kResultPcNumber};
    const auto end_code = static_cast<uint16_t>(frame[kEndCodeAt] | frame[kEndCodeAt + 1] << 8);
    if (end_code != 0) return {end_code_result(expected.type), end_code};
    if (expected.type == RequestType::kBatchWrite) return {kResultOk};
    return {
        decode_binary_data(frame.subspan(kDataAt, frame.size() - kDataAt - 2), expected, values)};
}

}  // namespace kestrel
