// The communication worker: the one background thread that sends the queued
// writes and reads the listed devices into the images. ON-LINE it talks to the
// PLC over the selected transport, and the exchanges pace it; OFF-LINE it
// applies each queued write to the images itself and reads nothing; in drawing
// mode it does nothing and queued writes wait. It never spins: with nothing to
// do it sleeps until a write is queued, the mode changes or it is stopped.
// ON-LINE the reads are paced: a read cycle starts at most once per read
// interval, while a queued write wakes the worker and goes out at once. A
// cycle's reads are planned when the read lists change (plc/read_plan.h): as
// few requests as the protocol allows, or entry by entry for a PLC that
// refuses the larger requests. Before each request of a cycle the queued
// writes go out, in order, so that a write waits for one exchange at most.
// The trend's points (PlcShared::trend_entry) are read at their own interval,
// all in one exchange where the protocol allows, OFF-LINE from the images; each
// sample, or a gap when the exchange failed, goes to PlcShared::trend_samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "plc/plc_link.h"
#include "plc/plc_state.h"
#include "plc/read_plan.h"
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
    // so close it only after stop_worker(). New transports may lead to another
    // PLC: the reads are planned afresh for the fewest requests.
    void set_links(const LinkSet& links);

    // Starts the thread unless it runs already. User-interface thread only.
    WorkerStart start_worker();
    // Clears the run flag, wakes the thread and waits until it has ended.
    void stop_worker();
    bool running() const { return run_.load(std::memory_order_acquire); }
    // Read cycles completed so far (ON-LINE and OFF-LINE).
    uint64_t read_cycles() const { return read_cycles_.load(std::memory_order_acquire); }

    // The clock that paces the reads; before start_worker().
    void set_clock(SteadyNow now) { now_ = std::move(now); }
    // The clock that stamps the trend's samples (microseconds since 1970); before start_worker().
    void set_wall_clock(std::function<int64_t()> now_us) { wall_us_ = std::move(now_us); }

    // One cycle on the calling thread: the queued writes, then the reads.
    CycleOutcome run_cycle();
    // One turn of the thread's loop on the calling thread: what is due now
    // (ON-LINE the reads only once the read interval has passed since the
    // last read cycle began). Returns how long to wait before the next turn
    // unless woken: milliseconds, 0 none, kUntilWoken.
    int turn();
    static constexpr int kUntilWoken = -1;
    // Whether the thread has ended (or was never started).
    bool thread_ended() const { return ended_.load(std::memory_order_acquire); }
    // The cycle's parts: the write at the front of the queue, if any; every
    // queued write; the planned reads (each after the writes queued
    // meanwhile) and the monitor's range.
    void run_write(CycleOutcome& out);
    void run_writes(CycleOutcome& out);
    void run_reads(CycleOutcome& out);
    // The trend's sample when its interval has passed (or its points changed).
    // Returns milliseconds until the next one is due, or kUntilWoken when no
    // trend is set.
    int run_trend(CycleOutcome& out);
    // How the reads are asked for now. Worker thread (or a test between cycles).
    ReadScheme read_scheme() const { return scheme_; }

  private:
    void loop();
    // Logs a write that went nowhere (OFF-LINE, or writing locked).
    void log_unsent(const WriteRequest& request, ExchangeKind kind);
    // Stores a request's result as the error number; nothing when none was made.
    void note(std::optional<int32_t> result, CycleOutcome& out);
    // The result code of the request made, or empty when no request was made.
    std::optional<int32_t> send_write(const WriteRequest& request, Mode mode, CycleOutcome& out);
    std::optional<int32_t> planned_read(const PlannedRead& request, CycleOutcome& out);
    std::optional<int32_t> batch_read(const CharReadEntry& entry, CycleOutcome& out);
    // Plans the reads again when the lists changed; logs the plan when someone
    // reads the log and has not seen it.
    void refresh_plan();
    void log_plan();
    // After a refusal of a planned request that says it was too large or not
    // known, reads entry by entry from now on; true when it did so.
    bool fall_back(const PlannedRead& request, std::optional<int32_t> result);
    // The transport the settings select, or empty when they select none.
    std::optional<LinkKind> selected() const;
    PlcLink* link(LinkKind kind) const;

    PlcShared& plc_;
    SteadyNow now_ = system_now;
    std::function<int64_t()> wall_us_;
    Clock::time_point next_read_{};  // ON-LINE: when the next read cycle may start
    std::atomic<bool> run_{false};
    std::atomic<uint64_t> read_cycles_{0};
    std::atomic<bool> ended_{true};
    std::thread thread_;
    std::atomic<PlcLink*> tcp_ascii_{nullptr};
    std::atomic<PlcLink*> tcp_binary_{nullptr};
    std::atomic<PlcLink*> serial_{nullptr};

    // The read plan: the worker thread's own.
    ReadLists lists_, lists_now_;
    ReadPlan plan_;
    bool planned_ = false;
    ReadScheme scheme_ = ReadScheme::kFewest;
    uint16_t refusal_ = 0;  // the end code that made the reads go entry by entry
    bool plan_logged_ = false;
    bool log_was_read_ = false;
    std::atomic<bool> replan_{false};  // set with new transports

    // The trend: the worker thread's own copy of its points and their plan.
    TrendEntry::Definition trend_;
    uint64_t trend_planned_ = 0;  // the generation planned; 0 none
    ReadPlan trend_plan_;
    ReadScheme trend_scheme_ = ReadScheme::kFewest;
    Clock::time_point next_trend_{};
};

}  // namespace kestrel
