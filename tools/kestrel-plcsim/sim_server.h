// Serving the simulator on a TCP port (3E frames, one thread per connection)
// or on a serial device or pty (format 5), with the faults chosen by options.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "plc_simulator.h"

namespace kestrel::plcsim {

// How the link misbehaves; each count is per connection, -1 = never.
struct LinkFaults {
    int delay_ms = 0;      // answer this late ...
    int delay_count = -1;  // ... the first N answers only (-1: every answer)
    bool silent = false;   // never answer
    bool garbage = false;  // answer with bytes that are no response
    int close_after = -1;  // close the connection instead of answering request N + 1
    int reset_after = -1;  // reset it (RST) instead of answering request N + 1
};

class Server {
  public:
    Server(Simulator& sim, LinkFaults faults) : sim_(sim), faults_(faults) {}
    ~Server();

    // Listens on 127.0.0.1:port (0 = any free port); the port bound, or -1 with `error` set.
    int listen_tcp(uint16_t port, std::string& error);
    // Accepts and serves connections until stop().
    void run_tcp();
    // Serves format 5 frames on an open device until stop() or the device fails.
    void run_serial(int fd);
    // Ends run_tcp / run_serial and every connection, from any thread.
    void stop();

  private:
    void serve_connection(int fd);
    // Waits up to `ms` unless stopped; false when stopped.
    bool pause(int ms);
    bool stopping() const { return stopped_.load(std::memory_order_acquire); }
    // Applies the link faults before answer number `answered` + 1: false = drop it.
    bool before_answer(int answered);

    Simulator& sim_;
    LinkFaults faults_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopped_{false};
    std::atomic<int> connections_{0};
};

// Opens a serial device raw (19200 8N1); -1 on failure.
int open_serial_device(const std::string& path, std::string& error);
// Makes a pty pair, returns the master and puts the slave's path in `path`;
// the slave is kept open so that the master never sees a hang-up between clients.
int open_pty(std::string& path, std::string& error);

}  // namespace kestrel::plcsim
