// The trend's strip chart: time across, each trace in its own colour and
// scale, a grid, the legend with every trace's newest value, and a cursor
// that reads every trace at the pointer. The mouse wheel zooms the time axis,
// a drag scrolls back through the history. Painting reads the history as
// min/max pixel columns, so its cost follows the width, not the history.
#pragma once

#include <QWidget>
#include <optional>

#include "runtime/trend_model.h"

class QPainter;

namespace kestrel {

// Paints the chart of `model` into `area`; with a cursor, the line at that x
// and the values there.
void paint_trend(QPainter& painter, const QRect& area, const TrendModel& model,
                 std::optional<int> cursor_x);

class TrendChart : public QWidget {
    Q_OBJECT

  public:
    TrendChart(QWidget* parent, TrendModel& model);
    QSize sizeHint() const override { return {900, 420}; }

  signals:
    // The view moved by the user's hand (zoom, drag): the pause state may have changed.
    void view_changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    TrendModel& model_;
    std::optional<int> cursor_x_;
    std::optional<int> drag_x_;
};

}  // namespace kestrel
