#include "canvas/png_file.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace kestrel {

namespace {

void write_bytes(png_structp png, png_bytep data, size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    const auto n = static_cast<qint64>(length);
    if (device->write(reinterpret_cast<const char*>(data), n) != n) png_error(png, "write");
}

void flush_nothing(png_structp) {}

// The caller says what failed; libpng's own words go nowhere.
[[noreturn]] void fail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void warn_nothing(png_structp, png_const_charp) {}

// libpng leaves this frame by longjmp on an error: only plain data lives here.
bool write_rows(png_structp png, png_infop info, QIODevice* device, png_bytepp rows,
                png_uint_32 width, png_uint_32 height) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, device, write_bytes, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

bool write_png_fast(const QImage& image, QIODevice& device) {
    if (image.isNull()) return false;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // Scan lines are padded to 4 bytes: each row is passed by its own address.
    std::vector<png_bytep> rows(static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgb.constScanLine(y));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, warn_nothing);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info != nullptr && write_rows(png, info, &device, rows.data(),
                                                       static_cast<png_uint_32>(rgb.width()),
                                                       static_cast<png_uint_32>(rgb.height()));
    png_destroy_write_struct(&png, &info);
    return written;
}

}  // namespace kestrel
