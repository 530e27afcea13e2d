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
    if (stale_) {
        // Whatever arrived since the last request can only be its late answer.
        const Received got = port_.read(rx_.bytes, rx_.size, Clock::now());
        if (got.kind == Received::kData) rx_.size += got.count;
    } else {
        rx_.clear();
    }
    if (port_.write(request) != 0) return {kResultSendFailed};
    const auto deadline = Clock::now() + timeout();
    bool dropped_late = false;
    for (;;) {
        const FrameScan scan = scan_response_f5(rx_.view());
        if (scan.status == FrameScan::kComplete) {
            if (stale_) {
                // The answer to the request that gave up comes first on the line.
                drop_front(rx_, scan.begin + scan.length);
                stale_ = false;
                dropped_late = true;
                continue;
            }
            undouble_dle(rx_.view().subspan(scan.begin, scan.length), frame_);
            drop_front(rx_, scan.begin + scan.length);
            stale_ = rx_.size > 0;  // more than one answer: the line is out of step
            return decode_response_f5(frame_.view(), expected, values);
        }
        // Line noise before a frame, or a frame broken by a stray DLE, is skipped.
        drop_front(rx_, scan.status == FrameScan::kMalformed ? scan.begin + 2 : scan.begin);
        if (rx_.size == rx_.bytes.size()) rx_.clear();
        const Received got = port_.read(rx_.bytes, rx_.size, deadline, whole_frame);
        if (got.kind == Received::kData) {
            rx_.size += got.count;
            continue;
        }
        // No whole response: checked as an empty one, it fails on the PC number.
        // Its answer may still come, unless the one dropped as late was in fact
        // this one's (the PLC had not answered the earlier request at all).
        stale_ = rx_.size > 0 || !dropped_late;
        return {kResultPcNumber};
    }
}

}  // namespace kestrel
