// Page images to PNG files quickly. A page of 896 x 619 pixels is 1.6 MB of
// RGB, mostly flat colour: zlib's fastest level packs it about as tightly as
// the default level does, and trying five row filters per row (what a general
// PNG writer does) costs more than the compression itself while the plain
// rows compress as well. So rows go unfiltered, at level 1.
#pragma once

#include <QIODevice>
#include <QImage>

namespace kestrel {

// Writes the opaque image as an 8-bit RGB PNG (an alpha channel is dropped).
// False when the image is empty or the device refuses a write.
bool write_png_fast(const QImage& image, QIODevice& device);

}  // namespace kestrel
