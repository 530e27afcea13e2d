#include "plc/serial_link.h"

#include <cstring>

namespace kestrel {

namespace {

template <std::size_t N>
void drop_front(ByteBuffer<N>& b, std::size_t n) {
    n = std::min(n, b.size);
    std::memmove(b.bytes.data(), b.bytes.data() + n, b.size - n);
    b.size -= n;
}

bool whole_frame(std::span<const uint8_t> received) {
    return scan_response_f5(received).status == FrameScan::kComplete;
}

}  // namespace

Checked SerialLink::exchange(PlcShared&, std::span<const uint8_t> request, const Expected& expected,
                             ResponseValues& values) {
    // Whatever arrived before this request can only be an earlier request's late answer.
    port_.flush_input();
    rx_.clear();
    if (port_.write(request) != 0) return {kResultSendFailed};
    const auto deadline = Clock::now() + timeout();
    for (;;) {
        const FrameScan scan = scan_response_f5(rx_.view());
        if (scan.status == FrameScan::kComplete) {
            undouble_dle(rx_.view().subspan(scan.begin, scan.length), frame_);
            return decode_response_f5(frame_.view(), expected, values);
        }
        // Line noise before a frame, or a frame broken by a stray DLE, is skipped.
        drop_front(rx_, scan.status == FrameScan::kMalformed ? scan.begin + 2 : scan.begin);
        if (rx_.size == rx_.bytes.size()) rx_.clear();
        const Received got = port_.read(rx_.bytes, rx_.size, deadline, whole_frame);
        if (got.kind != Received::kData) {
            // No whole response: checked as an empty one, it fails on the PC number.
            return {kResultPcNumber};
        }
        rx_.size += got.count;
    }
}

}  // namespace kestrel
