// The full repaint of a page with 100 tags and 100 pictures, through the core
// only (a canvas that draws nothing): what the paint logic itself costs.
#include <benchmark/benchmark.h>

#include "full_page.h"
#include "runtime/paint.h"

namespace kestrel {
namespace {

class NullCanvas : public Canvas {
  public:
    void draw_bitmap(int, int, int, int, int) override { ++calls; }
    void draw_tag_text(int, int, std::string_view) override { ++calls; }
    void draw_text_in_rect(const Rect&, std::string_view, bool) override { ++calls; }
    void draw_line(int, int, int, int) override { ++calls; }
    void draw_overlay_text(int, int, std::string_view) override { ++calls; }
    void clear() override { ++calls; }
    long calls = 0;
};

void paint_full_page(benchmark::State& state) {
    auto doc = make_screen_document();
    bench::fill_full_page(*doc);
    auto plc = make_plc_shared();
    RuntimeState rt;
    CharDisplay chars;
    KeypadEntries entries;
    NullCanvas canvas;
    const bool drawing = state.range(0) != 0;
    for (auto _ : state) {
        paint_page(canvas, PaintSources{*doc, plc->images, rt, chars, entries, drawing, 1});
        benchmark::DoNotOptimize(canvas.calls);
    }
    state.SetLabel(drawing ? "drawing mode, tag numbers" : "OFF-LINE, values from the images");
}
BENCHMARK(paint_full_page)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
