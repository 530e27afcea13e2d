#include "dialogs/trend_chart.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrel {

namespace {

constexpr int kLeft = 64;  // the first trace's value labels
constexpr int kRight = 12;
constexpr int kTop = 8;
constexpr int kBottom = 24;         // the time labels
constexpr int kValueLines = 4;      // horizontal grid divisions
constexpr double kWheelZoom = 0.8;  // one wheel step in: the span times this

const QColor kBackground(0xFF, 0xFF, 0xFF);
const QColor kGrid(0xDD, 0xDD, 0xDD);
const QColor kGapBand(0xFF, 0xD8, 0xD8);
const QColor kCursor(0x55, 0x55, 0x55);

QColor colour_of(uint32_t rgb) {
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A time step for the grid of about `span_us / 8` that reads well.
int64_t grid_step_us(int64_t span_us) {
    static constexpr int64_t kSteps[] = {
        10'000,        20'000,        50'000,         100'000,        200'000,       500'000,
        1'000'000,     2'000'000,     5'000'000,      10'000'000,     15'000'000,    30'000'000,
        60'000'000,    120'000'000,   300'000'000,    600'000'000,    900'000'000,   1'800'000'000,
        3'600'000'000, 7'200'000'000, 21'600'000'000, 43'200'000'000, 86'400'000'000};
    for (int64_t step : kSteps)
        if (span_us / step <= 8) return step;
    return kSteps[std::size(kSteps) - 1];
}

// The pixel rows a one-pixel line lights between the centres of two
// neighbouring columns, from y1 in the left one to y2 in the right one (for a
// bit, a step: across at y1, then down or up to y2). A steep line changes
// column halfway; a flat one lights the row of each end.
struct NeighbourRows {
    int left_top, left_bottom, right_top, right_bottom;
};

NeighbourRows neighbour_rows(double y1, double y2, bool step) {
    const int r1 = static_cast<int>(std::floor(y1));
    const int r2 = static_cast<int>(std::floor(y2));
    if (step) return {r1, r1, std::min(r1, r2), std::max(r1, r2)};
    if (std::fabs(y2 - y1) <= 1) return {r1, r1, r2, r2};
    const double mid = (y1 + y2) / 2;
    if (y1 < y2) {
        const int right_top = std::max(r1 + 1, static_cast<int>(std::ceil(mid - 0.5)));
        return {r1, right_top - 1, right_top, r2};
    }
    const int right_bottom = std::min(r1 - 1, static_cast<int>(std::floor(mid - 0.5)));
    return {right_bottom + 1, r1, r2, right_bottom};
}

}  // namespace

void paint_trend(QPainter& painter, const QRect& area, const TrendModel& model,
                 std::optional<int> cursor_x) {
    painter.fillRect(area, kBackground);
    const QRect plot = area.adjusted(kLeft, kTop, -kRight, -kBottom);
    if (plot.width() < 2 || plot.height() < 2) return;
    const TrendHistory& history = model.history();
    const int width = plot.width();
    const int64_t t1 = model.end_us();
    const int64_t span = model.span_us();
    const int64_t t0 = t1 - span;
    const auto x_of = [&](int64_t t) {
        return plot.left() + static_cast<double>(t - t0) * width / static_cast<double>(span);
    };
    const std::vector<std::size_t> bounds = history.column_bounds(t0, t1, width);
    const int traces = history.traces();
    std::vector<std::vector<TrendColumn>> columns(static_cast<std::size_t>(traces),
                                                  std::vector<TrendColumn>(width));
    for (int t = 0; t < traces; ++t)
        history.decimate(t, bounds, columns[t]);

    // A failed exchange: a band behind every trace, from the last value before
    // it to the first one after it.
    if (traces > 0) {
        const auto band = [&](int from, int to) {
            painter.fillRect(plot.left() + from, plot.top(), std::max(1, to - from + 1),
                             plot.height(), kGapBand);
        };
        std::optional<int> gap_from;
        int last_value = 0;
        for (int x = 0; x < width; ++x) {
            const TrendColumn& c = columns[0][x];
            if (c.gap && !gap_from) gap_from = c.any && !c.gap_before ? x : last_value;
            if (!c.any) continue;
            if (gap_from) band(*gap_from, x);
            gap_from.reset();
            last_value = x;
            if (c.gap_after) gap_from = x;
        }
        if (gap_from) band(*gap_from, width - 1);
    }

    // Grid and time labels.
    const QFontMetrics metrics(painter.font());
    painter.setPen(kGrid);
    for (int i = 0; i <= kValueLines; ++i) {
        const int y = plot.top() + plot.height() * i / kValueLines;
        painter.drawLine(plot.left(), y, plot.right(), y);
    }
    for (const int64_t t : model.time_grid(grid_step_us(span))) {
        const int x = static_cast<int>(std::lround(x_of(t)));
        painter.setPen(kGrid);
        painter.drawLine(x, plot.top(), x, plot.bottom());
        painter.setPen(Qt::black);
        const QString label = QString::fromStdString(model.time_label(t));
        painter.drawText(x - metrics.horizontalAdvance(label) / 2,
                         plot.bottom() + metrics.ascent() + 4, label);
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));

    // The traces: in each column the pixels from its maximum down to its
    // minimum, and a line from one column's last value to the next one's first
    // (a step for a bit) unless a failed exchange lies between them. Between
    // neighbouring columns that line's pixels join the columns' own, so each
    // column is one run of pixels, and the runs are filled as one batch of
    // rectangles one pixel wide: the raster engine fills those much faster than
    // it strokes lines pixel by pixel. Where a pixel here is more than one on
    // the device (a high-density screen), everything stays lines one device
    // pixel wide.
    const bool device_pixels = painter.deviceTransform().type() <= QTransform::TxTranslate;
    const auto& set = model.set();
    std::vector<QLineF> lines;
    std::vector<QRect> runs;
    for (int t = 0; t < traces; ++t) {
        const auto [lo, hi] = model.value_range(t, columns[t]);
        const double scale = plot.height() / (hi - lo);
        const auto y_of = [&](int64_t v) {
            return std::clamp(plot.bottom() - (static_cast<double>(v) - lo) * scale,
                              static_cast<double>(plot.top()), static_cast<double>(plot.bottom()));
        };
        // Column x's rows from y1 to y2: those a one-pixel line covers.
        const auto run = [&](int x, double y1, double y2) {
            if (!device_pixels) {
                const double px = plot.left() + x + 0.5;
                lines.emplace_back(px, y1, px, y2);
                return;
            }
            const int top = static_cast<int>(std::floor(std::min(y1, y2)));
            const int bottom = static_cast<int>(std::floor(std::max(y1, y2)));
            runs.emplace_back(plot.left() + x, top, 1, bottom - top + 1);
        };
        const auto widen = [](QRect& run, int top, int bottom) {
            run.setTop(std::min(run.top(), top));
            run.setBottom(std::max(run.bottom(), bottom));
        };
        const bool bit = set.traces[t].point.kind == TrendKind::kBit;
        lines.clear();
        runs.clear();
        bool pen_down = false;
        int last_x = 0;
        double last_y = 0;
        for (int x = 0; x < width; ++x) {
            const TrendColumn& c = columns[t][x];
            if (!c.any) {
                if (c.gap) pen_down = false;
                continue;
            }
            const double first_y = y_of(c.first);
            const double min_y = y_of(c.min), max_y = y_of(c.max);
            if (!pen_down || c.gap_before) {
                run(x, min_y, max_y);
            } else if (device_pixels && last_x + 1 == x) {
                const NeighbourRows rows = neighbour_rows(last_y, first_y, bit);
                widen(runs.back(), rows.left_top, rows.left_bottom);
                run(x, min_y, max_y);
                widen(runs.back(), rows.right_top, rows.right_bottom);
            } else {
                const double from = plot.left() + last_x + 0.5, to = plot.left() + x + 0.5;
                if (bit) {
                    lines.emplace_back(from, last_y, to, last_y);
                    run(x, last_y, first_y);
                } else {
                    lines.emplace_back(from, last_y, to, first_y);
                }
                run(x, min_y, max_y);
            }
            last_x = x;
            last_y = y_of(c.last);
            pen_down = !c.gap_after;
        }
        const QColor colour = colour_of(set.traces[t].colour);
        painter.setPen(QPen(colour, 0));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRects(runs.data(), static_cast<int>(runs.size()));
        painter.setBrush(Qt::NoBrush);
        if (t == 0) {
            // The first trace's scale on the left.
            painter.setPen(colour_of(set.traces[0].colour));
            for (int i = 0; i <= kValueLines; ++i) {
                const double v = hi - (hi - lo) * i / kValueLines;
                const QString label =
                    QString::fromStdString(value_axis_label(v, (hi - lo) / kValueLines));
                const int y = plot.top() + plot.height() * i / kValueLines;
                painter.drawText(plot.left() - 6 - metrics.horizontalAdvance(label),
                                 y + metrics.ascent() / 2, label);
            }
        }
    }

    // The legend: each trace's colour, device and newest value.
    int legend_width = 0;
    for (int t = 0; t < traces; ++t)
        legend_width = std::max(
            legend_width, metrics.horizontalAdvance(QString::fromStdString(model.legend_text(t))));
    if (traces > 0) {
        const int line = metrics.height();
        const QRect box(plot.left() + 6, plot.top() + 6, legend_width + 30, line * traces + 8);
        painter.fillRect(box, QColor(255, 255, 255, 220));
        painter.setPen(kGrid);
        painter.drawRect(box);
        for (int t = 0; t < traces; ++t) {
            const int y = box.top() + 4 + line * t;
            painter.fillRect(box.left() + 6, y + line / 2 - 2, 14, 4,
                             colour_of(set.traces[t].colour));
            painter.setPen(Qt::black);
            painter.drawText(box.left() + 26, y + metrics.ascent(),
                             QString::fromStdString(model.legend_text(t)));
        }
    }

    // The cursor: a line at the pointer and every trace's value there.
    if (cursor_x && *cursor_x >= plot.left() && *cursor_x <= plot.right() && traces > 0) {
        painter.setPen(QPen(kCursor, 1, Qt::DashLine));
        painter.drawLine(*cursor_x, plot.top(), *cursor_x, plot.bottom());
        const int64_t t = t0 + static_cast<int64_t>(static_cast<double>(*cursor_x - plot.left()) *
                                                    static_cast<double>(span) / width);
        const QString text = QString::fromStdString(model.cursor_text(t));
        const int w = metrics.horizontalAdvance(text) + 10;
        const int x =
            std::clamp(*cursor_x + 8, plot.left(), std::max(plot.left(), plot.right() - w));
        const QRect box(x, plot.bottom() - metrics.height() - 10, w, metrics.height() + 4);
        painter.fillRect(box, QColor(255, 255, 224, 235));
        painter.setPen(Qt::black);
        painter.drawRect(box);
        painter.drawText(box.left() + 5, box.top() + 2 + metrics.ascent(), text);
    }
}

TrendChart::TrendChart(QWidget* parent, TrendModel& model) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("trendChart"));
    setMouseTracking(true);
    setMinimumSize(320, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_trend(painter, rect(), model_, cursor_x_);
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) drag_x_ = static_cast<int>(event->position().x());
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x());
    if (drag_x_ && (event->buttons() & Qt::LeftButton)) {
        const int plot_width = std::max(1, width() - kLeft - kRight);
        // Dragging right brings earlier samples into view.
        model_.scroll(-static_cast<int64_t>(static_cast<double>(x - *drag_x_) *
                                            static_cast<double>(model_.span_us()) / plot_width));
        drag_x_ = x;
        emit view_changed();
    }
    cursor_x_ = x;
    update();
}

void TrendChart::mouseReleaseEvent(QMouseEvent*) {
    drag_x_.reset();
}

void TrendChart::leaveEvent(QEvent*) {
    cursor_x_.reset();
    update();
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    const int plot_width = std::max(1, width() - kLeft - kRight);
    const double anchor = (event->position().x() - kLeft) / plot_width;
    model_.zoom(std::pow(kWheelZoom, steps), anchor);
    emit view_changed();
    update();
}

}  // namespace kestrel
