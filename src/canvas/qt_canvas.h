// The Canvas over a QImage: the page widget's picture of the client area.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QRect>

#include "runtime/canvas.h"

namespace kestrel {

// The tag font: IPAGothic at 16 px, 8 px per half-width character.
QFont tag_font();

class QtCanvas : public Canvas {
  public:
    explicit QtCanvas(QImage& image);

    void draw_bitmap(int bitmap_id, int x, int y, int width, int height) override;
    void draw_tag_text(int x, int y, std::string_view text) override;
    void draw_text_in_rect(const Rect& rect, std::string_view text, bool centred) override;
    void draw_line(int x1, int y1, int x2, int y2) override;
    void draw_overlay_text(int x, int y, std::string_view text) override;
    void clear() override;
    void draw_pressed(const Rect& face) override;
    void draw_marks(std::span<const Rect> dashed, std::span<const Rect> handles) override;

    // The part of the image changed since the last take; the widget updates it.
    QRect take_dirty();

  private:
    void mark(const QRect& r);
    QImage& image_;
    QRect dirty_;
    // The tag font lives as long as the canvas, like the window's font handle.
    QFont tag_font_;
    QFontMetrics tag_metrics_;
};

}  // namespace kestrel
