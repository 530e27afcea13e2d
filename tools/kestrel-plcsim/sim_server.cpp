#include "sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace kestrel::plcsim {

namespace {

constexpr std::size_t kMaxBuffered = 1 << 16;

bool send_all(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void make_raw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) return;
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

Server::~Server() {
    stop();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

int Server::listen_tcp(uint16_t port, std::string& error) {
    if (wake_[0] < 0 && ::pipe(wake_) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, 8) != 0) {
        error = std::strerror(errno);
        return -1;
    }
    socklen_t len = sizeof addr;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

void Server::stop() {
    if (stopped_.exchange(true)) return;
    if (wake_[1] >= 0) {
        const char c = 0;
        (void)!::write(wake_[1], &c, 1);
    }
}

bool Server::pause(int ms) {
    pollfd p{wake_[0], POLLIN, 0};
    ::poll(&p, 1, ms);
    return !stopping();
}

bool Server::before_answer(int answered) {
    if (faults_.silent) return false;
    if (faults_.delay_ms > 0 && (faults_.delay_count < 0 || answered < faults_.delay_count))
        return pause(faults_.delay_ms);
    return true;
}

void Server::run_tcp() {
    std::vector<std::thread> threads;
    while (!stopping()) {
        pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping()) break;
        if ((p[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        threads.emplace_back([this, fd] { serve_connection(fd); });
    }
    for (auto& t : threads)
        t.join();
}

void Server::serve_connection(int fd) {
    std::vector<uint8_t> buffer;
    int answered = 0;
    uint8_t chunk[4096];
    bool open = true;
    while (open && !stopping()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping()) break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
        if (buffer.size() > kMaxBuffered) buffer.clear();
        for (;;) {
            // Bytes that cannot begin a request are dropped one by one.
            while (!buffer.empty() && !Simulator::code_of(buffer[0]))
                buffer.erase(buffer.begin());
            if (buffer.empty()) break;
            const Code code = *Simulator::code_of(buffer[0]);
            const std::size_t len = Simulator::request_length_3e(code, buffer);
            if (len == 0) break;
            const std::vector<uint8_t> request(buffer.begin(),
                                               buffer.begin() + static_cast<long>(len));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(len));
            if (answered == faults_.reset_after) {
                const linger hard{1, 0};  // close with RST
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                open = false;
                break;
            }
            if (answered == faults_.close_after) {
                ::shutdown(fd, SHUT_RDWR);
                open = false;
                break;
            }
            const std::vector<uint8_t> response =
                faults_.garbage ? std::vector<uint8_t>(64, 'Z') : sim_.answer_3e(code, request);
            if (!before_answer(answered)) {
                if (stopping()) open = false;
                ++answered;
                continue;
            }
            ++answered;
            if (!send_all(fd, response)) {
                open = false;
                break;
            }
        }
    }
    ::close(fd);
}

void Server::run_serial(int fd) {
    if (wake_[0] < 0 && ::pipe(wake_) != 0) return;
    std::vector<uint8_t> buffer;
    int answered = 0;
    uint8_t chunk[4096];
    while (!stopping()) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
        if (stopping()) break;
        if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno == EIO) {
            pause(20);  // a pty master whose slave is closed: wait for the next client
            continue;
        }
        if (n <= 0) break;
        buffer.insert(buffer.end(), chunk, chunk + n);
        if (buffer.size() > kMaxBuffered) buffer.clear();
        for (;;) {
            std::size_t skip = 0;
            const std::size_t len = frame_length_f5(buffer, skip);
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(skip));
            if (len == 0) break;
            const std::vector<uint8_t> frame(buffer.begin(),
                                             buffer.begin() + static_cast<long>(len));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(len));
            std::vector<uint8_t> response;
            if (faults_.garbage) {
                // A frame whose header is noise: its station byte is not 0.
                response.assign(24, 0x5A);
                response[0] = 0x10;
                response[1] = 0x02;
                response[22] = 0x10;
                response[23] = 0x03;
            } else {
                response = sim_.answer_f5(frame);
            }
            const bool answer = before_answer(answered);
            ++answered;
            if (answer) write_all(fd, response);
        }
    }
}

int open_serial_device(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return -1;
    }
    make_raw(fd);
    return fd;
}

int open_pty(std::string& path, std::string& error) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = std::string("openpty: ") + std::strerror(errno);
        return -1;
    }
    make_raw(slave);
    make_raw(master);
    path = name;
    // The slave stays open (and is never read here) for the life of the process.
    return master;
}

}  // namespace kestrel::plcsim
