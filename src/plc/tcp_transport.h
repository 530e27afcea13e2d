// The TCP client of the LAN link: one connection to the PLC's MC protocol
// port, opened by the user-interface thread and then used by the worker alone.
// There is no receiver thread: the worker sends a request and then waits in a
// blocking receive, bounded by a time-out, for its response.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "plc/transport.h"

namespace kestrel {

// How long a connection attempt may take before it is given up.
constexpr int kConnectTimeoutMs = 3000;

struct TcpConnect {
    bool ok = false;
    int error = 0;                            // the socket error code when !ok
    std::optional<TransportMessage> message;  // set when !ok
};

class TcpTransport : public Transport {
  public:
    TcpTransport() = default;
    ~TcpTransport() override;
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Connects to ip[0].ip[1].ip[2].ip[3]:port with TCP_NODELAY. An address part
    // outside 0..255 or a port outside 1..65535 never reaches a socket.
    TcpConnect connect(const std::array<int32_t, 4>& ip, int32_t port,
                       int timeout_ms = kConnectTimeoutMs);
    // Opens a new connection to the address of the last connect (the worker's
    // way out of a stream that is out of step, or back from an outage).
    // ECANCELED after interrupt(), ENOTCONN after disconnect().
    TcpConnect reconnect(int timeout_ms = kConnectTimeoutMs);
    // Closes the connection and forgets the address; a message when closing failed.
    std::optional<TransportMessage> disconnect();
    bool is_open() const { return fd_ >= 0; }
    // Whether there is an address to reconnect to: from connect() to disconnect().
    bool has_peer() const { return has_peer_; }
    // The address as "127.0.0.1:1050".
    std::string peer_text() const;

    // Sends every byte: 0, or the socket error code (ECANCELED after interrupt()).
    int send(std::span<const uint8_t> bytes) override;
    // One receive of what has arrived (at most into.size() bytes), waiting
    // until bytes arrive, the deadline passes or interrupt() is called.
    // The deadline is on the system's steady clock.
    Received receive(std::span<uint8_t> into, Clock::time_point deadline) override;

    // Ends the current and every later wait at once, from any thread, until
    // the next connect.
    void interrupt() override;
    bool interrupted() const { return interrupted_.load(std::memory_order_acquire); }

    bool can_reopen() const override { return has_peer(); }
    int reopen() override { return reconnect().error; }
    void drop() override { disconnect(); }
    // The address of the last connect, kept after a disconnect.
    PeerAddress peer() const override { return {address_, port_}; }

  private:
    void close_socket();
    // Sets the blocking receive's time-out when `ms` is not what it is now.
    void set_receive_timeout(int ms);

    // Guards changes of fd_ against interrupt(), which shuts the socket down
    // from another thread; send and receive read fd_ without it (only the
    // thread that uses the link changes it).
    std::mutex fd_mutex_;
    int fd_ = -1;
    int receive_timeout_ms_ = -1;  // SO_RCVTIMEO of fd_; -1 = none set
    bool has_peer_ = false;
    std::atomic<bool> interrupted_{false};
    std::array<uint8_t, 4> address_{};
    uint16_t port_ = 0;
    WakeFd wake_;  // ends a connect that is under way
};

}  // namespace kestrel
