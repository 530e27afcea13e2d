// One exchange on any transport, as the links and kestrel-cli make it: send the
// whole request, then gather its response until the frame says it is whole or
// the deadline passes. What a failure means (a time-out, a lost connection, a
// silent line) is the link's to say.
#pragma once

#include <chrono>
#include <span>

#include "plc/frames_batch.h"
#include "plc/transport.h"

namespace kestrel {

// The bytes received for one request: doubled DLEs take up to twice the room.
using ReceiveBuffer = ByteBuffer<2 * kMaxResponseBytes>;

// What gathering a response came to.
struct Gathered {
    enum Kind {
        kWhole,        // a whole frame, at `frame` in the received bytes
        kSendFailed,   // the request did not go out; `error` says why
        kNoAnswer,     // no whole frame before the deadline
        kClosed,       // the peer closed its side before a whole frame
        kInterrupted,  // the transport is being closed
        kMalformed,    // bytes that are no frame, or more than any response
        kError,        // the connection failed while the response was awaited
    } kind = kNoAnswer;
    int error = 0;
    FrameScan frame{};
    bool trailing = false;  // bytes came after the whole frame
};

// Sends `request` and gathers the first response of `form` into `rx` (cleared
// first); the deadline is `timeout` after the request went out, on `now`.
// Format 5 first drops what the line received before the request (a late
// answer to an earlier one), and skips line noise and broken frames before the
// answer; over TCP the first bytes must be the answer.
Gathered exchange_frame(Transport& transport, std::span<const uint8_t> request,
                        const FrameForm& form, const SteadyNow& now,
                        std::chrono::milliseconds timeout, ReceiveBuffer& rx);

}  // namespace kestrel
