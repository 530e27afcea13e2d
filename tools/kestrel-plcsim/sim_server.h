// Serving the simulator on a TCP port (3E and 4E frames; every connection has
// its own thread over the one shared memory, as a PLC's built-in port serves
// several clients) or on a serial device or pty (format 5), with the faults
// chosen by options and an optional trace of every exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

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

// What the trace prints on standard error, one line per exchange.
enum class Trace { kOff, kLines, kBytes };

// Bounds that keep one client from taking what the others need.
struct ServeLimits {
    int max_clients = 64;     // connections served at once; one more is closed at once
    int idle_timeout_ms = 0;  // close a connection quiet this long (0: never, as a PLC keeps it)
    // A client that sends without reading is not read any further while this
    // much of its answers is unsent.
    std::size_t max_unsent = 65536;
    // On a serial line, answers waiting for the line beyond this drop the oldest.
    std::size_t max_queued = 65536;
};

class Server {
  public:
    // The trace goes to `trace_fd` (standard error in the program).
    Server(Simulator& sim, LinkFaults faults, Trace trace = Trace::kOff, int trace_fd = 2,
           ServeLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on 127.0.0.1:port (0 = any free port); the port bound, or -1 with `error` set.
    int listen_tcp(uint16_t port, std::string& error);
    // Accepts and serves connections until stop().
    void run_tcp();
    // Serves format 5 frames on an open device until stop() or the device fails.
    void run_serial(int fd);
    // Ends run_tcp / run_serial and every connection, from any thread.
    void stop();

  private:
    struct Connection {
        int fd = -1;  // -1 once closed; changed under connections_mutex_
        std::string peer;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void serve_connection(Connection& c);
    // Starts the thread of a new connection, or closes it when the clients are
    // at their limit or no thread can be made.
    void start_connection(int fd);
    // Sends out[sent..] whatever the client reads, until stopped; false when it failed.
    bool flush(int fd, const std::vector<uint8_t>& out, std::size_t& sent);
    void close_connection(Connection& c, bool reset);
    // Joins the threads of the connections that ended.
    void reap(bool all);
    // Waits up to `ms` unless stopped; false when stopped.
    bool pause(int ms);
    bool stopping() const { return stopped_.load(std::memory_order_acquire); }
    // Applies the link faults before answer number `answered` + 1: false = drop it.
    bool before_answer(int answered);
    void trace(const std::string& client, std::span<const uint8_t> request,
               std::span<const uint8_t> response, const Summary& summary) const;
    // A trace line that is no exchange: a client refused, answers dropped.
    void trace_note(const std::string& client, const std::string& text) const;

    Simulator& sim_;
    LinkFaults faults_;
    Trace trace_;
    int trace_fd_;
    ServeLimits limits_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopped_{false};
    std::mutex connections_mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

// Opens a serial device raw (19200 8N1); -1 on failure.
int open_serial_device(const std::string& path, std::string& error);
// Makes a pty pair, returns the master and puts the slave's path in `path`;
// the slave is kept open so that the master never sees a hang-up between clients.
int open_pty(std::string& path, std::string& error);

}  // namespace kestrel::plcsim
