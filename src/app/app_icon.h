// The program's icon: the about box's kestrel over a bench's row of lamps on a
// rounded sky-blue tile. One drawing in a 256-unit square makes the window
// icon and the icon files the install puts in the desktop's icon theme (an
// SVG and PNGs of the theme's sizes), so they cannot drift apart.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <array>

namespace kestrel {

// The PNG sizes installed into the icon theme (pixels a side).
inline constexpr std::array<int, 8> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The icon drawn at size x size pixels, transparent around the tile.
QImage icon_image(int size);

// The icon as an SVG document of 256 x 256 units.
QString icon_svg();

// The window icon: the drawing at every installed size.
QIcon window_icon();

}  // namespace kestrel
