// The LAN link and the worker ON-LINE against kestrel-plcsim over loopback:
// - one exchange through the link against a bare client making the same
//   request, and the worker running a full page (lamps, 16- and 32-bit
//   outputs, two character outputs) back to back against a bare client making
//   the page's requests, as ratios measured in interleaved rounds;
// - the worker's cycles per second and CPU use on that page, unpaced in binary
//   and in ASCII code, and paced at the refresh interval as the program runs it;
// - the CPU used while the worker waits on a PLC that never answers;
// - the page's exchange rate with the communication log unread, recorded with
//   its window closed, and with the window open, in interleaved rounds.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <tuple>

#include "cpu_time.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "ratio.h"
#include "raw_client.h"
#include "runtime/comm_log_model.h"
#include "runtime/refresh.h"
#include "tests_common/counting_link.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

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

using std::chrono::steady_clock;

// A simulator started with `options` on a free port and a connection to it.
struct ConnectedSim {
    explicit ConnectedSim(std::vector<std::string> options) : sim(with_port(std::move(options))) {
        ok = sim.started() && transport.connect({127, 0, 0, 1}, sim.port()).ok;
    }
    static std::vector<std::string> with_port(std::vector<std::string> options) {
        options.insert(options.begin(), {"--port", "0"});
        return options;
    }
    PlcsimProcess sim;
    TcpTransport transport;
    bool ok = false;
};

// The full page's worker over a link on `transport`, its requests counted.
struct PageWorker {
    PageWorker(TcpTransport& transport, FrameCode code)
        : tcp(transport), counting(code == FrameCode::kAscii ? tcp.ascii() : tcp.binary()) {
        fill_page(*doc);
        prepare_page(*doc, *plc);
        worker.set_links({&counting, &counting, nullptr});
    }
    std::tuple<std::unique_ptr<PlcShared>&, CountingLink&, Worker&> parts() {
        return {plc, counting, worker};
    }
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    TcpLink tcp;
    CountingLink counting;
    Worker worker{*plc};
};

double seconds_since(steady_clock::time_point t0) {
    return std::chrono::duration<double>(steady_clock::now() - t0).count();
}

// The full page's worker running against a simulator of its own, both kept on
// one CPU; rounds of ON-LINE give its cycles per second.
struct RunningPage {
    RunningPage() {
        if (!c.ok) return;
        page = std::make_unique<PageWorker>(c.transport, FrameCode::kBinary);
        page->worker.start_worker();
    }
    ~RunningPage() {
        if (!page) return;
        c.transport.interrupt();
        page->worker.stop_worker();
    }
    PlcShared& plc() { return *page->plc; }
    // The worker's page cycles per second over one round ON-LINE.
    double cycles_per_second(std::chrono::milliseconds round) {
        const uint64_t c0 = page->counting.cycles.load();
        const auto t0 = steady_clock::now();
        plc().set_mode(Mode::kOnline);
        std::this_thread::sleep_for(round);
        plc().set_mode(Mode::kDrawing);
        const double rate =
            static_cast<double>(page->counting.cycles.load() - c0) / seconds_since(t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // its last cycle ends
        return rate;
    }
    const OnOneCore pinned;
    ConnectedSim c{{}};
    std::unique_ptr<PageWorker> page;
};

// One 1-word batch read: the link against a bare client, in rounds.
void BM_LinkExchangeVsRawClient(benchmark::State& state) {
    const OnOneCore pinned;
    ConnectedSim c({});
    if (!c.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    TcpTransport& transport = c.transport;
    TcpLink tcp(transport);
    RawClient raw(c.sim.port());
    auto plc = make_plc_shared();
    const CharReadEntry entry{DeviceField::of('D', 100), 1};
    RequestBuffer request;
    encode_batch_read_3e(FrameCode::kBinary, entry, request);
    constexpr int kExchanges = 2000;
    std::vector<double> ratios, link_us, raw_us;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            auto t0 = steady_clock::now();
            for (int i = 0; i < kExchanges; ++i) {
                if (tcp.binary().batch_read(*plc, entry) != 0) state.SkipWithError("link failed");
            }
            const double link = seconds_since(t0);
            t0 = steady_clock::now();
            for (int i = 0; i < kExchanges; ++i) {
                if (!raw.exchange(request.view())) state.SkipWithError("raw client failed");
            }
            const double bare = seconds_since(t0);
            ratios.push_back(bare / link);
            link_us.push_back(1e6 * link / kExchanges);
            raw_us.push_back(1e6 * bare / kExchanges);
        }
    }
    state.counters["link_us"] = median_of(link_us);
    state.counters["raw_client_us"] = median_of(raw_us);
    report_ratio("link_exchange_vs_raw_client", median_of(ratios), ">=", 0.95);
}
BENCHMARK(BM_LinkExchangeVsRawClient)->Iterations(1)->Unit(benchmark::kMillisecond);

