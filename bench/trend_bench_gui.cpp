// The trend window's costs:
// - painting 8 traces of 1,000,000 samples each into a chart 1,000 pixels
//   wide (CPU time of the painting thread, median of rounds; goal 5 ms);
// - the program's CPU while it trends 8 devices at 100 ms ON-LINE against
//   kestrel-plcsim (the worker's extra exchange, the window taking the
//   samples and repainting the chart), against the same run without the
//   trend: the difference in percentage points of one CPU (goal 1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "dialogs/trend_chart.h"
#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "qt_bench_main.h"
#include "ratio.h"
#include "runtime/trend_model.h"
#include "tests_common/plcsim_process.h"

namespace kestrel {
namespace {

constexpr int kChartPixels = 1000;
constexpr int kChartMargins = 76;  // the chart's value labels and right edge
constexpr std::size_t kSamples = 1'000'000;

TrendSet eight_words(int interval_ms) {
    TrendSet set;
    set.interval_ms = interval_ms;
    for (int i = 0; i < kTrendTraces; ++i)
        set.traces.push_back(
            {{DeviceField::of('D', i), TrendKind::kWord}, TrendFormat::kSigned, kTrendColours[i]});
    return set;
}

// A model whose history holds a million samples of eight moving words.
struct FullHistory {
    FullHistory() {
        model.apply(eight_words(100));
        model.open();
        TrendSample s;
        s.ok = true;
        s.generation = plc->trend_entry.generation();
        for (std::size_t k = 0; k < kSamples; ++k) {
            s.time_us = static_cast<int64_t>(k) * 100'000;
            // Moving values: slow waves of their own period each, with a spike
            // now and then that the chart must not lose.
            for (int t = 0; t < kTrendTraces; ++t)
                s.raw[t] = static_cast<uint16_t>(
                    10000 * std::sin(static_cast<double>(k) / (2000.0 + 700.0 * t)) +
                    (k % 9973 == 0 ? 20000 : 0));
            s.ok = k % 50'000 != 7;  // a few failed exchanges
            if (!plc->trend_samples.push(s)) {
                model.poll();
                plc->trend_samples.push(s);
            }
        }
        model.poll();
        // The whole history across the chart.
        model.zoom(static_cast<double>(kSamples) * 100'000 / model.span_us(), 1.0);
    }
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    TrendModel model{*plc};
};

void trend_paint_8x1m(benchmark::State& state) {
    FullHistory full;
    QImage image(kChartPixels + kChartMargins, 400, QImage::Format_RGB32);
    std::vector<double> ms;
    for (auto _ : state) {
        const double t0 = thread_cpu_seconds();
        QPainter painter(&image);
        paint_trend(painter, image.rect(), full.model, 500);
        painter.end();
        ms.push_back((thread_cpu_seconds() - t0) * 1e3);
    }
    state.counters["samples"] = static_cast<double>(full.model.history().size());
    report_ratio("trend_paint_8x1M_samples_1000px_ms", median_of(ms), "<=", 5.0);
}
BENCHMARK(trend_paint_8x1m)->Unit(benchmark::kMillisecond)->Iterations(30);

// One run ON-LINE: a page's reads every 100 ms, with or without the trend of
// eight devices at 100 ms and the window's poll and repaint every 50 ms.
// The process's CPU time over the run's wall time, percent.
double cpu_percent(int port, bool trend, std::chrono::milliseconds length) {
    TcpTransport transport;
    if (!transport.connect({127, 0, 0, 1}, port).ok) return -1;
    TcpLink tcp(transport);
    auto plc = make_plc_shared();
    for (int i = 0; i < 20; ++i)
        plc->word_list.append(DeviceField::of('D', 1000 + i));
    plc->settings.read_interval_ms = 100;
    Worker worker(*plc);
    worker.set_links({&tcp.ascii(), &tcp.binary(), nullptr});
    TrendModel model(*plc);
    QImage image(kChartPixels + kChartMargins, 400, QImage::Format_RGB32);
    if (trend) {
        model.apply(eight_words(100));
        model.open();
    }
    plc->set_mode(Mode::kOnline);
    worker.start_worker();
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = process_cpu_seconds();
    while (std::chrono::steady_clock::now() - start < length) {
        if (trend && model.poll() > 0) {
            QPainter painter(&image);
            paint_trend(painter, image.rect(), model, std::nullopt);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double cpu = process_cpu_seconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    transport.interrupt();
    worker.stop_worker();
    return 100.0 * cpu / wall;
}

void trend_cpu_online(benchmark::State& state) {
    PlcsimProcess sim({"--port", "0"});
    std::vector<double> differences;
    for (auto _ : state) {
        const double without = cpu_percent(sim.port(), false, std::chrono::seconds(3));
        const double with = cpu_percent(sim.port(), true, std::chrono::seconds(3));
        differences.push_back(with - without);
        state.counters["without_percent"] = without;
        state.counters["with_percent"] = with;
    }
    report_ratio("trend_8_devices_100ms_cpu_points", median_of(differences), "<=", 1.0);
}
BENCHMARK(trend_cpu_online)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    return kestrel::run_qt_benchmarks(argc, argv);
}
