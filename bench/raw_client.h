// The reference a link is measured against: a bare blocking TCP client on
// 127.0.0.1 that sends a request with one call and takes its 3E binary
// response with one receive (more only when it arrives in pieces).
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "tests_common/raw_socket.h"

namespace kestrel {

class RawClient {
  public:
    explicit RawClient(int port) : socket_(port) {
        const int one = 1;
        if (socket_.ok()) setsockopt(socket_.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    bool ok() const { return socket_.ok(); }

    // One exchange of a binary 3E request; false when the connection failed.
    bool exchange(std::span<const uint8_t> request) {
        const int fd = socket_.fd();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size()))
            return false;
        std::size_t got = 0, total = 9;  // the response data length ends at byte 9
        while (got < total) {
            const ssize_t n = ::recv(fd, buffer_ + got, sizeof buffer_ - got, 0);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
            if (got >= 9) total = 9 + (buffer_[7] | buffer_[8] << 8);
            if (total > sizeof buffer_) return false;
        }
        return true;
    }

  private:
    RawSocket socket_;
    uint8_t buffer_[8192];
};

}  // namespace kestrel
