// The page on the real Qt canvas (the page image of the main window), a page
// of 100 tags and 100 pictures:
// - the full repaint, clearing included, in drawing mode and OFF-LINE;
// (the ratios compare CPU time of the painting thread)
// - the full repaint against the least a painter can do for the same page:
//   one QPainter drawing the same bitmaps into the same rectangles and the
//   same texts from shaped texts prepared beforehand, into the same image;
// - the refresh tick after one displayed value changed against a full repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QStaticText>
#include <cstdlib>
#include <vector>

#include "canvas/bitmaps.h"
#include "canvas/qt_canvas.h"
#include "cpu_time.h"
#include "full_page.h"
#include "qt_bench_main.h"
#include "ratio.h"
#include "runtime/paint.h"
#include "screen/cp932.h"

namespace kestrel {
namespace {

// The page, its images OFF-LINE and the Qt canvas it is painted on.
struct QtPage {
    QtPage() {
        bench::fill_full_page(*doc);
        for (uint32_t w = 0; w < 1000; ++w)
            plc->images.store('D', w, static_cast<uint16_t>(w * 77));
        plc->set_mode(Mode::kOffline);
    }
    void paint(bool drawing = false) {
        canvas.clear();
        paint_page(canvas, PaintSources{*doc, plc->images, rt, chars, entries, drawing, 1});
        benchmark::DoNotOptimize(canvas.take_dirty());
    }
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    RuntimeState rt;
    CharDisplay chars;
    KeypadEntries entries;
    QImage image{896, 600, QImage::Format_RGB32};
    QtCanvas canvas{image};
};

void paint_full_page_qt(benchmark::State& state) {
    QtPage page;
    const bool drawing = state.range(0) != 0;
    for (auto _ : state)
        page.paint(drawing);
    state.SetLabel(drawing ? "drawing mode, tag numbers" : "OFF-LINE, values from the images");
}
BENCHMARK(paint_full_page_qt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a paint asks of the canvas, kept to be drawn again by a bare painter.
class OpRecorder : public Canvas {
  public:
    struct Op {
        enum Kind { kBitmap, kText, kLine } kind = kBitmap;
        int bitmap = 0;
        QRect rect;  // a bitmap's target, a tag text's opaque box; empty for a transparent text
        QPoint from, to;
        QStaticText text;
    };
    std::vector<Op> ops;

    explicit OpRecorder(const QFont& tag_font) : tag_font_(tag_font), tag_metrics_(tag_font) {}

    void draw_bitmap(int id, int x, int y, int w, int h) override {
        ops.push_back(Op{Op::kBitmap, id, QRect(x, y, w, h), {}, {}, {}});
    }
    void draw_tag_text(int x, int y, std::string_view text) override {
        const QString s = qs(text);
        QStaticText st(s);
        st.prepare(QTransform(), tag_font_);
        ops.push_back(Op{Op::kText,
                         0,
                         QRect(x, y, tag_metrics_.horizontalAdvance(s), tag_metrics_.height()),
                         QPoint(x, y),
                         {},
                         st});
    }
    void draw_text_in_rect(const Rect& r, std::string_view text, bool) override {
        QStaticText st(qs(text));
        st.prepare(QTransform(), QFont());
        ops.push_back(Op{Op::kText, 0, QRect(), QPoint(r.left, r.top), {}, st});
    }
    void draw_line(int x1, int y1, int x2, int y2) override {
        ops.push_back(Op{Op::kLine, 0, {}, QPoint(x1, y1), QPoint(x2, y2), {}});
    }
    void draw_overlay_text(int, int, std::string_view) override {}
    void clear() override {}

    // The recorded page by one painter.
    void replay(QImage& image) const {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setPen(Qt::black);
        for (const Op& op : ops) {
            switch (op.kind) {
                case Op::kBitmap:
                    p.drawImage(op.rect, tag_bitmap(op.bitmap));
                    break;
                case Op::kText:
                    if (!op.rect.isEmpty()) p.fillRect(op.rect, Qt::white);
                    p.setFont(op.rect.isEmpty() ? QFont() : tag_font_);
                    p.drawStaticText(op.from, op.text);
                    break;
                case Op::kLine:
                    p.drawLine(op.from, op.to);
                    break;
            }
        }
    }

  private:
    static QString qs(std::string_view text) {
        return QString::fromStdString(cp932_to_utf8_lossy(text));
    }
    QFont tag_font_;
    QFontMetrics tag_metrics_;
};

// Microseconds of this thread's CPU time per call of `f`, over `n` calls (the
// machine may be busy with other work; a paint uses one thread).
template <typename F>
double us_per_call(int n, F f) {
    const double t0 = thread_cpu_seconds();
    for (int i = 0; i < n; ++i)
        f();
    return 1e6 * (thread_cpu_seconds() - t0) / n;
}

// `measured` against `reference` in nine interleaved rounds of 100 calls:
// the medians of each one's microseconds per call and of their ratio.
struct Against {
    double measured_us, reference_us, ratio;
};
template <typename M, typename R>
Against in_rounds(benchmark::State& state, M measured, R reference) {
    std::vector<double> ratios, m_us, r_us;
    for (auto _ : state) {
        for (int round = 0; round < 9; ++round) {
            m_us.push_back(us_per_call(100, measured));
            r_us.push_back(us_per_call(100, reference));
            ratios.push_back(m_us.back() / r_us.back());
        }
    }
    return {median_of(m_us), median_of(r_us), median_of(ratios)};
}

void BM_FullPaintVsPlainQPainter(benchmark::State& state) {
    QtPage page;
    OpRecorder recorder(tag_font());
    paint_page(recorder, PaintSources{*page.doc, page.plc->images, page.rt, page.chars,
                                      page.entries, false, 0});
    QImage plain(page.image.size(), page.image.format());
    const Against a = in_rounds(
        state, [&] { page.paint(); }, [&] { recorder.replay(plain); });
    state.counters["full_paint_us"] = a.measured_us;
    state.counters["plain_qpainter_us"] = a.reference_us;
    state.counters["draw_calls"] = static_cast<double>(recorder.ops.size());
    report_ratio("full_paint_vs_plain_qpainter", a.ratio, "<=", 1.3);
}
BENCHMARK(BM_FullPaintVsPlainQPainter)->Iterations(1)->Unit(benchmark::kMillisecond);

class QuietHost : public RefreshHost {
  public:
    void set_status_text(const std::string&) override {}
    void full_repaint() override {}
};

void BM_ChangedValueRepaintVsFull(benchmark::State& state) {
    QtPage page;
    page.paint();
    QuietHost host;
    const RefreshTarget target{page.canvas, page.chars, page.entries, host};
    // Slot 4 is a 16-bit output on D40: one value changes per tick.
    uint16_t value = 0;
    const auto tick = [&] {
        page.plc->images.store('D', 40, ++value);
        refresh_tick(*page.doc, *page.plc, page.rt, target);
        benchmark::DoNotOptimize(page.canvas.take_dirty());
    };
    const Against a = in_rounds(state, tick, [&] { page.paint(); });
    state.counters["changed_value_tick_us"] = a.measured_us;
    state.counters["full_paint_us"] = a.reference_us;
    report_ratio("changed_value_repaint_vs_full", a.ratio, "<=", 0.2);
}
BENCHMARK(BM_ChangedValueRepaintVsFull)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    return kestrel::run_qt_benchmarks(argc, argv);
}
