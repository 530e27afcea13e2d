/*
 * Paints laid-out sheets on a Qt paged device. paint_sheets loads the sheet font, lays the pages
 * out in points and takes the sheet order from the job. It then paints each sheet's shading,
 * picture with frame, rules and text, in that order. TextPainter keeps one QRawFont per text size
 * and places glyphs by the font's own advances, so no text shaping is done.
 */
#include "canvas/page_sheets.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <algorithm>
#include <map>

namespace kestrel {

namespace {

QColor grey(int level) {
    return QColor(level, level, level);
}

class TextPainter {
  public:
    TextPainter(QPainter& p, const SheetFont& font) : p_(p), font_(font) {}

    // Glyph positions run from 0 along the baseline, each advance scaled by the size; for example,
    // an advance of 0.5 at size 10 moves the next glyph on by 10 * 0.5 = 5 units.
    void draw(const SheetText& t, std::span<const std::uint16_t> glyph_ids) {
        const QRawFont& raw = sized(t.size);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        glyphs.reserve(static_cast<qsizetype>(glyph_ids.size()));
        positions.reserve(static_cast<qsizetype>(glyph_ids.size()));
        double x = 0;
        for (const std::uint16_t g : glyph_ids) {
            glyphs.push_back(g);
            positions.push_back(QPointF(x, 0));
            x += font_.advance(g) * t.size;
        }
        if (!t.bold) {
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            p_.setPen(Qt::black);
            p_.drawGlyphRun(QPointF(t.x, t.y), run);
            return;
        }
        // No bold face: the outlines filled and stroked thinly, as Qt's PDF
        // writer emboldens such a font.
        QPainterPath path;
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            path.addPath(raw.pathForGlyph(glyphs[i]).translated(positions[i] + QPointF(t.x, t.y)));
        p_.setBrush(Qt::black);
        p_.setPen(QPen(Qt::black, bold_stroke(t.size)));
        p_.drawPath(path);
        p_.setBrush(Qt::NoBrush);
    }

  private:
    // Raw fonts are kept per size: a size not seen before is copied from the sheet font and
    // resized once.
    const QRawFont& sized(double size) {
        auto it = fonts_.find(size);
        if (it == fonts_.end()) {
            it = fonts_.emplace(size, font_.raw()).first;
            it->second.setPixelSize(size);
        }
        return it->second;
    }

    QPainter& p_;
    const SheetFont& font_;
    std::map<double, QRawFont> fonts_;
};

}  // namespace

void paint_sheet(QPainter& p, const SheetFont& font, const Sheet& sheet, const QImage& picture,
                 double unit) {
    p.save();
    // From here on, every sheet coordinate is in points.
    p.scale(unit, unit);
    p.setRenderHint(QPainter::Antialiasing);
    if (sheet.shading) {
        const SheetRect& r = *sheet.shading;
        p.fillRect(QRectF(r.x, r.y, r.w, r.h), grey(kShadingGrey));
    }
    if (sheet.picture) {
        const SheetRect& r = *sheet.picture;
        const QRectF target(r.x, r.y, r.w, r.h);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
        p.setPen(QPen(grey(kFrameGrey), kFrameWidth));
        p.setBrush(Qt::NoBrush);
        // The frame is drawn after the image so that it lies over the picture's edge.
        p.drawRect(target);
    }
    for (const SheetRule& r : sheet.rules) {
        p.setPen(QPen(grey(r.grey), r.width));
        p.drawLine(QPointF(r.x1, r.y1), QPointF(r.x2, r.y2));
    }
    TextPainter text(p, font);
    for (const SheetText& t : sheet.texts)
        text.draw(t, sheet.glyphs_of(t));
    p.restore();
}

std::vector<std::size_t> job_order(std::size_t count, const SheetJob& job) {
    // Sheets are counted from 1, and 0 leaves that end open. For example, from 2 to 5 over 10
    // sheets gives indices 1..4. A `to` past the count is clipped, and a `from` past the end
    // leaves the set empty.
    const std::size_t first = job.from > 0 ? static_cast<std::size_t>(job.from) - 1 : 0;
    const std::size_t end = job.to > 0 ? std::min(count, static_cast<std::size_t>(job.to)) : count;
    std::vector<std::size_t> set;
    for (std::size_t i = first; i < end; ++i)
        set.push_back(i);
    if (job.last_first) std::reverse(set.begin(), set.end());
    // A copy count below 1 counts as 1.
    const auto copies = static_cast<std::size_t>(std::max(job.copies, 1));
    std::vector<std::size_t> order;
    order.reserve(set.size() * copies);
    // With three sheets and two copies, collating gives 0,1,2,0,1,2; otherwise the order is
    // 0,0,1,1,2,2.
    if (job.collate) {
        for (std::size_t c = 0; c < copies; ++c)
            order.insert(order.end(), set.begin(), set.end());
    } else {
        for (const std::size_t i : set)
            order.insert(order.end(), copies, i);
    }
    return order;
}

bool paint_sheets(QPagedPaintDevice& device, PageRenderer& renderer, const DocumentTables& doc,
                  std::span<const int> pages, const SheetOptions& options, const SheetJob& job) {
    std::optional<SheetFont> font = SheetFont::load();
    if (!font) return false;
    // Converts points to device pixels; for example, 600 dpi gives 8.33 pixels per point. The
    // layout gets the page size in points.
    const double unit = device.logicalDpiY() / 72.0;
    const std::vector<Sheet> sheets =
        lay_out_sheets(*font, doc, pages, options, device.width() / unit, device.height() / unit);
    const std::vector<std::size_t> order = job_order(sheets.size(), job);
    // Nothing asked for: no painter, so that the printer gets no blank sheet.
    if (order.empty()) return true;
    QPainter p;
    if (!p.begin(&device)) return false;
    static const QImage kNone;
    // Copies of a sheet one after another (not collated) show the picture
    // painted for the first of them.
    const QImage* picture = &kNone;
    int painted = -1;
    bool first = true;
    for (const std::size_t i : order) {
        const Sheet& sheet = sheets[i];
        // Each sheet after the first starts a new device page.
        if (!first && !device.newPage()) return false;
        first = false;
        // The renderer's image stays valid until its next paint, so the page is painted again only
        // when it changes, and consecutive copies reuse it.
        if (sheet.picture && sheet.page != painted) {
            picture = &renderer.paint(sheet.page, options.numbers);
            painted = sheet.page;
        }
        paint_sheet(p, *font, sheet, sheet.picture ? *picture : kNone, unit);
    }
    return p.end();
}

}  // namespace kestrel
