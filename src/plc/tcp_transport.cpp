#include "plc/tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestrel {

namespace {

TcpConnect failed(int error_code, const char* caption) {
    return {false, error_code, TransportMessage{error_number_text(error_code), caption}};
}

}  // namespace

TcpTransport::~TcpTransport() {
    close_socket();
}

void TcpTransport::close_socket() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

TcpConnect TcpTransport::connect(const std::array<int32_t, 4>& ip, int32_t port, int timeout_ms) {
    for (int32_t part : ip) {
        if (part < 0 || part > 255) return failed(EINVAL, "connect_Error");
    }
    if (port < 1 || port > 65535) return failed(EINVAL, "connect_Error");
    for (int i = 0; i < 4; ++i)
        address_[i] = static_cast<uint8_t>(ip[i]);
    port_ = static_cast<uint16_t>(port);
    wake_.reset();
    return reconnect(timeout_ms);
}

TcpConnect TcpTransport::reconnect(int timeout_ms) {
    close_socket();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(errno, "sockRecv_Error");
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    // ip_no1 is the first octet on the wire.
    std::memcpy(&addr.sin_addr.s_addr, address_.data(), 4);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd p[2] = {{fd, POLLOUT, 0}, {wake_.fd(), POLLIN, 0}};
            const int n = ::poll(p, 2, timeout_ms);
            socklen_t len = sizeof error;
            if (n == 0)
                error = ETIMEDOUT;
            else if (p[1].revents & POLLIN)
                error = ECANCELED;
            else if (n < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
    }
    if (error != 0) {
        ::close(fd);
        return failed(error, "connect_Error");
    }
    fd_ = fd;
    return {true, 0, std::nullopt};
}

std::optional<TransportMessage> TcpTransport::disconnect() {
    if (fd_ < 0) return std::nullopt;
    ::shutdown(fd_, SHUT_RDWR);
    const int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", errno);
        return TransportMessage{buf, "closesocket_Error"};
    }
    return std::nullopt;
}

int TcpTransport::send(std::span<const uint8_t> bytes) {
    if (fd_ < 0) return ENOTCONN;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return errno;
        // The send buffer is full: wait until it drains (a request is at most 2 KB).
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kConnectTimeoutMs) <= 0) return ETIMEDOUT;
    }
    return 0;
}

Received TcpTransport::receive(std::span<uint8_t> into, Clock::time_point deadline) {
    if (fd_ < 0) return {Received::kError, 0, ENOTCONN};
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        const int n = ::poll(p, 2, remaining_ms(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {Received::kError, 0, errno};
        if (p[1].revents & POLLIN) return {Received::kInterrupted};
        if (n == 0) return {Received::kTimeout};
        const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
        if (got > 0) return {Received::kData, static_cast<std::size_t>(got)};
        if (got == 0) return {Received::kClosed};
        if (errno == EINTR || errno == EAGAIN) continue;
        return {Received::kError, 0, errno};
    }
}

std::size_t TcpTransport::discard_input() {
    std::size_t dropped = 0;
    uint8_t chunk[1024];
    while (fd_ >= 0) {
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0) break;
        dropped += static_cast<std::size_t>(got);
    }
    return dropped;
}

}  // namespace kestrel
