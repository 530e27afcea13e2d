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

// Appends the zlib stream of the image's rows, each a filter byte 0 and its
// RGB bytes, as a PNG's IDAT and a PDF image with /Predictor 15 hold them
// (canvas/rgb_deflate.h). False, and nothing appended, for an empty image.
bool deflate_image_rows(const QImage& image, std::vector<std::uint8_t>& out);

// The bytes of the PNG file, in place of what `png` held (a caller writing many
// pages keeps one buffer). False when the image is empty or too large for a PNG.
bool encode_png(const QImage& image, std::vector<std::uint8_t>& png);

// Writes the opaque image as an 8-bit RGB PNG (an alpha channel is dropped).
// False when the image is empty or the device refuses a write.
bool write_png_fast(const QImage& image, QIODevice& device);

}  // namespace kestrel
