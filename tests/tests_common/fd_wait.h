// Waits for a file descriptor to become readable, up to a deadline.
#pragma once

#include <poll.h>

#include <chrono>

namespace kestrel {

inline bool readable_before(int fd, std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    return left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0;
}

inline std::chrono::steady_clock::time_point deadline_in(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace kestrel
