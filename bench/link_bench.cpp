// The worker ON-LINE against kestrel-plcsim over loopback: cycles per second
// and the client's CPU use for a full page (lamps, 16- and 32-bit outputs, two
// character outputs) in binary and in ASCII code, and the CPU used while the
// worker waits on a PLC that never answers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "cpu_time.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "runtime/refresh.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

// Passes every request on and counts the random reads: one per worker cycle.
class CountingLink : public PlcLink {
  public:
    explicit CountingLink(PlcLink& link) : link_(link) {}
    int32_t batch_write(PlcShared& plc, const WriteRequest& r) override {
        return note(link_.batch_write(plc, r));
    }
    int32_t random_read(PlcShared& plc) override {
        cycles.fetch_add(1, std::memory_order_relaxed);
        return note(link_.random_read(plc));
    }
    int32_t batch_read(PlcShared& plc, const CharReadEntry& e) override {
        return note(link_.batch_read(plc, e));
    }
    std::atomic<uint64_t> cycles{0};
    std::atomic<uint64_t> failures{0};

  private:
    int32_t note(int32_t result) {
        if (result != 0) failures.fetch_add(1, std::memory_order_relaxed);
        return result;
    }
    PlcLink& link_;
};

// 100 tags: 50 lamps on 50 words, 24 16-bit and 24 32-bit numeric outputs, and
// two character outputs of 20 characters.
void fill_page(ScreenDocument& doc) {
    int slot = 0;
    char dev[8];
    for (int i = 0; i < 50; ++i, ++slot) {
        std::snprintf(dev, sizeof dev, "M%06d", 16 * i);
        set_out(place_tag(doc, 0, slot, kTagLampGreen, 0, 0, 32, 32), kOutLampOn, dev);
    }
    for (int i = 0; i < 24; ++i, ++slot) {
        std::snprintf(dev, sizeof dev, "D%06d", 100 + i);
        set_out(place_tag(doc, 0, slot, kTagB5Output, 0, 0, 48, 16), kOutB5, dev);
    }
    for (int i = 0; i < 24; ++i, ++slot) {
        std::snprintf(dev, sizeof dev, "D%06d", 200 + 2 * i);
        set_out(place_tag(doc, 0, slot, kTagB10Output, 0, 0, 88, 16), kOutB10, dev);
    }
    for (int i = 0; i < 2; ++i, ++slot) {
        std::snprintf(dev, sizeof dev, "D%06d", 1000 + 100 * i);
        TagRecord& t = place_tag(doc, 0, slot, kTagCharOutput, 0, 0, 160, 16);
        set_out(t, kOutChar, dev);
        t.char_count = 20;
    }
}

// Runs the worker ON-LINE for `seconds` against a simulator started with `options`.
void run_online(benchmark::State& state, FrameCode code, std::vector<std::string> options,
                int seconds = 1) {
    options.insert(options.begin(), {"--port", "0"});
    PlcsimProcess sim(options);
    if (!sim.started()) {
        state.SkipWithError("kestrel-plcsim did not start");
        return;
    }
    auto doc = make_screen_document();
    fill_page(*doc);
    auto plc = make_plc_shared();
    prepare_page(*doc, *plc);
    TcpTransport transport;
    if (!transport.connect({127, 0, 0, 1}, sim.port()).ok) {
        state.SkipWithError("no connection");
        return;
    }
    TcpLink tcp(transport);
    CountingLink counting(code == FrameCode::kAscii ? tcp.ascii() : tcp.binary());
    Worker worker(*plc);
    worker.set_links({&counting, &counting, nullptr});
    plc->settings.plc_socket_asc_mode = code == FrameCode::kAscii ? 1 : 0;
    worker.start_worker();
    plc->set_mode(Mode::kOnline);

    double cycles_per_second = 0, cpu_percent = 0, failures = 0;
    for (auto _ : state) {
        const uint64_t c0 = counting.cycles.load();
        const double cpu0 = process_cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        // The benchmark thread only sleeps, so the process's CPU time is the client's.
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cycles_per_second = static_cast<double>(counting.cycles.load() - c0) / wall;
        cpu_percent = 100.0 * (process_cpu_seconds() - cpu0) / wall;
        failures = static_cast<double>(counting.failures.load());
    }
    transport.interrupt();
    worker.stop_worker();
    state.counters["cycles_per_second"] = cycles_per_second;
    state.counters["client_cpu_percent_of_core"] = cpu_percent;
    state.counters["failed_requests"] = failures;
}

void BM_OnlinePageBinary(benchmark::State& state) {
    run_online(state, FrameCode::kBinary, {});
}
void BM_OnlinePageAscii(benchmark::State& state) {
    run_online(state, FrameCode::kAscii, {});
}
// Every exchange waits out its 3 s time-out; the wait must not burn a core.
void BM_SilentPlcWait(benchmark::State& state) {
    run_online(state, FrameCode::kBinary, {"--silent"}, 7);
}
BENCHMARK(BM_OnlinePageBinary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlinePageAscii)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentPlcWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
