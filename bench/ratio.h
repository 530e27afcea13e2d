// Ratios against a reference measured in the same run: each benchmark prints
// one line per ratio, and bench/run-all.sh gathers the lines into one table:
//   RATIO <name> <value> <op> <goal>     (op is >= or <=)
// A benchmark of another folder adds a row by printing such a line.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kestrel {

inline void report_ratio(const char* name, double value, const char* op, double goal) {
    std::printf("RATIO %s %.3f %s %.2f\n", name, value, op, goal);
    std::fflush(stdout);
}

// The median of the rounds' figures (the rounds are interleaved with their
// reference, so that a busy machine slows both alike).
inline double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Keeps the calling thread, and every thread and process it starts while this
// lives, on the one CPU it runs on now; the old mask comes back at the end.
// A ratio of two request-and-answer loops over loopback compares like with
// like only when both loops wake their peers the same way: on a virtual
// machine a wake-up on the other, idle core costs tens of microseconds, a
// wake-up on the same core a context switch, and which one a loop gets
// depends on where the scheduler happened to put its threads.
class OnOneCore {
  public:
    OnOneCore() {
        pinned_ = ::sched_getaffinity(0, sizeof old_, &old_) == 0 && ::sched_getcpu() >= 0;
        if (!pinned_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        pinned_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OnOneCore() {
        if (pinned_) ::sched_setaffinity(0, sizeof old_, &old_);
    }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

  private:
    cpu_set_t old_{};
    bool pinned_ = false;
};

}  // namespace kestrel
