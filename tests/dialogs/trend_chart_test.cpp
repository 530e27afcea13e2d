// The chart as it is painted, read back pixel by pixel: a trace with steep
// jumps between neighbouring columns stays one joined line, a spike one sample
// wide keeps its peak, and a failed exchange breaks the line; the same on a
// screen of twice the density, where the chart is drawn scaled.
#include "dialogs/trend_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

namespace kestrel {
namespace {

constexpr QRgb kTrace = qRgb(0xFF, 0, 0);
constexpr int kSamples = 3000;

bool is_trace(const QImage& image, int x, int y) {
    return (image.pixel(x, y) & 0xFFFFFF) == (kTrace & 0xFFFFFF);
}

struct Case {
    const char* name;
    TrendKind kind;
    double scale;  // device pixels per pixel
};

TEST(TrendChart, ATraceStaysJoinedKeepsItsSpikeAndBreaksAtAFailure) {
    const Case cases[] = {{"word", TrendKind::kWord, 1},
                          {"bit", TrendKind::kBit, 1},
                          {"word on a dense screen", TrendKind::kWord, 2},
                          {"bit on a dense screen", TrendKind::kBit, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plc = make_plc_shared();
        TrendModel model(*plc);
        TrendSet set;
        TrendTrace trace{{DeviceField::of(c.kind == TrendKind::kBit ? 'M' : 'D', 0), c.kind},
                         TrendFormat::kSigned,
                         0xFF0000};
        trace.auto_scale = false;
        trace.scale_min = 0;
        trace.scale_max = 1000;
        set.traces = {trace};
        ASSERT_TRUE(model.apply(set));
        model.open();
        // Six samples a pixel column: a wave steep enough that the line between
        // neighbouring columns spans many rows (a bit changing every seven
        // samples), a spike one sample wide, and a hundred failed exchanges.
        constexpr int kSpike = 2400, kFailFrom = 1500, kFailTo = 1600;
        TrendSample s;
        s.generation = plc->trend_entry.generation();
        for (int k = 0; k < kSamples; ++k) {
            s.time_us = int64_t{k} * 10'000;
            s.ok = k < kFailFrom || k >= kFailTo;
            const double wave = 500 + 350 * std::sin(k * 2 * std::numbers::pi / 48);
            s.raw[0] = c.kind == TrendKind::kBit ? (k / 7) % 2
                       : k == kSpike             ? 1000
                                                 : static_cast<uint32_t>(wave);
            ASSERT_TRUE(plc->trend_samples.push(s) || (model.poll(), plc->trend_samples.push(s)));
        }
        model.poll();
        model.zoom(kSamples * 10'000.0 / static_cast<double>(model.span_us()), 1.0);

        const QRect area(0, 0, 576, 300);
        QImage image(area.size() * c.scale, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.scale(c.scale, c.scale);
        paint_trend(painter, area, model, std::nullopt);
        painter.end();

        // Each pixel column's rows of the trace, right of the scale's labels
        // and the legend's colour mark (which are drawn in the trace's colour too).
        std::vector<std::optional<std::pair<int, int>>> rows(image.width());
        for (int x = static_cast<int>(100 * c.scale); x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (is_trace(image, x, y)) rows[x] = {rows[x] ? rows[x]->first : y, y};
        int pieces = 0, top = image.height();
        for (int x = 0; x < image.width(); ++x) {
            if (!rows[x]) continue;
            top = std::min(top, rows[x]->first);
            if (x == 0 || !rows[x - 1]) {
                ++pieces;
                continue;
            }
            // Neighbouring columns touch: no hole in a steep line.
            SCOPED_TRACE("column " + std::to_string(x));
            EXPECT_LE(rows[x]->first, rows[x - 1]->second + 1);
            EXPECT_LE(rows[x - 1]->first, rows[x]->second + 1);
        }
        EXPECT_EQ(pieces, 2);  // before the failure and after it
        if (c.kind == TrendKind::kWord) {
            // The spike reaches the top of the scale; the jumps stay well below it.
            int spike_columns = 0;
            for (int x = 0; x < image.width(); ++x)
                spike_columns += rows[x] && rows[x]->first < top + 20 * c.scale;
            EXPECT_GE(spike_columns, 1);
            EXPECT_LE(spike_columns, 3 * c.scale);
            EXPECT_LE(top, 10 * c.scale);
        }
    }
}

}  // namespace
}  // namespace kestrel
