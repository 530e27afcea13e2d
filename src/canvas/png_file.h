// Page images to PNG files quickly. A page of 896 x 619 pixels is 1.6 MB of
// RGB, mostly flat colour with antialiased text: rows go unfiltered, packed
// by the screen-picture encoder (canvas/rgb_deflate.h), which takes the pixel
// above or on the left where it can instead of searching for repeats as a
// general compressor does.
#pragma once

#include <QIODevice>
#include <QImage>
#include <cstdint>
#include <vector>

namespace kestrel {

// The bytes of the PNG file, in place of what `png` held (a caller writing many
// pages keeps one buffer). False when the image is empty or too large for a PNG.
bool encode_png(const QImage& image, std::vector<std::uint8_t>& png);

// Writes the opaque image as an 8-bit RGB PNG (an alpha channel is dropped).
// False when the image is empty or the device refuses a write.
bool write_png_fast(const QImage& image, QIODevice& device);

}  // namespace kestrel
