// An FTP server played by the test on 127.0.0.1 that stops answering at a chosen
// command, for the waits a real server shows only when it hangs. It serves one
// connection: greets, logs anyone in and answers the few commands a session starts
// with; once the command `freeze_at` arrives (or at once when it is empty: no
// greeting) it keeps the connection open and says nothing more.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests_common/loopback_listener.h"

namespace kestrel {

class FreezingFtpServer {
  public:
    explicit FreezingFtpServer(std::string freeze_at) : freeze_at_(std::move(freeze_at)) {
        listen_fd_ = listen_on_loopback(port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~FreezingFtpServer() {
        stopping_ = true;
        // Wakes the thread from accept or recv.
        ::shutdown(listen_fd_, SHUT_RDWR);
        if (const int fd = client_fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        thread_.join();
        if (client_fd_ >= 0) ::close(client_fd_);
        ::close(listen_fd_);
    }
    FreezingFtpServer(const FreezingFtpServer&) = delete;
    FreezingFtpServer& operator=(const FreezingFtpServer&) = delete;

    // What the host field takes to reach it.
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // True once the client waits on the silence: connected, and the command sent.
    bool frozen() const { return frozen_; }

  private:
    void serve() {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        client_fd_ = fd;
        if (stopping_) ::shutdown(fd, SHUT_RDWR);  // the destructor may have missed it
        if (freeze_at_.empty()) {
            frozen_ = true;
        } else {
            say(fd, "220 ready");
        }
        std::string line;
        char c = 0;
        while (::recv(fd, &c, 1, 0) == 1) {
            if (c != '\n') {
                if (c != '\r') line += c;
                continue;
            }
            const std::string verb = line.substr(0, line.find(' '));
            line.clear();
            if (frozen_) continue;
            if (verb == freeze_at_) {
                frozen_ = true;
            } else if (verb == "USER") {
                say(fd, "331 password please");
            } else if (verb == "PASS") {
                say(fd, "230 logged in");
            } else if (verb == "PWD") {
                say(fd, "257 \"/\"");
            } else if (verb == "QUIT") {
                say(fd, "221 goodbye");
            } else {
                say(fd, "200 ok");
            }
        }
    }
    static void say(int fd, const std::string& reply) {
        const std::string text = reply + "\r\n";
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    std::string freeze_at_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> client_fd_{-1};
    std::atomic<bool> frozen_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace kestrel
