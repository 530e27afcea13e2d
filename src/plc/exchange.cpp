/*
 * Sends one request, then rescans the receive buffer after every receive until scan_response
 * reports a whole frame, or the transport reports a time-out, a closed peer, an interruption or an
 * error. Format 5 first drains bytes already waiting on the line, and while waiting it drops bytes
 * in front of a frame so noise cannot hold the buffer. Other forms treat malformed bytes, or a
 * buffer filled with no whole frame, as a malformed response.
 */
#include "plc/exchange.h"

#include <algorithm>
#include <cstring>

#include "plc/frames_format5.h"

namespace kestrel {

namespace {

// The most bytes dropped from the line before a request: a line that never
// stops talking must not hold the request for ever.
constexpr int kMostStaleReceives = 16;

void drop_front(ReceiveBuffer& b, std::size_t n) {
    // Clamped, so an offset beyond the bytes held simply empties the buffer.
    n = std::min(n, b.size);
    std::memmove(b.bytes.data(), b.bytes.data() + n, b.size - n);
    b.size -= n;
}

void drop_stale_input(Transport& transport, ReceiveBuffer& rx, Clock::time_point now) {
    for (int i = 0; i < kMostStaleReceives; ++i)
        if (transport.receive(rx.bytes, now).kind != Received::kData) return;
}

}  // namespace

Gathered exchange_frame(Transport& transport, std::span<const uint8_t> request,
                        const FrameForm& form, const SteadyNow& now,
                        std::chrono::milliseconds timeout, ReceiveBuffer& rx) {
    const bool line = form.kind == FrameKind::kFormat5;
    if (line) drop_stale_input(transport, rx, now());
    // Cleared after the drain, because the drain received into the same bytes.
    rx.clear();
    if (const int error = transport.send(request); error != 0)
        return {Gathered::kSendFailed, error};
    const auto deadline = now() + timeout;
    for (;;) {
        const FrameScan scan = scan_response(form, rx.view());
        if (scan.status == FrameScan::kComplete)
            return {Gathered::kWhole, 0, scan, rx.size > scan.begin + scan.length};
        if (scan.status == FrameScan::kMalformed && !line) return {Gathered::kMalformed};
        if (line) {
            // Line noise before a frame, or a frame broken by a stray DLE, is skipped.
            drop_front(rx, scan.status == FrameScan::kMalformed ? scan.begin + 2 : scan.begin);
            // A buffer still full after dropping has no room left to receive, so it starts over
            // rather than stall.
            if (rx.size == rx.bytes.size()) rx.clear();
        } else if (rx.size == rx.bytes.size()) {
            return {Gathered::kMalformed};
        }
        // Receives only into the free tail after the bytes already held.
        const Received got = transport.receive(std::span(rx.bytes).subspan(rx.size), deadline);
        switch (got.kind) {
            case Received::kData:
                rx.size += got.count;
                break;
            case Received::kTimeout:
                return {Gathered::kNoAnswer};
            case Received::kClosed:
                return {Gathered::kClosed};
            case Received::kInterrupted:
                return {Gathered::kInterrupted};
            case Received::kError:
                return {Gathered::kError, got.error};
        }
    }
}

}  // namespace kestrel
