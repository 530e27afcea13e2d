// Designing on the page: undo and redo of a step that moved 100 items, and a
// drag frame with all 200 items of a full page selected (the items moved, the
// page painted with their outlines and handles) against the plain paint of
// the same page onto the real Qt canvas.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "canvas/qt_canvas.h"
#include "full_page.h"
#include "ratio.h"
#include "runtime/design.h"
#include "runtime/paint.h"
#include "runtime/undo_history.h"

namespace kestrel {
namespace {

// Returns the mean milliseconds per call of `run`, timing all `repeats` calls as one steady-clock
// span, so the cost of reading the clock is spread over the calls.
double ms_of(const std::function<void()>& run, int repeats) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
               .count() /
           repeats;
}

constexpr int kRounds = 15;

// Times undoing and redoing one committed step that moved every tag slot on a full page. Each undo
// and redo is timed on its own and averaged over 100 pairs per round. The median of the rounds is
// then held to a 1 ms budget.
void undo_redo() {
    auto doc = make_screen_document();
    bench::fill_full_page(*doc);
    UndoHistory history;
    history.reset(*doc, true);
    DesignModel design;
    design.set_page_area(896, 600);
    std::vector<ItemRef> tags;
    for (int i = 0; i < kSlotsPerPage; ++i)
        tags.push_back({ItemKind::kTag, i});
    design.set_selection(tags);
    // If the nudge or the commit returns false, there is no step to undo, so the run exits with
    // status 1 rather than time empty calls.
    if (!design.nudge(*doc, 0, 8) ||
        !history.commit(*doc, "移動 (100 個)", 0, CommitScope{0, false})) {
        std::fprintf(stderr, "the move changed nothing\n");
        std::exit(1);
    }
    std::vector<double> undo, redo;
    for (int round = 0; round < kRounds; ++round) {
        double u = 0, r = 0;
        // Undo and redo alternate, so each undo has the move to take back and each redo has it to
        // reapply; each pair leaves the page as it started.
        for (int i = 0; i < 100; ++i) {
            u += ms_of([&] { history.undo(*doc); }, 1);
            r += ms_of([&] { history.redo(*doc); }, 1);
        }
        undo.push_back(u / 100);
        redo.push_back(r / 100);
    }
    std::printf("undo of a 100-item move %.4f ms, redo %.4f ms (medians of %d rounds)\n",
                median_of(undo), median_of(redo), kRounds);
    // The value is the median in milliseconds, so comparing it to 1.0 compares it to the 1 ms in
    // the name.
    report_ratio("design_undo_100_items/1ms", median_of(undo), "<=", 1.0);
    report_ratio("design_redo_100_items/1ms", median_of(redo), "<=", 1.0);
}

// Compares a drag frame with every item selected against a plain paint of the same page. The drag
// frame is a move plus a paint plus the selection's outlines and handles. Both are timed in the
// same round, and the ratio is taken within that round.
void drag_frame() {
    auto doc = make_screen_document();
    bench::fill_full_page(*doc);
    auto plc = make_plc_shared();
    RuntimeState rt;
    CharDisplay chars;
    KeypadEntries entries;
    QImage image(896, 600, QImage::Format_RGB32);
    QtCanvas canvas(image);
    const auto paint = [&] {
        canvas.clear();
        paint_page(canvas, PaintSources{*doc, plc->images, rt, chars, entries, true, 0});
    };
    DesignModel design;
    design.set_page_area(896, 600);
    design.select_all(*doc);
    const std::size_t selected = design.selection().size();
    const PixelBox first = item_box(*doc, 0, design.selection().front());
    // The press lands 2 px inside the first selected item's box, so the pointer starts on an item.
    design.press(*doc, first.x + 2, first.y + 2, {});
    int step = 0;
    const auto frame = [&] {
        // The pointer goes to and fro, so every frame moves all the items.
        step = (step + 1) % 4;
        // With step cycling 1, 2, 3, 0, x runs +10, +18, +26, +2 from the box's left edge, never
        // repeating the previous frame's position.
        design.move(*doc, first.x + 2 + step * 8, first.y + 2, {});
        paint();
        design.draw(canvas, *doc);
    };
    std::vector<double> ratios, frames, plains;
    for (int round = 0; round < kRounds; ++round) {
        const double plain = ms_of(paint, 10);
        const double dragged = ms_of(frame, 10);
        plains.push_back(plain);
        frames.push_back(dragged);
        ratios.push_back(dragged / plain);
    }
    // The drag is cancelled only after all rounds, so every timed frame is part of one drag.
    design.cancel_drag(*doc);
    std::printf("drag frame with %zu items selected %.3f ms, plain paint %.3f ms (medians)\n",
                selected, median_of(frames), median_of(plains));
    report_ratio("design_drag_frame_200/plain_paint", median_of(ratios), "<=", 2.0);
    // The frame median divided by 16 ms shows whether a drag frame fits a 16 ms display frame.
    report_ratio("design_drag_frame_200/16ms", median_of(frames) / 16.0, "<=", 1.0);
}

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when none is set, so the benchmark runs without a
    // display but keeps a chosen platform.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    kestrel::undo_redo();
    kestrel::drag_frame();
    return 0;
}
