// The zlib stream (RFC 1950/1951) of a picture's rows as a PNG's IDAT and a
// PDF image with the PNG predictors (/FlateDecode, /Predictor 15 /Colors 3
// /Columns W) hold them: each row a filter byte 0, then the red, green and blue
// bytes of its pixels. It is made for screen pages, fast: flat areas and
// antialiased text (a full page of 896 x 619 in about 0.55 ms, the file a little
// smaller than zlib's fastest level makes it). Pixels as the one above, or as
// the one on their left, are back-references one row or one pixel back; a run
// that repeats pixels seen a little earlier (the same glyph again) is found by
// a hash of pixel pairs; every other pixel is three literal bytes, all under
// Huffman codes fitted to each block. There is no general string search, so
// photographs and noise come out about their raw size. Deflate reaches back
// 32768 bytes at most: rows longer than that (wider than 10922 pixels) use
// only the pixel on the left. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel {

// How the passes over every pixel go: eight pixels a step where the processor
// has AVX2, else four (SSE2), else one. The slower ways are there for tests, so
// that what other processors run is tried too; the stream is the same.
enum class PixelPasses { kFastest, kSse2, kPlain };

// Appends to `out` the zlib stream of `height` rows of `width` pixels. Pixels
// are 32-bit words 0xAARRGGBB, as QImage::Format_RGB32 and Format_ARGB32 hold
// them; the alpha byte is ignored. Row y starts at pixels + y * stride (stride
// counted in pixels). False, and nothing appended, when width or height is
// below 1 or stride below width.
bool deflate_rgb_rows(const std::uint32_t* pixels, int width, int height, std::size_t stride,
                      std::vector<std::uint8_t>& out, PixelPasses passes = PixelPasses::kFastest);

}  // namespace kestrel
