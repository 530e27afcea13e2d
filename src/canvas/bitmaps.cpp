#include "canvas/bitmaps.h"

#include <QPainter>
#include <map>

#include "runtime/keypad.h"

namespace kestrel {

namespace {

const QColor kGrey(0xC0, 0xC0, 0xC0);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kGreenLit(0x00, 0xFF, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRedLit(0xFF, 0x00, 0x00);
const QColor kRed(0x80, 0x00, 0x00);

// The rectangle whose edge pixels are (left, top) and (right, bottom).
QRect edges(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A raised face: white light on the top and left, a black outer and a grey
// inner shadow on the bottom and right.
void raised(QPainter& p, const QRect& r, const QColor& face) {
    p.fillRect(r, face);
    p.setPen(Qt::white);
    p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
    p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    p.setPen(Qt::black);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    p.setPen(kShadow);
    p.drawLine(r.bottomLeft() + QPoint(1, -1), r.bottomRight() - QPoint(1, 1));
    p.drawLine(r.topRight() + QPoint(-1, 1), r.bottomRight() - QPoint(1, 1));
}

// A sunken white window: the raised edges the other way round.
void sunken(QPainter& p, const QRect& r) {
    p.fillRect(r, Qt::white);
    p.setPen(kShadow);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(Qt::white);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

QImage blank(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

QImage lamp(const QColor& face) {
    QImage img = blank(64, 32, face);
    QPainter p(&img);
    p.setPen(Qt::black);
    p.drawRect(edges(0, 0, 63, 31));
    return img;
}

// A push button: a grey raised rim around a face of its own colour.
QImage button(const QColor& face) {
    QImage img = blank(64, 32, kGrey);
    QPainter p(&img);
    raised(p, img.rect(), kGrey);
    if (face != kGrey) {
        raised(p, edges(4, 4, 59, 27), face);
    }
    return img;
}

QImage numeric_set_button() {
    QImage img = blank(64, 32, Qt::white);
    QPainter p(&img);
    p.setPen(kShadow);
    p.drawRect(edges(0, 0, 63, 31));
    p.setPen(kGrey);
    p.drawRect(edges(1, 1, 62, 30));
    p.drawRect(edges(2, 2, 61, 29));
    return img;
}

// A keypad body with its entry window and one raised key per entry of the
// geometry table that the hit tests use; the key's frame lies on its bounds,
// so its legend sits in the middle of the area that a press hits.
QImage keypad(const KeypadLayout& layout, const Rect& entry_window) {
    QImage img = blank(layout.width, layout.height, kGrey);
    QPainter p(&img);
    raised(p, img.rect(), kGrey);
    sunken(p, edges(entry_window.left, entry_window.top, entry_window.right - 1,
                    entry_window.bottom - 1));
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    for (const KeypadKey& k : layout.keys) {
        const QRect r = edges(k.area.left, k.area.top, k.area.right, k.area.bottom);
        raised(p, r, kGrey);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(k.legend));
    }
    return img;
}

std::map<int, QImage> make_bitmaps() {
    std::map<int, QImage> m;
    m[kBmpButton] = button(kGrey);
    m[kBmpLampGreenLit] = lamp(kGreenLit);
    m[kBmpLampGreen] = lamp(kGreen);
    m[kBmpLampRed] = lamp(kRed);
    m[kBmpLampRedLit] = lamp(kRedLit);
    m[kBmpPblGreen] = button(kGreen);
    m[kBmpPblGreenLit] = button(kGreenLit);
    m[kBmpPblRed] = button(kRed);
    m[kBmpPblRedLit] = button(kRedLit);
    m[kBmpKeypadDecimal] = keypad(decimal_keypad(), kEntryWindowNumeric);
    m[kBmpKeypadHex] = keypad(hex_keypad(), kEntryWindowNumeric);
    m[kBmpKeypadChar] = keypad(char_keypad(), kEntryWindowChar);
    m[kBmpNumericSet] = numeric_set_button();
    return m;
}

}  // namespace

const QImage& tag_bitmap(int bitmap_id) {
    static const std::map<int, QImage> bitmaps = make_bitmaps();
    static const QImage none;
    auto it = bitmaps.find(bitmap_id);
    return it == bitmaps.end() ? none : it->second;
}

}  // namespace kestrel
