// The TCP client of the LAN link: one connection to the PLC's MC protocol
// port, opened by the user-interface thread and then used by the worker alone.
// There is no receiver thread: the worker waits for each response with poll().
#pragma once

#include <array>
#include <cstdint>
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

class TcpTransport {
  public:
    TcpTransport() = default;
    ~TcpTransport();
    TcpTransport(const TcpTransport&) = delete;
    TcpTransport& operator=(const TcpTransport&) = delete;

    // Connects to ip[0].ip[1].ip[2].ip[3]:port with TCP_NODELAY. An address part
    // outside 0..255 or a port outside 1..65535 never reaches a socket.
    TcpConnect connect(const std::array<int32_t, 4>& ip, int32_t port,
                       int timeout_ms = kConnectTimeoutMs);
    // Opens a new connection to the address of the last connect (the worker's
    // way out of a stream that is out of step); an interrupt stays in force.
    TcpConnect reconnect(int timeout_ms = kConnectTimeoutMs);
    // Closes the connection; a message when closing failed.
    std::optional<TransportMessage> disconnect();
    bool is_open() const { return fd_ >= 0; }

    // Sends every byte: 0, or the socket error code.
    int send(std::span<const uint8_t> bytes);
    // Waits until bytes arrive, the deadline passes or interrupt() is called,
    // and receives what has arrived (at most into.size() bytes).
    Received receive(std::span<uint8_t> into, Clock::time_point deadline);
    // Receives and drops whatever has already arrived, without waiting.
    std::size_t discard_input();

    // Ends the current and every later wait at once, from any thread, until
    // the next connect.
    void interrupt() { wake_.signal(); }

  private:
    void close_socket();

    int fd_ = -1;
    std::array<uint8_t, 4> address_{};
    uint16_t port_ = 0;
    WakeFd wake_;
};

}  // namespace kestrel
