// The device monitor: rebuilding its twenty rows (which must stay well under
// a millisecond) and the idle tick that finds nothing changed and rebuilds nothing.
#include <benchmark/benchmark.h>

#include "runtime/monitor_model.h"

namespace kestrel {
namespace {

struct Monitor {
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    MonitorState state;
    MonitorModel model{state, *plc};

    explicit Monitor(const char* device, int format) {
        plc->set_mode(Mode::kOffline);
        for (uint32_t i = 0; i < 16384; ++i)
            plc->images.store('D', i, static_cast<uint16_t>(i * 2749));
        model.open();
        model.set_text(kIdWatchDevice, device);
        model.command(kIdGo);
        model.command(kIdFormatBin + format);
    }
};

// Every format; the marks of all 16 bits are drawn for every row.
void BM_RebuildTwentyRows(benchmark::State& state) {
    Monitor m("D000100", static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.model.rebuild(true));
    state.SetLabel(state.range(0) == kFormatBin   ? "BIN"
                   : state.range(0) == kFormatHex ? "HEX"
                                                  : "ASC");
}
BENCHMARK(BM_RebuildTwentyRows)
    ->Arg(kFormatBin)
    ->Arg(kFormatHex)
    ->Arg(kFormatAsc)
    ->Unit(benchmark::kMicrosecond);

// Nothing changed: the tick compares twenty words and formats nothing.
void BM_IdleTick(benchmark::State& state) {
    Monitor m("M000100", kFormatBin);
    const uint64_t before = m.model.rebuilds();
    for (auto _ : state)
        benchmark::DoNotOptimize(m.model.tick());
    state.counters["rebuilds"] = static_cast<double>(m.model.rebuilds() - before);
}
BENCHMARK(BM_IdleTick);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
