/*
 * Turns the outcome of a request on the TCP link into the result the caller sees, and keeps the
 * stream's step state between requests. failure() runs after a request went wrong and either marks
 * the stream out of step or records a disconnect for the shell. back_in_step() is called before
 * the next request through Coded::ready(), and opens a new connection at most once per
 * kReconnectPause.
 */
#include "plc/tcp_link.h"

#include <cerrno>

namespace kestrel {

void TcpLink::raise_disconnect(PlcShared& plc, int error_code) {
    int32_t none = 0;
    // Exchanging from 0 keeps the first error recorded; a code of 0 is stored as ECONNRESET, so
    // the request is never 0.
    plc.disconnect_request.compare_exchange_strong(none, error_code == 0 ? ECONNRESET : error_code,
                                                   std::memory_order_acq_rel);
}

PlcResult TcpLink::back_in_step() {
    if (!out_of_step_ || !transport_.can_reopen()) return kResultOk;
    const auto now = timing_.clock()();
    if (reconnect_tried_ && now - last_reconnect_ < kReconnectPause) return kResultNotSent;
    reconnect_tried_ = true;
    last_reconnect_ = now;
    reopen_error_ = transport_.reopen();
    if (reopen_error_ != 0) return kResultTimeout;
    out_of_step_ = false;
    return kResultOk;
}

PlcResult TcpLink::failure(PlcShared& plc, const Gathered& gathered) {
    switch (gathered.kind) {
        case Gathered::kSendFailed:
            if (gathered.error == ECANCELED) return kResultTimeout;  // the link is being closed
            if (connection_lost(gathered.error)) raise_disconnect(plc, gathered.error);
            return kResultSendFailed;
        case Gathered::kError:
            raise_disconnect(plc, gathered.error);
            transport_.drop();
            return kResultReceiveError;
        case Gathered::kMalformed:
            out_of_step_ = true;
            return kResultMalformed;
        case Gathered::kClosed:  // the PLC closed its side: try a new connection next time
        case Gathered::kNoAnswer:
        case Gathered::kInterrupted:
        case Gathered::kWhole:
            break;
    }
    out_of_step_ = true;
    return kResultTimeout;
}

}  // namespace kestrel
