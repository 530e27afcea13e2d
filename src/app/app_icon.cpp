/*
 * Draws the program's icon from one list of filled shapes in a 256-unit square, which a Qt painter
 * and an SVG writer both walk in the same order, so later shapes cover earlier ones. shapes()
 * builds the tile, the kestrel and the lamps afresh on each call. icon_image() paints them scaled
 * to a pixel size, icon_svg() turns each into a path element with any gradient in defs, and
 * window_icon() gathers icon_image() at each size in kIconSizes.
 */
#include "app/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <vector>

#include "dialogs/about_dialog.h"

namespace kestrel {

namespace {

// The side of the drawing's square; icon_image divides the pixel size by it, so at 16 pixels one
// unit is 0.0625 pixel and the tile's 8-unit margin is half a pixel.
constexpr qreal kUnits = 256.0;

// One filled shape; a vertical gradient from `fill` at the top to `bottom`
// when `bottom` is valid.
struct Shape {
    QPainterPath path;
    QColor fill;
    QColor bottom = QColor();
};

std::vector<Shape> shapes() {
    std::vector<Shape> out;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 40, 40);
    // Only the tile is given a bottom colour, so it is the one shape with a gradient, running from
    // its box top at y 8 to its bottom at y 248.
    out.push_back({tile, QColor(0x1d, 0x3b, 0x6a), QColor(0x7f, 0xa9, 0xd6)});

    // The about box's kestrel, 2.5 times as large, over the upper part.
    QTransform grow;
    // Mapping scales first and then translates, so the shape's origin lands at (128, 104) and a
    // point 10 units right of it lands at x 153.
    grow.translate(128, 104);
    grow.scale(2.5, 2.5);
    out.push_back({grow.map(kestrel_shape(0, 0)), QColor(0xc8, 0x6a, 0x2a)});

    // The lamps, green, red, green, each in a dark ring.
    const QColor lamps[] = {QColor(0x3c, 0xd0, 0x5a), QColor(0xe0, 0x40, 0x40),
                            QColor(0x3c, 0xd0, 0x5a)};
    // Centres at x 80, 128 and 176 on y 200; each ring is pushed before its lamp, so the lamp
    // covers it and leaves a dark band 5 units wide.
    for (int i = 0; i < 3; ++i) {
        const QPointF centre(80 + i * 48, 200);
        QPainterPath ring;
        ring.addEllipse(centre, 19, 19);
        QPainterPath lamp;
        lamp.addEllipse(centre, 14, 14);
        out.push_back({ring, QColor(0x10, 0x20, 0x38)});
        out.push_back({lamp, lamps[i]});
    }
    return out;
}

// A coordinate to a hundredth, without trailing zeros.
QString number(qreal v) {
    // Rounds to two decimals, then 'g' with six significant digits drops trailing zeros: 40.0
    // gives "40" and 127.456 gives "127.46".
    return QString::number(std::round(v * 100.0) / 100.0, 'g', 6);
}

// SVG path data of a painter path: its moves, lines and cubic curves.
QString path_data(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A cubic curve is a CurveToElement with its first control point, then two data elements
        // that fall to the last branch, so the text reads C x1 y1 x2 y2 x y.
        if (e.type == QPainterPath::MoveToElement)
            d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        else if (e.type == QPainterPath::LineToElement)
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        else if (e.type == QPainterPath::CurveToElement)
            d += QStringLiteral("C%1 %2").arg(number(e.x), number(e.y));
        else
            d += QStringLiteral(" %1 %2").arg(number(e.x), number(e.y));
    }
    return d;
}

}  // namespace

QImage icon_image(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / kUnits, size / kUnits);
    p.setPen(Qt::NoPen);
    for (const Shape& s : shapes()) {
        if (s.bottom.isValid()) {
            const QRectF box = s.path.boundingRect();
            QLinearGradient g(box.topLeft(), box.bottomLeft());
            g.setColorAt(0.0, s.fill);
            g.setColorAt(1.0, s.bottom);
            p.setBrush(g);
        } else {
            p.setBrush(s.fill);
        }
        p.drawPath(s.path);
    }
    return image;
}

QString icon_svg() {
    QString svg = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n");
    QString defs;
    QString body;
    int gradients = 0;
    for (const Shape& s : shapes()) {
        QString fill = s.fill.name();
        if (s.bottom.isValid()) {
            const QRectF box = s.path.boundingRect();
            // Ids run g0, g1 and on in shape order; userSpaceOnUse with x1 = x2 = 0 and y from the
            // box's top to its bottom gives the same vertical gradient as icon_image's
            // QLinearGradient.
            const QString id = QStringLiteral("g%1").arg(gradients++);
            defs += QStringLiteral(
                        "<linearGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" "
                        "y1=\"%2\" x2=\"0\" y2=\"%3\"><stop offset=\"0\" stop-color=\"%4\"/>"
                        "<stop offset=\"1\" stop-color=\"%5\"/></linearGradient>\n")
                        .arg(id, number(box.top()), number(box.bottom()), s.fill.name(),
                             s.bottom.name());
            fill = QStringLiteral("url(#%1)").arg(id);
        }
        const QString rule = s.path.fillRule() == Qt::OddEvenFill ? QStringLiteral("evenodd")
                                                                  : QStringLiteral("nonzero");
        body += QStringLiteral("<path fill=\"%1\" fill-rule=\"%2\" d=\"%3\"/>\n")
                    .arg(fill, rule, path_data(s.path));
    }
    if (!defs.isEmpty()) svg += QStringLiteral("<defs>\n") + defs + QStringLiteral("</defs>\n");
    return svg + body + QStringLiteral("</svg>\n");
}

QIcon window_icon() {
    QIcon icon;
    for (int size : kIconSizes)
        icon.addPixmap(QPixmap::fromImage(icon_image(size)));
    return icon;
}

}  // namespace kestrel
