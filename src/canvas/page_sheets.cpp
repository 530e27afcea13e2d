#include "canvas/page_sheets.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <array>

#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

QString qs(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string device(char letter, const char* number) {
    return cp932_to_utf8_lossy(device_text(letter, number));
}

QFont sheet_font(double points, bool bold = false) {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Table columns as parts of the width: TAG, kind, input, output, comment.
constexpr std::array<double, 5> kColumns = {0.07, 0.15, 0.13, 0.13, 0.52};
const std::array<QString, 5>& column_titles() {
    static const std::array<QString, 5> titles = {QStringLiteral("TAG"), QStringLiteral("種類"),
                                                  QStringLiteral("入力"), QStringLiteral("出力"),
                                                  QStringLiteral("コメント")};
    return titles;
}

class SheetPainter {
  public:
    SheetPainter(QPainter& p, QPagedPaintDevice& device, const SheetOptions& options)
        : p_(p),
          options_(options),
          area_(0, 0, device.width(), device.height()),
          unit_(device.logicalDpiY() / 72.0),  // device pixels per point
          header_font_(sheet_font(10, true)),
          table_font_(sheet_font(8)),
          table_bold_(sheet_font(8, true)) {}

    // The header: file name at the left, page and date at the right, a rule under them.
    double header(int page, bool continued) {
        p_.setFont(header_font_);
        const double h = QFontMetricsF(header_font_, p_.device()).height();
        const QRectF line(area_.left(), area_.top(), area_.width(), h);
        QString right = QStringLiteral("Page:%1").arg(page, 2, 10, QLatin1Char('0'));
        if (continued) right += QStringLiteral(" (続き)");
        right += QStringLiteral("   ") + options_.date;
        const double right_width =
            QFontMetricsF(header_font_, p_.device()).horizontalAdvance(right);
        const QString name = QFontMetricsF(header_font_, p_.device())
                                 .elidedText(options_.file_name, Qt::ElideMiddle,
                                             area_.width() - right_width - 12 * unit_);
        p_.setPen(Qt::black);
        p_.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
        p_.drawText(line, Qt::AlignRight | Qt::AlignVCenter, right);
        const double rule = line.bottom() + 3 * unit_;
        p_.setPen(QPen(Qt::black, 0.8 * unit_));
        p_.drawLine(QPointF(area_.left(), rule), QPointF(area_.right(), rule));
        return rule + 6 * unit_;
    }

    // The page's picture at the sheet's width (at most half its height), framed.
    double picture(const QImage& image, double top) {
        double w = area_.width();
        double h = w * image.height() / image.width();
        if (h > area_.height() / 2) {
            h = area_.height() / 2;
            w = h * image.width() / image.height();
        }
        const QRectF target(area_.left() + (area_.width() - w) / 2, top, w, h);
        p_.setRenderHint(QPainter::SmoothPixmapTransform);
        p_.drawImage(target, image);
        p_.setPen(QPen(Qt::gray, 0.5 * unit_));
        p_.setBrush(Qt::NoBrush);
        p_.drawRect(target);
        return target.bottom() + 8 * unit_;
    }

    // Rows from `next` while they fit above the sheet's bottom; the index of the first left over.
    std::size_t table(const std::vector<TagRow>& rows, std::size_t next, double top) {
        const double pad = 2 * unit_;
        const double line = QFontMetricsF(table_font_, p_.device()).height();
        double y = top;
        std::array<QString, 5> titles = column_titles();
        y = row(titles, y, line + 2 * pad, true);
        for (; next < rows.size(); ++next) {
            const TagRow& r = rows[next];
            const std::array<QString, 5> cells = {QString::number(r.slot), qs(r.kind), qs(r.input),
                                                  qs(r.output), qs(r.comment)};
            // A long comment wraps within its column; the row grows with it.
            const QRectF comment_box(0, 0, column_width(4) - 2 * pad, area_.height());
            const double comment_h =
                QFontMetricsF(table_font_, p_.device())
                    .boundingRect(comment_box, Qt::TextWordWrap | Qt::TextWrapAnywhere, cells[4])
                    .height();
            const double h = std::max(line, comment_h) + 2 * pad;
            if (y + h > area_.bottom()) break;
            y = row(cells, y, h, false);
        }
        return next;
    }

  private:
    double column_width(int i) const {
        return area_.width() * kColumns[static_cast<std::size_t>(i)];
    }

    double row(const std::array<QString, 5>& cells, double y, double h, bool title) {
        const double pad = 2 * unit_;
        double x = area_.left();
        if (title) p_.fillRect(QRectF(area_.left(), y, area_.width(), h), QColor(225, 225, 225));
        p_.setFont(title ? table_bold_ : table_font_);
        p_.setPen(Qt::black);
        for (int i = 0; i < 5; ++i) {
            const double w = column_width(i);
            const QRectF cell(x + pad, y + pad, w - 2 * pad, h - 2 * pad);
            p_.drawText(cell,
                        (i == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                            Qt::TextWordWrap | Qt::TextWrapAnywhere,
                        cells[static_cast<std::size_t>(i)]);
            x += w;
        }
        p_.setPen(QPen(Qt::gray, 0.4 * unit_));
        p_.drawLine(QPointF(area_.left(), y + h), QPointF(area_.right(), y + h));
        return y + h;
    }

    QPainter& p_;
    const SheetOptions& options_;
    QRectF area_;
    double unit_;
    QFont header_font_;
    QFont table_font_;
    QFont table_bold_;
};

}  // namespace

std::vector<TagRow> tag_rows(const DocumentTables& doc, int page) {
    std::vector<TagRow> rows;
    for (int slot = 0; slot < kSlotsPerPage; ++slot) {
        const TagRecord& t = doc.tag(page, slot);
        if (t.tag_type == kTagFree) continue;
        const TagTypeInfo* type = tag_type_info(t.tag_type);
        TagRow r{slot,
                 type ? std::string(type->name) : "type " + std::to_string(t.tag_type),
                 device(t.in_dev_letter, t.in_dev_no),
                 device(t.out_dev_letter, t.out_dev_no),
                 {}};
        if (has_label(t.tag_type) && t.comment_no >= 0 && t.comment_no < kComments)
            r.comment = blanked_line_breaks(
                text_field_utf8(doc.comments[static_cast<std::size_t>(t.comment_no)]));
        rows.push_back(std::move(r));
    }
    return rows;
}

bool paint_sheets(QPagedPaintDevice& device, PageRenderer& renderer, const DocumentTables& doc,
                  std::span<const int> pages, const SheetOptions& options) {
    QPainter p;
    if (!p.begin(&device)) return false;
    SheetPainter sheet(p, device, options);
    bool first = true;
    for (const int page : pages) {
        const std::vector<TagRow> rows = tag_rows(doc, page);
        std::size_t next = 0;
        bool continued = false;
        do {
            if (!first && !device.newPage()) return false;
            first = false;
            double y = sheet.header(page, continued);
            if (!continued) y = sheet.picture(renderer.paint(page, options.numbers), y);
            const std::size_t left = sheet.table(rows, next, y);
            // A row fits on a sheet of its own (a comment has at most 255 bytes);
            // should one not, it is left out rather than asking for sheets without end.
            next = continued && left == next ? next + 1 : left;
            continued = true;
        } while (next < rows.size());
    }
    return p.end();
}

}  // namespace kestrel
