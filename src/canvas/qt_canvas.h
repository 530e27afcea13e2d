// The Canvas over a QImage: the page widget's picture of the client area.
#pragma once

#include <functional>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QStaticText>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "runtime/canvas.h"

namespace kestrel {

// The tag font: IPAGothic at 16 px, 8 px per half-width character.
QFont tag_font();

// The drawing calls share one painter on the image, begun at the first call
// and ended by take_dirty() or finish(): a page paint is one painter's work.
// Texts are shaped once and kept (by their bytes, font and box; an edited text
// is another key), and each bitmap is kept stretched to the sizes it is drawn at.
class QtCanvas : public Canvas {
  public:
    explicit QtCanvas(QImage& image);
    ~QtCanvas() override;
    QtCanvas(const QtCanvas&) = delete;
    QtCanvas& operator=(const QtCanvas&) = delete;

    void draw_bitmap(int bitmap_id, int x, int y, int width, int height) override;
    void draw_tag_text(int x, int y, std::string_view text) override;
    void draw_text_in_rect(const Rect& rect, std::string_view text, bool centred) override;
    void draw_line(int x1, int y1, int x2, int y2) override;
    void draw_overlay_text(int x, int y, std::string_view text) override;
    void clear() override;
    void draw_pressed(const Rect& face) override;
    // Sounds through `sound`, which the window gives (the canvas has no widgets).
    void beep() override {
        if (sound_) sound_();
    }
    void set_beep(std::function<void()> sound) { sound_ = std::move(sound); }
    void draw_stale(const Rect& area) override;
    void draw_marks(std::span<const Rect> dashed, std::span<const Rect> handles) override;

    // The part of the image changed since the last take; the widget updates it.
    // Ends the painter.
    QRect take_dirty();
    // Ends the painter, so that the image may be shown, copied or replaced.
    void finish();

  private:
    enum class Font { kNone, kTag, kDefault };
    enum class TextKind : char { kTag = 't', kInRect = 'r', kOverlay = 'o' };
    struct Shaped {
        QStaticText text;
        int width = 0;  // tag and overlay texts: the opaque box's width
    };

    void mark(const QRect& r);
    QPainter& painter();
    void use_font(Font font);
    // The text shaped in its font (and, in a box, aligned in it), kept by key.
    const Shaped& shaped(TextKind kind, std::string_view text, int box_width, bool centred);

    QImage& image_;
    std::function<void()> sound_;
    QRect dirty_;
    // The tag font lives as long as the canvas, like the window's font handle.
    QFont tag_font_;
    QFontMetrics tag_metrics_;
    QFont default_font_;
    QFontMetrics default_metrics_;
    QPainter painter_;
    Font font_ = Font::kNone;
    std::unordered_map<std::string, Shaped> texts_;
    std::string key_;  // reused for every look-up
    std::map<std::tuple<int, int, int>, QImage> stretched_;
};

}  // namespace kestrel
