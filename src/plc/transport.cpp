/*
 * Provides the text helpers for failure messages and the log, the eventfd behind WakeFd, and the
 * milliseconds that poll() and the socket time-outs take from a deadline. The eventfd is
 * non-blocking: signal() adds one to its counter and reset() reads the counter back to zero, so a
 * signal that comes before a wait still ends it.
 */
#include "plc/transport.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kestrel {

std::string error_number_text(int error_code) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "err番号：%d", error_code);
    return buf;
}

std::string peer_address_text(const PeerAddress& peer) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u:%u", peer.ip[0], peer.ip[1], peer.ip[2], peer.ip[3],
                  unsigned{peer.port});
    return buf;
}

std::string error_code_meaning(int error_code) {
    switch (error_code) {
        case ECONNREFUSED:
            return "接続が拒否されました";
        case ETIMEDOUT:
            return "応答がありません";
        case EHOSTUNREACH:
            return "ホストに到達できません";
        case ENETUNREACH:
            return "ネットワークに到達できません";
        case ECONNRESET:
            return "接続がリセットされました";
        case ECANCELED:
            return "中断しました";
        default:
            return std::strerror(error_code);
    }
}

WakeFd::WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeFd::~WakeFd() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeFd::signal() {
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

void WakeFd::reset() {
    uint64_t value = 0;
    (void)!::read(fd_, &value, sizeof value);
}

int remaining_ms(Clock::time_point deadline) {
    // Rounded up, so 0.2 ms left gives 1, not a 0 that would end the wait at once.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace kestrel
