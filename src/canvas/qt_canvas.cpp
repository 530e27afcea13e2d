#include "canvas/qt_canvas.h"

#include <QPainter>
#include <QTextOption>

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

QtCanvas::QtCanvas(QImage& image)
    : image_(image),
      tag_font_(tag_font()),
      tag_metrics_(tag_font_),
      default_metrics_(default_font_) {}

QtCanvas::~QtCanvas() {
    finish();
}

QPainter& QtCanvas::painter() {
    if (!painter_.isActive()) {
        painter_.begin(&image_);
        font_ = Font::kNone;
    }
    return painter_;
}

void QtCanvas::finish() {
    if (painter_.isActive()) painter_.end();
}

void QtCanvas::use_font(Font font) {
    if (font_ == font) return;
    painter_.setFont(font == Font::kTag ? tag_font_ : default_font_);
    font_ = font;
}

const QtCanvas::Shaped& QtCanvas::shaped(TextKind kind, std::string_view text, int box_width,
                                         bool centred) {
    key_.assign(1, static_cast<char>(kind));
    key_.append(reinterpret_cast<const char*>(&box_width), sizeof box_width);
    key_ += centred ? 'c' : 'l';
    key_.append(text);
    if (const auto it = texts_.find(key_); it != texts_.end()) return it->second;

    // A screen has a few hundred texts; values come and go, so the kept ones
    // are dropped together now and then rather than counted one by one.
    constexpr std::size_t kKeptTexts = 4096;
    if (texts_.size() >= kKeptTexts) texts_.clear();
    Shaped s;
    const QFont& font = kind == TextKind::kTag ? tag_font_ : default_font_;
    const QFontMetrics& fm = kind == TextKind::kTag ? tag_metrics_ : default_metrics_;
    QString q = kind == TextKind::kTag ? tag_text(text) : from_cp932(text);
    if (kind == TextKind::kInRect) {
        q.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        QTextOption option(centred ? Qt::AlignHCenter : Qt::AlignLeft);
        option.setWrapMode(QTextOption::NoWrap);
        s.text.setTextOption(option);
        if (centred) s.text.setTextWidth(box_width);
    } else {
        s.width = fm.horizontalAdvance(q);
    }
    s.text.setText(q);
    s.text.setTextFormat(Qt::PlainText);
    s.text.setPerformanceHint(QStaticText::AggressiveCaching);
    s.text.prepare(QTransform(), font);
    return texts_.emplace(key_, std::move(s)).first->second;
}

void QtCanvas::mark(const QRect& r) {
    dirty_ = dirty_.united(r);
}

QRect QtCanvas::take_dirty() {
    finish();
    QRect r = dirty_;
    dirty_ = QRect();
    return r;
}

void QtCanvas::clear() {
    painter().fillRect(image_.rect(), Qt::white);
    mark(image_.rect());
}

void QtCanvas::draw_bitmap(int bitmap_id, int x, int y, int width, int height) {
    const QImage& bmp = tag_bitmap(bitmap_id);
    if (bmp.isNull() || width <= 0 || height <= 0) return;
    const QRect target(x, y, width, height);
    // Tags are at most 128 pixels a side and keypads their bitmap's size; a
    // larger rectangle (a damaged file) is stretched as it is drawn.
    constexpr int kKeptSide = 1024;
    if (bmp.size() == target.size()) {
        painter().drawImage(target.topLeft(), bmp);
    } else if (width > kKeptSide || height > kKeptSide) {
        painter().drawImage(target, bmp);
    } else {
        // Stretched once per size, the same way the painter stretches it.
        constexpr std::size_t kKeptSizes = 512;
        if (stretched_.size() >= kKeptSizes) stretched_.clear();
        auto [it, added] = stretched_.try_emplace({bitmap_id, width, height});
        if (added) {
            it->second = QImage(width, height, bmp.format());
            QPainter stretch(&it->second);
            stretch.setCompositionMode(QPainter::CompositionMode_Source);
            stretch.drawImage(QRect(0, 0, width, height), bmp);
        }
        painter().drawImage(target.topLeft(), it->second);
    }
    mark(target);
}

void QtCanvas::draw_tag_text(int x, int y, std::string_view text) {
    const Shaped& s = shaped(TextKind::kTag, text, 0, false);
    QPainter& p = painter();
    const QRect box(x, y, s.width, tag_metrics_.height());
    p.fillRect(box, Qt::white);
    use_font(Font::kTag);
    p.setPen(Qt::black);
    p.drawStaticText(QPoint(x, y), s.text);
    mark(box);
}

void QtCanvas::draw_text_in_rect(const Rect& rect, std::string_view text, bool centred) {
    const QRect r(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    if (!r.isValid()) return;
    QPainter& p = painter();
    p.setPen(Qt::black);
    use_font(Font::kDefault);
    p.setClipRect(r);
    // Screens rely on the platform's prefix rule: "&R" shows an underlined R,
    // "&&" one '&'. ('&' is never the second byte of a CP932 character.) Such
    // texts are few and drawn as the platform lays them out each time.
    if (text.find('&') != std::string_view::npos) {
        QString s = from_cp932(text);
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        p.drawText(
            r, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextShowMnemonic,
            s);
    } else {
        p.drawStaticText(r.topLeft(), shaped(TextKind::kInRect, text, r.width(), centred).text);
    }
    p.setClipping(false);
    mark(r);
}

void QtCanvas::draw_stale(const Rect& area) {
    if (area.right <= area.left || area.bottom <= area.top) return;
    const QRect r = QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1))
                        .intersected(image_.rect());
    if (r.isEmpty()) return;
    QPainter& p = painter();
    const QColor grey(128, 128, 128);
    p.fillRect(r, QBrush(grey, Qt::BDiagPattern));
    p.save();
    p.setPen(QPen(grey, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
    p.restore();
    mark(r);
}

void QtCanvas::draw_pressed(const Rect& face) {
    if (face.right <= face.left || face.bottom <= face.top) return;
    const QRect r = QRect(QPoint(face.left, face.top), QPoint(face.right - 1, face.bottom - 1))
                        .intersected(image_.rect());
    if (r.isEmpty()) return;
    QPainter& p = painter();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    mark(r);
}

void QtCanvas::draw_line(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    QPainter& p = painter();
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
    const Shaped& s = shaped(TextKind::kOverlay, text, 0, false);
    QPainter& p = painter();
    const QRect box(x, y, s.width, default_metrics_.height());
    p.fillRect(box, Qt::black);
    use_font(Font::kDefault);
    p.setPen(Qt::white);
    p.drawStaticText(QPoint(x, y), s.text);
    mark(box);
}

}  // namespace kestrel

namespace kestrel {

void QtCanvas::draw_marks(std::span<const Rect> dashed, std::span<const Rect> handles) {
    // The page's own painter: a second one on the same image would not begin,
    // and the marks would silently not be drawn.
    QPainter& p = painter();
    p.save();
    p.setBrush(Qt::NoBrush);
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
    p.restore();
}

}  // namespace kestrel
