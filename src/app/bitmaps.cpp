/*
 * Gives each tag bitmap id its image, from a static map built once on the first call to
 * tag_bitmap().
 */
#include "app/bitmaps.h"

#include <QPainter>
#include <map>

namespace kestrel {

namespace {

// Placeholder looks until the full set is drawn: a flat face with a black edge.
QImage flat(int w, int h, QColor face) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(face);
    QPainter p(&img);
    p.setPen(Qt::black);
    // The 1-pixel pen on a w-1 by h-1 rectangle covers exactly the outermost rows and columns,
    // e.g. columns 0 and 63 of a 64-wide image.
    p.drawRect(0, 0, w - 1, h - 1);
    return img;
}

std::map<int, QImage> make_bitmaps() {
    std::map<int, QImage> m;
    m[121] = flat(64, 32, QColor(0xC0, 0xC0, 0xC0));
    m[122] = flat(64, 32, QColor(0x00, 0xFF, 0x00));
    m[123] = flat(64, 32, QColor(0x00, 0x80, 0x00));
    m[125] = flat(64, 32, QColor(0x80, 0x00, 0x00));
    m[126] = flat(64, 32, QColor(0xFF, 0x00, 0x00));
    m[127] = flat(64, 32, QColor(0x00, 0x80, 0x00));
    m[128] = flat(64, 32, QColor(0x00, 0xFF, 0x00));
    m[129] = flat(64, 32, QColor(0x80, 0x00, 0x00));
    m[130] = flat(64, 32, QColor(0xFF, 0x00, 0x00));
    m[131] = flat(140, 170, QColor(0xC0, 0xC0, 0xC0));
    m[132] = flat(140, 238, QColor(0xC0, 0xC0, 0xC0));
    m[133] = flat(295, 154, QColor(0xC0, 0xC0, 0xC0));
    m[151] = flat(64, 32, Qt::white);
    return m;
}

}  // namespace

const QImage& tag_bitmap(int bitmap_id) {
    static const std::map<int, QImage> bitmaps = make_bitmaps();
    static const QImage none;
    // An unknown id gets a reference to the static null image, so any id yields a reference that
    // stays valid and can be tested with isNull().
    auto it = bitmaps.find(bitmap_id);
    return it == bitmaps.end() ? none : it->second;
}

}  // namespace kestrel
