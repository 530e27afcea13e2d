#include "canvas/qt_canvas.h"

#include <QPainter>

#include "canvas/bitmaps.h"
#include "screen/cp932.h"

namespace kestrel {

namespace {

QString from_cp932(std::string_view text) {
    return QString::fromStdString(cp932_to_utf8_lossy(text));
}

// Tag texts are drawn byte for byte at a fixed pitch: a control byte (a NUL
// from a device word, say) shows as a space instead of a box.
QString tag_text(std::string_view text) {
    QString s = from_cp932(text);
    for (QChar& c : s) {
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    }
    return s;
}

}  // namespace

QFont tag_font() {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(16);
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::TypeWriter);
    f.setKerning(false);
    return f;
}

QtCanvas::QtCanvas(QImage& image) : image_(image), tag_font_(tag_font()), tag_metrics_(tag_font_) {}

void QtCanvas::mark(const QRect& r) {
    dirty_ = dirty_.united(r);
}

QRect QtCanvas::take_dirty() {
    QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

void QtCanvas::clear() {
    image_.fill(Qt::white);
    mark(image_.rect());
}

void QtCanvas::draw_bitmap(int bitmap_id, int x, int y, int width, int height) {
    const QImage& bmp = tag_bitmap(bitmap_id);
    if (bmp.isNull() || width <= 0 || height <= 0) return;
    QPainter p(&image_);
    const QRect target(x, y, width, height);
    p.drawImage(target, bmp);
    mark(target);
}

void QtCanvas::draw_tag_text(int x, int y, std::string_view text) {
    QPainter p(&image_);
    p.setFont(tag_font_);
    const QFontMetrics& fm = tag_metrics_;
    const QString s = tag_text(text);
    const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(QPoint(x, y + fm.ascent()), s);
    mark(box);
}

void QtCanvas::draw_text_in_rect(const Rect& rect, std::string_view text, bool centred) {
    const QRect r(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    if (!r.isValid()) return;
    QPainter p(&image_);
    p.setClipRect(r);
    p.setPen(Qt::black);
    QString s = from_cp932(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Screens rely on the platform's prefix rule: "&R" shows an underlined R,
    // "&&" one '&'. ('&' is never the second byte of a CP932 character.)
    p.drawText(
        r, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextShowMnemonic, s);
    mark(r);
}

void QtCanvas::draw_pressed(const Rect& face) {
    if (face.right <= face.left || face.bottom <= face.top) return;
    const QRect r = QRect(QPoint(face.left, face.top), QPoint(face.right - 1, face.bottom - 1))
                        .intersected(image_.rect());
    if (r.isEmpty()) return;
    QPainter p(&image_);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, Qt::white);
    mark(r);
}

void QtCanvas::draw_line(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    QPainter p(&image_);
    p.setPen(QPen(Qt::black, 1));
    // The end point itself is not drawn: stop one pixel short along the major axis.
    const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    const int64_t steps = std::max(std::abs(dx), std::abs(dy));
    const double ex = x1 + dx * double(steps - 1) / steps;
    const double ey = y1 + dy * double(steps - 1) / steps;
    p.drawLine(QPointF(x1, y1), QPointF(ex, ey));
    mark(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)),
               QPoint(std::max(x1, x2), std::max(y1, y2))));
}

void QtCanvas::draw_overlay_text(int x, int y, std::string_view text) {
    QPainter p(&image_);
    const QFontMetrics fm(p.font());
    const QString s = from_cp932(text);
    const QRect box(x, y, fm.horizontalAdvance(s), fm.height());
    p.fillRect(box, Qt::black);
    p.setPen(Qt::white);
    p.drawText(QPoint(x, y + fm.ascent()), s);
    mark(box);
}

}  // namespace kestrel

namespace kestrel {

void QtCanvas::draw_marks(std::span<const Rect> dashed, std::span<const Rect> handles) {
    // One painter for every mark: a drag repaints all of them each frame.
    QPainter p(&image_);
    const QColor blue(0, 90, 220);
    // Blue dashes over white gaps: seen on white, black lines and bitmaps alike.
    const QPen gaps(Qt::white, 1);
    const QPen dashes(blue, 1, Qt::DashLine);
    for (const Rect& d : dashed) {
        const QRect r = QRect(QPoint(d.left, d.top), QPoint(d.right, d.bottom)).normalized();
        p.setPen(gaps);
        p.drawRect(r);
        p.setPen(dashes);
        p.drawRect(r);
        mark(r.adjusted(-1, -1, 1, 1));
    }
    // A handle: a blue square in a white rim, both plain fills (the fast path).
    for (const Rect& h : handles) {
        const QRect r(QPoint(h.left, h.top), QPoint(h.right - 1, h.bottom - 1));
        p.fillRect(r, Qt::white);
        p.fillRect(r.adjusted(1, 1, -1, -1), blue);
        mark(r);
    }
}

}  // namespace kestrel
