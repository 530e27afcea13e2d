// A PlcLink that answers from a script and records what the worker asked of it.
// Safe to call from the worker thread while the test waits on it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "plc/plc_link.h"

namespace kestrel {

class ScriptedLink : public PlcLink {
  public:
    // Result codes the next calls return.
    std::atomic<PlcResult> write_result{kResultOk};
    std::atomic<PlcResult> read_result{kResultOk};

    PlcResult batch_write(PlcShared&, const WriteRequest& r) override {
        return record("write " + r.device.text()), write_result.load();
    }
    PlcResult random_read(PlcShared&) override { return record("random"), read_result.load(); }
    PlcResult batch_read(PlcShared&, const CharReadEntry& e) override {
        return record("batch " + e.device.text() + " " + std::to_string(e.word_count)),
               read_result.load();
    }
    PlcResult read(PlcShared& plc, const PlannedRead& r) override {
        switch (r.kind) {
            case PlannedRead::Kind::kRandom:
                return random_read(plc);
            case PlannedRead::Kind::kBlocks:
                return record("blocks " + std::to_string(r.blocks.blocks())), read_result.load();
            case PlannedRead::Kind::kBatch:
                break;
        }
        return batch_read(plc, r.batch);
    }

    // Waits until `n` calls were made; false after the deadline.
    bool wait_calls(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, deadline, [&] { return total_ >= n; });
    }
    std::size_t total() {
        std::lock_guard lock(mutex_);
        return total_;
    }
    // The first calls made (at most kKept of them).
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    static constexpr std::size_t kKept = 1000;
    void record(std::string call) {
        {
            std::lock_guard lock(mutex_);
            if (calls_.size() < kKept) calls_.push_back(std::move(call));
            ++total_;
        }
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> calls_;
    std::size_t total_ = 0;
};

}  // namespace kestrel
