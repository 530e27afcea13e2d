#include "plc/tcp_link.h"

#include <cerrno>

namespace kestrel {

void TcpLink::raise_disconnect(PlcShared& plc, int error_code) {
    int32_t none = 0;
    plc.disconnect_request.compare_exchange_strong(none, error_code == 0 ? ECONNRESET : error_code,
                                                   std::memory_order_acq_rel);
}

Checked TcpLink::exchange(FrameCode code, PlcShared& plc, std::span<const uint8_t> request,
                          const Expected& expected, ResponseValues& values) {
    if (out_of_step_ && transport_.is_open()) {
        const TcpConnect again = transport_.reconnect(static_cast<int>(timeout().count()));
        if (!again.ok) {
            if (again.error == ECANCELED) return {kResultTimeout};  // the link is being closed
            // The PLC cannot be reached any more: as good as a reset connection.
            raise_disconnect(plc, again.error);
            transport_.disconnect();
            return {kResultSendFailed};
        }
        out_of_step_ = false;
    }
    // Nothing is outstanding now, so anything already received belongs to no request.
    transport_.discard_input();
    rx_.clear();
    if (const int error = transport_.send(request); error != 0) {
        if (connection_lost(error)) raise_disconnect(plc, error);
        return {kResultSendFailed};
    }
    const auto deadline = Clock::now() + timeout();
    for (;;) {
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
        const Received got = transport_.receive(std::span(rx_.bytes).subspan(rx_.size), deadline);
        switch (got.kind) {
            case Received::kData:
                rx_.size += got.count;
                continue;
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
    }
}

}  // namespace kestrel