// The full page: the worker back to back against a bare client making the
// page's requests (one random read) in a loop, in rounds.
void BM_WorkerPageVsRawClient(benchmark::State& state) {
    RunningPage running;
    if (!running.page) {
        state.SkipWithError("no simulator");
        return;
    }
    PlcShared* plc = &running.plc();

    // The same requests in bytes, for the bare client.
    ReadLists lists;
    take_read_lists(*plc, lists);
    std::vector<RequestBuffer> requests;
    for (const PlannedRead& r : plan_reads(lists, ReadScheme::kFewest).requests) {
        requests.emplace_back();
        if (r.kind == PlannedRead::Kind::kRandom)
            encode_random_read_3e(FrameCode::kBinary, r.random, requests.back());
        else if (r.kind == PlannedRead::Kind::kBlocks)
            encode_block_read_3e(FrameCode::kBinary, r.blocks, requests.back());
        else
            encode_batch_read_3e(FrameCode::kBinary, r.batch, requests.back());
    }
    RawClient raw(running.c.sim.port());

    constexpr auto kRound = std::chrono::milliseconds(300);
    std::vector<double> ratios, worker_cps, raw_cps;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            const double by_worker = running.cycles_per_second(kRound);
            const auto t0 = steady_clock::now();
            long raw_cycles = 0;
            while (steady_clock::now() - t0 < kRound) {
                for (const RequestBuffer& r : requests) {
                    if (!raw.exchange(r.view())) state.SkipWithError("raw client failed");
                }
                ++raw_cycles;
            }
            const double by_raw = static_cast<double>(raw_cycles) / seconds_since(t0);
            ratios.push_back(by_worker / by_raw);
            worker_cps.push_back(by_worker);
            raw_cps.push_back(by_raw);
        }
    }
    state.counters["worker_cycles_per_second"] = median_of(worker_cps);
    state.counters["raw_cycles_per_second"] = median_of(raw_cps);
    report_ratio("worker_page_vs_raw_client", median_of(ratios), ">=", 0.8);
}
BENCHMARK(BM_WorkerPageVsRawClient)->Iterations(1)->Unit(benchmark::kMillisecond);

// The full page back to back with the communication log in its three states,
// in interleaved rounds: nobody reading (nothing recorded, as kestrel-cli
// without --trace), recording with the log window closed (as the program
// runs), and the window open (its model taking the new exchanges every 100 ms,
// as the window's timer does).
void BM_WorkerLogWindowOpenVsClosed(benchmark::State& state) {
    RunningPage running;
    if (!running.page) {
        state.SkipWithError("no simulator");
        return;
    }
    PlcShared* plc = &running.plc();

    enum { kUnread, kClosed, kOpen, kStates };
    // Exchanges per second: a cycle is one random read.
    const auto run_round = [&] {
        return running.cycles_per_second(std::chrono::milliseconds(300));
    };
    std::array<std::vector<double>, kStates> rates;
    std::vector<double> open_vs_closed, closed_vs_unread;
    uint64_t rows_taken = 0;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            std::array<double, kStates> r{};
            r[kUnread] = run_round();
            plc->log.attach();
            r[kClosed] = run_round();
            {
                std::atomic<bool> open{true};
                std::thread window([&] {
                    CommLogModel model(plc->log);
                    while (open.load()) {
                        rows_taken += model.poll().appended;
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                });
                r[kOpen] = run_round();
                open.store(false);
                window.join();
            }
            plc->log.detach();
            for (int k = 0; k < kStates; ++k)
                rates[k].push_back(r[k]);
            open_vs_closed.push_back(r[kOpen] / r[kClosed]);
            closed_vs_unread.push_back(r[kClosed] / r[kUnread]);
        }
    }
    state.counters["exchanges_per_s_unread"] = median_of(rates[kUnread]);
    state.counters["exchanges_per_s_window_closed"] = median_of(rates[kClosed]);
    state.counters["exchanges_per_s_window_open"] = median_of(rates[kOpen]);
    state.counters["rows_taken_by_window"] = static_cast<double>(rows_taken);
    report_ratio("worker_log_window_open_vs_closed", median_of(open_vs_closed), ">=", 0.95);
    report_ratio("worker_log_recorded_vs_unread", median_of(closed_vs_unread), ">=", 0.95);
}
BENCHMARK(BM_WorkerLogWindowOpenVsClosed)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs the worker ON-LINE for `seconds` against a simulator started with
// `options`, reading at most once per `interval_ms` (0: back to back).
void run_online(benchmark::State& state, FrameCode code, std::vector<std::string> options,
                int seconds = 1, int interval_ms = 0) {
    ConnectedSim c(std::move(options));
    if (!c.ok) {
        state.SkipWithError("no simulator");
        return;
    }
    TcpTransport& transport = c.transport;
    PageWorker page(transport, code);
    auto [plc, counting, worker] = page.parts();
    plc->settings.ascii_code = code == FrameCode::kAscii ? 1 : 0;
    plc->settings.read_interval_ms = interval_ms;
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
// As the program runs it: reads paced to the 100 ms refresh interval.
void BM_OnlinePagePaced100ms(benchmark::State& state) {
    run_online(state, FrameCode::kBinary, {}, 2, 100);
}
// Every exchange waits out its 3 s time-out; the wait must not burn a core.
void BM_SilentPlcWait(benchmark::State& state) {
    run_online(state, FrameCode::kBinary, {"--silent"}, 7);
}
BENCHMARK(BM_OnlinePageBinary)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlinePageAscii)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnlinePagePaced100ms)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SilentPlcWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
