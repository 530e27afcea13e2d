// The communication worker OFF-LINE: its CPU use while idle, the time from
// queue_write until the write shows in the images, and a refresh tick that
// finds nothing changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "plc/worker.h"
#include "runtime/refresh.h"

namespace kestrel {
namespace {

// The benchmark thread only sleeps, so the process's CPU time is the worker's.
void BM_OfflineIdleCpu(benchmark::State& state) {
    auto plc = make_plc_shared();
    Worker worker(*plc);
    worker.start_worker();
    // Each benchmark iteration sleeps one second, so nearly all CPU time counted over that second
    // is the worker's idle cost.
    plc->set_mode(Mode::kOffline);
    double percent = 0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The result is a percentage of one core: for example, 0.02 s of process CPU over 1.0 s of
        // wall time gives 2.0.
        percent = 100.0 * (process_cpu_seconds() - cpu0) / wall;
    }
    state.counters["cpu_percent_of_core"] = percent;
    worker.stop_worker();
}
// With one iteration, the counter holds that single one-second sample.
BENCHMARK(BM_OfflineIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_QueueWriteToImage(benchmark::State& state) {
    auto plc = make_plc_shared();
    Worker worker(*plc);
    worker.start_worker();
    plc->set_mode(Mode::kOffline);
    DeviceField m0 = DeviceField::of('M', 0);
    std::vector<double> samples;
    bool on = false;
    for (auto _ : state) {
        // The bit flips on every iteration so that each write changes M0; repeating the same value
        // would let the wait below end before the worker does anything.
        on = !on;
        const auto t0 = std::chrono::steady_clock::now();
        queue_write(*plc, m0, NewValue::bit(on));
        // Spins on bit 0 of the M image word with no timeout, so a write that never reaches the
        // image stalls the benchmark.
        while ((plc->images.load('M', 0).value() & 1) != (on ? 1 : 0)) {
        }
        samples.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(samples.begin(), samples.end());
    // With 2000 iterations, the median is sorted index 1000 and p99 is index 1980.
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    worker.stop_worker();
}
BENCHMARK(BM_QueueWriteToImage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Discards the status text and repaint requests, so each tick costs only the refresh logic itself.
class NullHost : public RefreshHost {
  public:
    void set_status_text(const std::string&) override {}
    void full_repaint() override {}
};

// A full page: 100 displaying tags (lamps, numbers, 20-character texts).
void BM_RefreshTickUnchanged(benchmark::State& state) {
    auto doc = make_screen_document();
    auto plc = make_plc_shared();
    plc->set_mode(Mode::kOffline);
    for (int i = 0; i < kSlotsPerPage; ++i) {
        TagRecord& t = doc->tag(0, i);
        // Kind cycles 1..7: kinds 1 and 2 are green lamps on M devices, and the rest are
        // 20-character outputs on D devices. For example, slot 5 gives kind 6 on D100.
        const int kind = 1 + i % 7;
        t.out_action = kind;
        t.out_dev_letter = kind <= 2 ? 'M' : 'D';
        // Copies the device-number text without its first character into the fixed kDevNoChars
        // field.
        std::memcpy(t.out_dev_no, DeviceField::of(t.out_dev_letter, i * 20).text().c_str() + 1,
                    kDevNoChars);
        t.tag_type = kind <= 2 ? kTagLampGreen : kTagCharOutput;
        t.char_count = 20;
    }
    RuntimeState rt;
    // No worker runs and the mode is OFF-LINE, so the images never change between ticks.
    prepare_page(*doc, *plc);
    build_display_table(*doc, rt);
    NullCanvas canvas;
    NullHost host;
    CharDisplay chars;
    KeypadEntries entries;
    const RefreshTarget target{canvas, chars, entries, host};
    for (auto _ : state)
        benchmark::DoNotOptimize(refresh_tick(*doc, *plc, rt, target));
}
BENCHMARK(BM_RefreshTickUnchanged);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
