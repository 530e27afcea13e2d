/*
 * Writes a PNG by hand: the signature, an IHDR for 8-bit RGB, one IDAT holding the zlib rows from
 * the screen-picture encoder, and an empty IEND. A chunk is opened with 8 placeholder bytes for
 * its length and type, and its data is appended. Closing it fills in the length and appends zlib's
 * CRC-32 of the type and data.
 */
#include "canvas/png_file.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "canvas/rgb_deflate.h"

namespace kestrel {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A chunk's length is a 31-bit number.
constexpr std::size_t kMaxChunkData = 0x7fffffff;

// Writes big-endian into bytes already present, so at + 4 must not exceed the buffer's size.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Opens a chunk: its length (filled in by close_chunk) and its type.
std::size_t open_chunk(std::vector<std::uint8_t>& out, const char* type) {
    const std::size_t at = out.size();
    out.resize(at + 8);
    std::memcpy(out.data() + at + 4, type, 4);
    return at;
}

// The CRC covers the type and the data.
bool close_chunk(std::vector<std::uint8_t>& out, std::size_t at) {
    // Everything after the 8 bytes of length and type is the chunk's data.
    const std::size_t length = out.size() - at - 8;
    if (length > kMaxChunkData) return false;
    put_u32(out, at, static_cast<std::uint32_t>(length));
    const auto crc =
        crc32(crc32(0, nullptr, 0), out.data() + at + 4, static_cast<uInt>(length + 4));
    out.resize(out.size() + 4);
    put_u32(out, out.size() - 4, static_cast<std::uint32_t>(crc));
    return true;
}

}  // namespace

bool deflate_image_rows(const QImage& image, std::vector<std::uint8_t>& out) {
    // The encoder reads 0xAARRGGBB words: other formats are converted first.
    const bool words =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    // RGB32 and ARGB32 images are used as they are; any other format is converted into a copy.
    const QImage argb = words ? image : image.convertToFormat(QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(argb.constBits());
    // The encoder takes the row stride counted in 32-bit words.
    const auto stride = static_cast<std::size_t>(argb.bytesPerLine()) / sizeof *pixels;
    return deflate_rgb_rows(pixels, argb.width(), argb.height(), stride, out);
}

bool encode_png(const QImage& image, std::vector<std::uint8_t>& png) {
    if (image.isNull()) return false;
    png.assign(kSignature.begin(), kSignature.end());

    std::size_t at = open_chunk(png, "IHDR");
    // The IHDR data is 13 bytes: width, height, then the five bytes below.
    png.resize(at + 8 + 13);
    put_u32(png, at + 8, static_cast<std::uint32_t>(image.width()));
    put_u32(png, at + 12, static_cast<std::uint32_t>(image.height()));
    const std::array<std::uint8_t, 5> rest = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, no interlace
    std::memcpy(png.data() + at + 16, rest.data(), rest.size());
    close_chunk(png, at);

    at = open_chunk(png, "IDAT");
    // The rows are appended straight into `png` after the IDAT header; a stream too long for one
    // chunk makes the close fail.
    if (!deflate_image_rows(image, png)) return false;
    if (!close_chunk(png, at)) return false;

    close_chunk(png, open_chunk(png, "IEND"));
    return true;
}

bool write_png_fast(const QImage& image, QIODevice& device) {
    std::vector<std::uint8_t> png;
    if (!encode_png(image, png)) return false;
    const auto size = static_cast<qint64>(png.size());
    // Succeeds only when the whole buffer is written in one call.
    return device.write(reinterpret_cast<const char*>(png.data()), size) == size;
}

}  // namespace kestrel
