// What the transports share: the message a failure shows the user, the
// outcome of a wait for bytes, and the wake-up that ends a wait early.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kestrel {

using Clock = std::chrono::steady_clock;

// A failure the user is told about at once, in a message box (text, caption).
struct TransportMessage {
    std::string text;
    std::string caption;
};

// "err番号：%d" with a system error code.
std::string error_number_text(int error_code);
// What a system error code means, in a few words ("接続が拒否されました").
std::string error_code_meaning(int error_code);

// The outcome of a wait for bytes.
struct Received {
    enum Kind { kData, kTimeout, kClosed, kError, kInterrupted } kind = kTimeout;
    std::size_t count = 0;  // kData: bytes received
    int error = 0;          // kError: the system error code
};

// An eventfd another thread signals to end every wait of a transport at once
// (closing the transport while the worker waits for a response). It stays
// signalled until reset.
class WakeFd {
  public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    int fd() const { return fd_; }
    void signal();
    void reset();

  private:
    int fd_ = -1;
};

// Milliseconds left until `deadline`, for poll(): 0 once it has passed.
int remaining_ms(Clock::time_point deadline);

}  // namespace kestrel
