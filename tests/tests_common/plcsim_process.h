// Starts the real kestrel-plcsim for a test and stops it at the end: the first
// line it prints (the port, or the pty path) is read with a deadline.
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

inline std::string plcsim_path() {
    return std::string(KESTREL_BINARY_DIR) + "/tools/kestrel-plcsim/kestrel-plcsim";
}

class PlcsimProcess {
  public:
    explicit PlcsimProcess(std::vector<std::string> args, int timeout_ms = 10000) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), plcsim_path());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (pid_ > 0) read_line(timeout_ms);
    }
    ~PlcsimProcess() { stop(); }
    PlcsimProcess(const PlcsimProcess&) = delete;
    PlcsimProcess& operator=(const PlcsimProcess&) = delete;

    bool started() const { return pid_ > 0 && !line_.empty(); }
    // The port it listens on (--port) or the pty it serves (--pty).
    const std::string& line() const { return line_; }
    int port() const { return started() ? std::atoi(line_.c_str()) : -1; }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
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
