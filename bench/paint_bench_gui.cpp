// The full repaint of a page with 100 tags and 100 pictures onto the real Qt
// canvas (the page image of the main window), clearing included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "canvas/qt_canvas.h"
#include "full_page.h"
#include "runtime/paint.h"

namespace kestrel {
namespace {

void paint_full_page_qt(benchmark::State& state) {
    auto doc = make_screen_document();
    bench::fill_full_page(*doc);
    auto plc = make_plc_shared();
    for (uint32_t w = 0; w < 200; ++w)
        plc->images.store('D', w, static_cast<uint16_t>(w * 77));
    RuntimeState rt;
    CharDisplay chars;
    KeypadEntries entries;
    QImage image(896, 600, QImage::Format_RGB32);
    QtCanvas canvas(image);
    const bool drawing = state.range(0) != 0;
    for (auto _ : state) {
        canvas.clear();
        paint_page(canvas, PaintSources{*doc, plc->images, rt, chars, entries, drawing, 1});
        benchmark::DoNotOptimize(canvas.take_dirty());
    }
    state.SetLabel(drawing ? "drawing mode, tag numbers" : "OFF-LINE, values from the images");
}
BENCHMARK(paint_full_page_qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
