// A steady clock the test turns: the worker, the links and a scripted
// transport read it instead of the system's, so that pacing, time-outs and
// retries are checked to the millisecond without waiting for them.
#pragma once

#include <atomic>
#include <chrono>

#include "plc/transport.h"

namespace kestrel {

class TestClock {
  public:
    Clock::time_point now() const {
        return Clock::time_point(Clock::duration(ticks_.load(std::memory_order_acquire)));
    }
    void advance(std::chrono::milliseconds by) {
        ticks_.fetch_add(std::chrono::duration_cast<Clock::duration>(by).count(),
                         std::memory_order_acq_rel);
    }
    // Moves to `t` when that is later than now.
    void advance_to(Clock::time_point t) {
        auto ticks = ticks_.load(std::memory_order_acquire);
        while (t.time_since_epoch().count() > ticks &&
               !ticks_.compare_exchange_weak(ticks, t.time_since_epoch().count()))
            ;
    }
    // Milliseconds since the clock started.
    long long ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch())
            .count();
    }
    SteadyNow fn() {
        return [this] { return now(); };
    }

  private:
    // Starts well after the epoch, as a real steady clock does.
    std::atomic<Clock::rep> ticks_{
        std::chrono::duration_cast<Clock::duration>(std::chrono::hours(1)).count()};
};

}  // namespace kestrel
