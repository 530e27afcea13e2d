// A PlcLink that passes every request on to a real link and counts them: the
// random reads are the read cycles of a page whose reads fit one.
#pragma once

#include <atomic>
#include <cstdint>

#include "plc/plc_link.h"

namespace kestrel {

class CountingLink : public PlcLink {
  public:
    explicit CountingLink(PlcLink& link) : link_(link) {}
    PlcResult batch_write(PlcShared& plc, const WriteRequest& r) override {
        const PlcResult result = note(link_.batch_write(plc, r));
        writes.fetch_add(1, std::memory_order_release);
        return result;
    }
    PlcResult random_read(PlcShared& plc) override {
        cycles.fetch_add(1, std::memory_order_release);
        return note(link_.random_read(plc));
    }
    PlcResult batch_read(PlcShared& plc, const CharReadEntry& e) override {
        return note(link_.batch_read(plc, e));
    }
    PlcResult read(PlcShared& plc, const PlannedRead& r) override {
        if (r.kind == PlannedRead::Kind::kRandom) cycles.fetch_add(1, std::memory_order_release);
        return note(link_.read(plc, r));
    }
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> writes{0};  // counted when the write's exchange is over
    std::atomic<uint64_t> failures{0};

  private:
    PlcResult note(PlcResult result) {
        if (result != 0) failures.fetch_add(1, std::memory_order_relaxed);
        return result;
    }
    PlcLink& link_;
};

}  // namespace kestrel
