// What the transports share: the narrow interface the links talk through, the
// clock they go by, the message a failure shows the user, the outcome of a
// wait for bytes, and the wake-up that ends a wait early.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kestrel {

using Clock = std::chrono::steady_clock;

// The steady time the worker, the links and their transports go by. The
// program reads the system's clock; a test gives one that it turns itself.
using SteadyNow = std::function<Clock::time_point()>;
inline Clock::time_point system_now() {
    return Clock::now();
}

// A failure the user is told about at once, in a message box (text, caption).
struct TransportMessage {
    std::string text;
    std::string caption;
};

// "err番号：%d" with a system error code.
std::string error_number_text(int error_code);
// What a system error code means, in a few words ("接続が拒否されました").
std::string error_code_meaning(int error_code);

// Where a TCP connection goes; a serial line has no address (port 0).
struct PeerAddress {
    std::array<uint8_t, 4> ip{};
    uint16_t port = 0;
};
// The address as "127.0.0.1:1050".
std::string peer_address_text(const PeerAddress& peer);

// The outcome of a wait for bytes.
struct Received {
    enum Kind { kData, kTimeout, kClosed, kError, kInterrupted } kind = kTimeout;
    std::size_t count = 0;  // kData: bytes received
    int error = 0;          // kError: the system error code
};

// A byte stream to the PLC: a TCP connection, a serial line, or a script in a test.
class Transport {
  public:
    virtual ~Transport() = default;
    // Sends every byte: 0, or the system error code (ECANCELED after interrupt()).
    virtual int send(std::span<const uint8_t> bytes) = 0;
    // One receive of what has arrived (at most into.size() bytes), waiting
    // until bytes arrive, the deadline passes or interrupt() is called.
    virtual Received receive(std::span<uint8_t> into, Clock::time_point deadline) = 0;
    // Ends the current and every later wait at once, from any thread, until
    // the transport is opened again.
    virtual void interrupt() = 0;

    // A connection's way back into step (a serial line has none): whether
    // there is a peer to open it to again, opening it again (0 or the system
    // error code), and closing it after it failed.
    virtual bool can_reopen() const { return false; }
    virtual int reopen() { return ENOTCONN; }
    virtual void drop() {}
    // The peer, for the log's account of a failure.
    virtual PeerAddress peer() const { return {}; }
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
