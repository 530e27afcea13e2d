// The communication worker: the one background thread that sends the queued
// writes and reads the listed devices into the images. ON-LINE it talks to the
// PLC over the selected transport, and the exchanges pace it; OFF-LINE it
// applies each queued write to the images itself and reads nothing; in drawing
// mode it does nothing and queued writes wait. It never spins: with nothing to
// do it sleeps until a write is queued, the mode changes or it is stopped.
// ON-LINE the reads are paced: a read cycle starts at most once per read
// interval, while a queued write wakes the worker and goes out at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "plc/plc_link.h"
#include "plc/plc_state.h"
#include "plc/transport.h"

namespace kestrel {

inline constexpr const char* kThreadErrorFormat = "Thread Error No.%d";
inline constexpr const char* kThreadErrorCaption = "CreateThread";

// ON-LINE, a cycle that made no exchange (empty lists, an unusable transport
// setting) or whose exchange failed at once waits this long, or until woken,
// before the next one.
constexpr int kIdlePauseMs = 10;

struct WorkerStart {
    bool started = true;
    int error_code = 0;  // the system's error code when the thread could not be made
};
// "Thread Error No.%d" with the code.
std::string thread_error_text(int error_code);

// What one cycle did.
struct CycleOutcome {
    bool took_write = false;
    bool exchanged = false;  // a request went to a transport
    bool failed = false;     // a request returned a nonzero result code
};

class Worker {
  public:
    explicit Worker(PlcShared& plc);
    ~Worker();  // stops the thread
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // The open transports; the worker picks one before every request by the
    // settings. May be changed at any time; a transport must outlive its use,
    // so close it only after stop_worker().
    void set_links(const LinkSet& links);

    // Starts the thread unless it runs already. User-interface thread only.
    WorkerStart start_worker();
    // Clears the run flag, wakes the thread and waits until it has ended.
    void stop_worker();
    bool running() const { return run_.load(std::memory_order_acquire); }

    // The clock that paces the reads; before start_worker().
    void set_clock(SteadyNow now) { now_ = std::move(now); }

    // One cycle on the calling thread: at most one write, then the reads.
    CycleOutcome run_cycle();
    // One turn of the thread's loop on the calling thread: what is due now
    // (ON-LINE the reads only once the read interval has passed since the
    // last read cycle began). Returns how long to wait before the next turn
    // unless woken: milliseconds, 0 none, kUntilWoken.
    int turn();
    static constexpr int kUntilWoken = -1;
    // Whether the thread has ended (or was never started).
    bool thread_ended() const { return ended_.load(std::memory_order_acquire); }
    // Its two halves: the write at the front of the queue, if any; the random
    // read and the batch reads.
    void run_write(CycleOutcome& out);
    void run_reads(CycleOutcome& out);

  private:
    void loop();
    // Logs a write that went nowhere (OFF-LINE, or writing locked).
    void log_unsent(const WriteRequest& request, ExchangeKind kind);
    // Stores a request's result as the error number; nothing when none was made.
    void note(std::optional<int32_t> result, CycleOutcome& out);
    // The result code of the request made, or empty when no request was made.
    std::optional<int32_t> send_write(const WriteRequest& request, Mode mode, CycleOutcome& out);
    std::optional<int32_t> random_read(CycleOutcome& out);
    std::optional<int32_t> batch_read(const CharReadEntry& entry, CycleOutcome& out);
    // The transport the settings select, or empty when they select none.
    std::optional<LinkKind> selected() const;
    PlcLink* link(LinkKind kind) const;

    PlcShared& plc_;
    SteadyNow now_ = system_now;
    Clock::time_point next_read_{};  // ON-LINE: when the next read cycle may start
    std::atomic<bool> run_{false};
    std::atomic<bool> ended_{true};
    std::thread thread_;
    std::atomic<PlcLink*> tcp_ascii_{nullptr};
    std::atomic<PlcLink*> tcp_binary_{nullptr};
    std::atomic<PlcLink*> serial_{nullptr};
};

}  // namespace kestrel
