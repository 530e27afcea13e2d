// The worker ON-LINE against kestrel-plcsim answering 20 ms late, roughly a
// busy PLC on a plant network, where what a user feels is the number and the
// order of the requests:
// - the read cycles per second of a 100-tag page (50 character outputs among
//   them) against a 10-tag page of the same mix, in interleaved rounds;
// - the time from a click's queued write to its answer while the page is read
//   back to back, against one exchange at the same delay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "ratio.h"
#include "runtime/refresh.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

using std::chrono::steady_clock;
constexpr const char* kDelayMs = "20";

double ms_since(steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(steady_clock::now() - t0).count();
}

// `tags` tags: half character outputs of 10 characters, a quarter 16-bit and
// a quarter 32-bit numeric outputs, on devices apart from each other.
void fill_page(ScreenDocument& doc, int tags) {
    char dev[8];
    for (int i = 0; i < tags; ++i) {
        const int kind = i % 4;
        if (kind < 2) {
            std::snprintf(dev, sizeof dev, "D%06d", 1000 + 8 * i);
            TagRecord& t = place_tag(doc, 0, i, kTagCharOutput, 0, 0, 80, 16);
            set_out(t, kOutChar, dev);
            t.char_count = 10;
        } else if (kind == 2) {
            std::snprintf(dev, sizeof dev, "D%06d", 100 + 4 * i);
            set_out(place_tag(doc, 0, i, kTagB5Output, 0, 0, 48, 16), kOutB5, dev);
        } else {
            std::snprintf(dev, sizeof dev, "D%06d", 100 + 4 * i);
            set_out(place_tag(doc, 0, i, kTagB10Output, 0, 0, 88, 16), kOutB10, dev);
        }
    }
}

// A page's worker ON-LINE over its own connection to the simulator, reading
// back to back, writes allowed.
struct OnlinePage {
    OnlinePage(int port, int tags) : tcp(transport) {
        ok = transport.connect({127, 0, 0, 1}, port).ok;
        fill_page(*doc, tags);
        prepare_page(*doc, *plc);
        plc->settings.write_mode = 1;
        plc->settings.read_interval_ms = 0;
        worker.set_links({&tcp.ascii(), &tcp.binary(), nullptr});
        worker.start_worker();
    }
    ~OnlinePage() {
        plc->set_mode(Mode::kDrawing);
        transport.interrupt();
        worker.stop_worker();
    }
    // Read cycles per second over at least `cycles` cycles (or `most`),
    // from the end of one cycle to the end of the last.
    double cycles_per_second(uint64_t cycles, std::chrono::milliseconds most) {
        plc->set_mode(Mode::kOnline);
        const auto started = steady_clock::now();
        const uint64_t c0 = worker.read_cycles();
        while (worker.read_cycles() == c0 && steady_clock::now() - started < most)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const uint64_t first = worker.read_cycles();
        const auto t0 = steady_clock::now();
        uint64_t last = first;
        auto t1 = t0;
        while (last - first < cycles && steady_clock::now() - started < most) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (const uint64_t now = worker.read_cycles(); now != last) {
                last = now;
                t1 = steady_clock::now();
            }
        }
        plc->set_mode(Mode::kDrawing);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // its last request ends
        if (last == first) return 0;
        return static_cast<double>(last - first) / std::chrono::duration<double>(t1 - t0).count();
    }

    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    TcpTransport transport;
    TcpLink tcp;
    Worker worker{*plc};
    bool ok = false;
};

void BM_Page100VsPage10At20ms(benchmark::State& state) {
    PlcsimProcess sim({"--port", "0", "--delay", kDelayMs});
    if (!sim.started()) {
        state.SkipWithError("no simulator");
        return;
    }
    OnlinePage big(sim.port(), 100), small(sim.port(), 10);
    if (!big.ok || !small.ok) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<double> ratios, big_cps, small_cps;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            const double b = big.cycles_per_second(8, std::chrono::seconds(8));
            const double s = small.cycles_per_second(8, std::chrono::seconds(8));
            if (b == 0 || s == 0) state.SkipWithError("no read cycle");
            big_cps.push_back(b);
            small_cps.push_back(s);
            ratios.push_back(s > 0 ? b / s : 0);
        }
    }
    state.counters["cycles_per_s_100_tags"] = median_of(big_cps);
    state.counters["cycles_per_s_10_tags"] = median_of(small_cps);
    report_ratio("page_100_tags_vs_10_tags_cycles_at_20ms", median_of(ratios), ">=", 0.9);
}
BENCHMARK(BM_Page100VsPage10At20ms)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClickToAnswerVsOneExchangeAt20ms(benchmark::State& state) {
    PlcsimProcess sim({"--port", "0", "--delay", kDelayMs});
    if (!sim.started()) {
        state.SkipWithError("no simulator");
        return;
    }
    OnlinePage page(sim.port(), 100);
    TcpTransport transport;
    if (!page.ok || !transport.connect({127, 0, 0, 1}, sim.port()).ok) {
        state.SkipWithError("no connection");
        return;
    }
    TcpLink reference(transport);
    auto reference_plc = make_plc_shared();
    WriteRequest write;
    write.device = DeviceField::of('D', 5000);
    write.req_kind = kReqWord;

    std::mt19937 random(26);
    std::uniform_int_distribution<int> pause_us(0, 40000);
    std::vector<double> clicks, exchanges;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            const auto t0 = steady_clock::now();
            if (reference.binary().batch_write(*reference_plc, write) != kResultOk)
                state.SkipWithError("reference write failed");
            exchanges.push_back(ms_since(t0));
        }
        page.plc->set_mode(Mode::kOnline);
        for (int i = 0; i < 25; ++i) {
            // A click lands anywhere in the page's cycle.
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            const auto t0 = steady_clock::now();
            const auto value = static_cast<uint16_t>(i);
            if (!queue_write(*page.plc, write.device, NewValue::word_value(value)))
                state.SkipWithError("queue full");
            const uint8_t mark = page.plc->queue.queued();
            while (!page.plc->queue.taken(mark))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            clicks.push_back(ms_since(t0));
        }
        page.plc->set_mode(Mode::kDrawing);
    }
    const double click = median_of(clicks), exchange = median_of(exchanges);
    state.counters["click_to_answer_median_ms"] = click;
    state.counters["click_to_answer_worst_ms"] = *std::max_element(clicks.begin(), clicks.end());
    state.counters["one_exchange_median_ms"] = exchange;
    report_ratio("click_to_answer_vs_one_exchange_at_20ms", exchange > 0 ? click / exchange : 0,
                 "<=", 2.5);
}
BENCHMARK(BM_ClickToAnswerVsOneExchangeAt20ms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
