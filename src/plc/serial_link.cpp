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

}  // namespace

Checked SerialLink::exchange(PlcShared&, std::span<const uint8_t> request, const Expected& expected,
                             ResponseValues& values) {
    if (stale_) {
        // A late answer to the last request may still be on its way.
        port_.drain_until_quiet(kSerialReadGapMs, Clock::now() + timeout_);
        stale_ = false;
    }
    rx_.clear();
    if (port_.write(request) != 0) return {kResultSendFailed};
    const auto deadline = Clock::now() + timeout_;
    for (;;) {
        const FrameScan scan = scan_response_f5(rx_.view());
        if (scan.status == FrameScan::kComplete) {
            undouble_dle(rx_.view().subspan(scan.begin, scan.length), frame_);
            if (rx_.size > scan.begin + scan.length) stale_ = true;
            return decode_response_f5(frame_.view(), expected, values);
        }
        // Line noise before a frame, or a frame broken by a stray DLE, is skipped.
        drop_front(rx_, scan.status == FrameScan::kMalformed ? scan.begin + 2 : scan.begin);
        if (rx_.size == rx_.bytes.size()) rx_.clear();
        const Received got = port_.read(std::span(rx_.bytes).subspan(rx_.size), deadline);
        if (got.kind == Received::kData) {
            rx_.size += got.count;
            continue;
        }
        // No whole response: checked as an empty one, it fails on the PC number.
        stale_ = true;
        return {kResultPcNumber};
    }
}

}  // namespace kestrel
