// Waits for a condition that another thread makes true, with a deadline.
#pragma once

#include <chrono>
#include <thread>

namespace kestrel {

// Looks at the condition every millisecond or so and sleeps in between, so the
// thread that is to make it true gets the CPU (the machine may have one core
// for both, and a sanitizer build runs them slowly).
template <typename Condition>
bool wait_until(Condition condition,
                std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kestrel
