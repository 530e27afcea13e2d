// A bare TCP client on 127.0.0.1 for tests that speak to the simulator in raw
// bytes, with deadlines on every wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "tests_common/fd_wait.h"

namespace kestrel {

class RawSocket {
  public:
    explicit RawSocket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool send(const std::vector<uint8_t>& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads until `count` bytes came, the peer closed, an error or the deadline.
    std::vector<uint8_t> receive(std::size_t count, int timeout_ms = 5000) {
        std::vector<uint8_t> got;
        const auto end = deadline_in(timeout_ms);
        error_ = 0;
        closed_ = false;
        while (got.size() < count) {
            if (!readable_before(fd_, end)) break;
            uint8_t buf[4096];
            const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, count - got.size()), 0);
            if (n < 0) error_ = errno;
            if (n == 0) closed_ = true;
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    int error() const { return error_; }
    bool closed() const { return closed_; }

  private:
    int fd_ = -1;
    int error_ = 0;
    bool closed_ = false;
};

}  // namespace kestrel
