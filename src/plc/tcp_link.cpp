#include "plc/tcp_link.h"

#include <cerrno>

namespace kestrel {

namespace {

// While the PLC cannot be reached, a new connection is tried at most this often.
constexpr std::chrono::milliseconds kReconnectPause{1000};

}  // namespace

void TcpLink::raise_disconnect(PlcShared& plc, int error_code) {
    int32_t none = 0;
    plc.disconnect_request.compare_exchange_strong(none, error_code == 0 ? ECONNRESET : error_code,
                                                   std::memory_order_acq_rel);
}

bool TcpLink::back_in_step() {
    if (!out_of_step_ || !transport_.has_peer()) return true;
    const auto now = Clock::now();
    if (reconnect_tried_ && now - last_reconnect_ < kReconnectPause) return false;
    reconnect_tried_ = true;
    last_reconnect_ = now;
    if (!transport_.reconnect(kConnectTimeoutMs).ok) return false;
    out_of_step_ = false;
    return true;
}

Checked TcpLink::exchange(FrameCode code, PlcShared& plc, std::span<const uint8_t> request,
                          const Expected& expected, ResponseValues& values) {
    rx_.clear();
    // The PLC cannot be reached (yet): as if it had not answered.
    if (!back_in_step()) return {kResultTimeout};
    if (const int error = transport_.send(request); error != 0) {
        if (transport_.interrupted()) return {kResultTimeout};  // the link is being closed
        if (connection_lost(error)) raise_disconnect(plc, error);
        return {kResultSendFailed};
    }
    const auto deadline = Clock::now() + timeout();
    for (;;) {
        const Received got = transport_.receive(std::span(rx_.bytes).subspan(rx_.size), deadline);
        switch (got.kind) {
            case Received::kData:
                break;
            case Received::kError:
                raise_disconnect(plc, got.error);
                transport_.disconnect();
                return {kResultReceiveError};
            case Received::kClosed:  // the PLC closed its side: try a new connection next time
            case Received::kTimeout:
            case Received::kInterrupted:
                out_of_step_ = true;
                return {kResultTimeout};
        }
        rx_.size += got.count;
        const FrameScan scan = scan_response_3e(code, rx_.view());
        if (scan.status == FrameScan::kComplete) {
            // Bytes beyond the response are no answer to anything we asked.
            if (rx_.size > scan.length) out_of_step_ = true;
            return decode_response_3e(code, rx_.view().first(scan.length), expected, values);
        }
        if (scan.status == FrameScan::kMalformed) {
            out_of_step_ = true;
            return {kResultMalformed};
        }
    }
}

}  // namespace kestrel
