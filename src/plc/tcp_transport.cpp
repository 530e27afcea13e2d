/*
 * Keeps one TCP socket to the PLC and the address it was opened to, so the worker can open a new
 * connection there. connect() checks and stores the address. reconnect() then connects without
 * blocking, bounded by poll() on the socket and the wake eventfd, and switches the socket to
 * blocking with a send time-out. send() and receive() read fd_ without the lock, while
 * interrupt(), callable from any thread, and every change of fd_ take fd_mutex_; the interrupted
 * flag stays set until the next connect().
 */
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

// A receive may wait this much longer than asked before its time-out is set
// again, so that the time-out is set once per connection, not once per request.
constexpr int kReceiveTimeoutSlackMs = 20;

// The message keeps the system's "err番号：%d" and says after it what went wrong.
TcpConnect failed(int error_code, const char* caption, const std::string& detail) {
    return {false, error_code,
            TransportMessage{error_number_text(error_code) + " (" + detail + ")", caption}};
}

// Splits milliseconds into the timeval that SO_RCVTIMEO and SO_SNDTIMEO take: 2500 gives 2 s and
// 500000 us.
timeval timeval_of(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

}  // namespace

TcpTransport::~TcpTransport() {
    close_socket();
}

void TcpTransport::close_socket() {
    const std::lock_guard lock(fd_mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    receive_timeout_ms_ = -1;
}

std::string TcpTransport::peer_text() const {
    return peer_address_text(peer());
}

TcpConnect TcpTransport::connect(const std::array<int32_t, 4>& ip, int32_t port, int timeout_ms) {
    for (int i = 0; i < 4; ++i) {
        if (ip[i] < 0 || ip[i] > 255)
            return failed(EINVAL, "connect_Error",
                          "ip_no" + std::to_string(i + 1) + "=" + std::to_string(ip[i]) +
                              " は 0..255 の範囲外です");
    }
    if (port < 1 || port > 65535)
        return failed(EINVAL, "connect_Error",
                      "port_no=" + std::to_string(port) + " は 1..65535 の範囲外です");
    for (int i = 0; i < 4; ++i)
        address_[i] = static_cast<uint8_t>(ip[i]);
    port_ = static_cast<uint16_t>(port);
    // After an interrupt the eventfd stays signalled and the flag stays set; both are cleared
    // here, or every later wait would end at once.
    wake_.reset();
    interrupted_.store(false, std::memory_order_release);
    // Set before reconnect(), which refuses without a peer, and cleared if this first attempt
    // fails, so a failed connect leaves nothing to reopen.
    has_peer_ = true;
    TcpConnect c = reconnect(timeout_ms);
    if (!c.ok) has_peer_ = false;
    return c;
}

TcpConnect TcpTransport::reconnect(int timeout_ms) {
    close_socket();
    if (!has_peer_) return failed(ENOTCONN, "connect_Error", error_code_meaning(ENOTCONN));
    if (interrupted()) return failed(ECANCELED, "connect_Error", error_code_meaning(ECANCELED));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return failed(errno, "sockRecv_Error", error_code_meaning(errno));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    // plc_ip1 is the first octet on the wire.
    std::memcpy(&addr.sin_addr.s_addr, address_.data(), 4);
    int error = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = errno;
        // EINPROGRESS is the usual answer of a non-blocking connect. poll() waits for the socket
        // to become writable, for the wake eventfd, or for timeout_ms, and SO_ERROR then gives the
        // connect's own result.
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
    // Connected: from now on sends and receives block, each bounded by its time-out.
    if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        const timeval send_timeout = timeval_of(kConnectTimeoutMs);
        // Clearing O_NONBLOCK makes send and recv block, bounded by SO_SNDTIMEO here and by the
        // SO_RCVTIMEO that each receive sets.
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return failed(error, "connect_Error", peer_text() + " " + error_code_meaning(error));
    }
    // Under the lock, the check of the flag and the store of fd_ are one step for interrupt(): it
    // either comes first and is seen here, or finds fd_ set and shuts it down.
    const std::lock_guard lock(fd_mutex_);
    if (interrupted()) {  // interrupt() came while connecting
        ::close(fd);
        return failed(ECANCELED, "connect_Error", error_code_meaning(ECANCELED));
    }
    fd_ = fd;
    return {true, 0, std::nullopt};
}

std::optional<TransportMessage> TcpTransport::disconnect() {
    has_peer_ = false;
    const std::lock_guard lock(fd_mutex_);
    if (fd_ < 0) return std::nullopt;
    ::shutdown(fd_, SHUT_RDWR);
    const int result = ::close(fd_);
    fd_ = -1;
    receive_timeout_ms_ = -1;
    if (result != 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d", errno);
        return TransportMessage{buf, "closesocket_Error"};
    }
    return std::nullopt;
}

void TcpTransport::interrupt() {
    const std::lock_guard lock(fd_mutex_);
    interrupted_.store(true, std::memory_order_release);
    wake_.signal();
    // A blocked send or receive returns at once; the socket stays open until closed.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int TcpTransport::send(std::span<const uint8_t> bytes) {
    if (interrupted()) return ECANCELED;
    if (fd_ < 0) return ENOTCONN;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR) continue;
        if (interrupted()) return ECANCELED;  // shut down by interrupt()
        // The send time-out passed with the send buffer still full.
        return errno == EAGAIN ? ETIMEDOUT : errno;
    }
    return 0;
}

void TcpTransport::set_receive_timeout(int ms) {
    // Skipped while the time-out already set is at most 20 ms longer than asked: with 1000 set,
    // 990 keeps it, while 980 or 1200 sets it again.
    if (ms <= receive_timeout_ms_ && ms > receive_timeout_ms_ - kReceiveTimeoutSlackMs) return;
    const timeval tv = timeval_of(ms);
    // When setsockopt fails the recorded value stays as it was, so the next receive tries again.
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) receive_timeout_ms_ = ms;
}

Received TcpTransport::receive(std::span<uint8_t> into, Clock::time_point deadline) {
    if (fd_ < 0) return {Received::kError, 0, ENOTCONN};
    for (;;) {
        if (interrupted()) return {Received::kInterrupted};
        const int left = remaining_ms(deadline);
        // A deadline that has passed returns here, because a time-out of 0 would make SO_RCVTIMEO
        // wait for ever.
        if (left <= 0) return {Received::kTimeout};
        set_receive_timeout(left);
        const ssize_t got = ::recv(fd_, into.data(), into.size(), 0);
        if (got > 0) return {Received::kData, static_cast<std::size_t>(got)};
        if (interrupted()) return {Received::kInterrupted};  // shut down by interrupt()
        if (got == 0) return {Received::kClosed};
        // EAGAIN is SO_RCVTIMEO running out; the loop recomputes what is left and reports kTimeout
        // once the deadline is past.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {Received::kError, 0, errno};
    }
}

}  // namespace kestrel
