// Starts a server program for a test and stops it by its process id at the end:
// the first line it prints (its port, or the pty it serves) is read with a deadline.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

#include "tests_common/fd_wait.h"

namespace kestrel {

class ServerProcess {
  public:
    // argv[0] is the program's path.
    explicit ServerProcess(std::vector<std::string> argv, int timeout_ms = 10000) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (pid_ > 0) read_line(timeout_ms);
    }
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool started() const { return pid_ > 0 && !line_.empty(); }
    // The port it listens on, or the pty it serves.
    const std::string& line() const { return line_; }
    int port() const { return started() ? std::atoi(line_.c_str()) : -1; }
    pid_t pid() const { return pid_; }
    // SIGSTOP freezes it with its connections open; SIGCONT lets it go on.
    void signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // SIGTERM for an orderly end; SIGKILL for a server that dies in the middle of its work.
    void stop(int signal = SIGTERM) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            ::kill(pid_, SIGCONT);  // a paused server takes the signal only once it runs
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }

  private:
    void read_line(int timeout_ms) {
        const auto end = deadline_in(timeout_ms);
        std::string text;
        while (text.find('\n') == std::string::npos) {
            if (!readable_before(out_, end)) return;
            char buf[256];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return;
            text.append(buf, static_cast<std::size_t>(n));
        }
        line_ = text.substr(0, text.find('\n'));
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string line_;
};

}  // namespace kestrel
