// A PLC played by the test itself, for answers the simulator cannot give on
// cue: a TCP listener on 127.0.0.1 and the far end of a pty. Each hands the
// test every request as it arrives and sends back whatever the test says.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests_common/bytes.h"
#include "tests_common/fd_wait.h"
#include "tests_common/loopback_listener.h"

namespace kestrel {

// A binary 3E response: end code 0 and the words, least significant byte first.
inline Bytes response_3e(std::initializer_list<uint16_t> words) {
    const auto length = static_cast<uint16_t>(2 + 2 * words.size());
    Bytes r{0xD0,
            0x00,
            0x00,
            0xFF,
            0xFF,
            0x03,
            0x00,
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            0x00,
            0x00};
    for (uint16_t w : words) {
        r.push_back(static_cast<uint8_t>(w));
        r.push_back(static_cast<uint8_t>(w >> 8));
    }
    return r;
}

// A format 5 response: end code 0 and the words (no value here holds a DLE).
inline Bytes response_f5(std::initializer_list<uint16_t> words) {
    Bytes r{0x10, 0x02, 0,    0,    0xF8, 0x00, 0x00, 0xFF,
            0xFF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (uint16_t w : words) {
        r.push_back(static_cast<uint8_t>(w));
        r.push_back(static_cast<uint8_t>(w >> 8));
    }
    r[2] = static_cast<uint8_t>(r.size() - 4);
    r.push_back(0x10);
    r.push_back(0x03);
    return r;
}

// Serves TCP connections one after another on a thread. `answer` gets the
// connection number (from 0), the request number on that connection and the
// request; it returns the pieces to send, each sent with one call (an empty
// list: no answer).
class ScriptedTcpPlc {
  public:
    using Answer = std::function<std::vector<Bytes>(int connection, int request, const Bytes&)>;

    explicit ScriptedTcpPlc(Answer answer) : answer_(std::move(answer)) {
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedTcpPlc() {
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }
    int port() const { return port_; }
    int connections() const { return connections_.load(); }

  private:
    void serve() {
        for (int connection = 0; !stop_; ++connection) {
            if (!readable_before(listen_fd_, deadline_in(50))) {
                --connection;
                continue;
            }
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            for (int request = 0; !stop_;) {
                if (!readable_before(fd, deadline_in(50))) continue;
                uint8_t buf[4096];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                for (const Bytes& piece : answer_(connection, request++, Bytes(buf, buf + n))) {
                    ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                    // Pieces are meant to arrive apart.
                    if (piece.size() == 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            ::close(fd);
        }
    }

    Answer answer_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// The PLC end of a new pty; the other end's path is given to the program.
class PtyPlc {
  public:
    PtyPlc() {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
        path_ = ::ptsname(fd_);
    }
    ~PtyPlc() {
        if (fd_ >= 0) ::close(fd_);
    }
    const std::string& path() const { return path_; }
    void send(const Bytes& bytes) { (void)!::write(fd_, bytes.data(), bytes.size()); }
    // Reads until `frames` requests (each ending in DLE ETX) have come, or 5 s.
    int wait_for_requests(int frames) {
        const auto end = deadline_in(5000);
        while (seen_ < frames && readable_before(fd_, end)) {
            uint8_t buf[1024];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (last_ == 0x10 && buf[i] == 0x03) ++seen_;
                last_ = buf[i];
            }
        }
        return seen_;
    }

  private:
    int fd_ = -1;
    std::string path_;
    int seen_ = 0;
    uint8_t last_ = 0;
};

}  // namespace kestrel
