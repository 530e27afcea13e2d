// The screen-picture encoder against zlib's inflate: any small picture packs
// into a stream that inflates, checksum and all, to its rows (filter byte 0,
// then red, green, blue), with the alpha bytes left out.
//   byte 0: width 1..96, or at 255 a width of 10900..10963 (rows beyond
//           deflate's reach of 32768 bytes) taken from byte 1;
//   byte 1: height 1..48 (1..3 for the wide rows); byte 2: padding pixels
//           after each row 0..3;
//   byte 3: how many colours the picture takes from, 1..16 (few colours make
//           runs and repeats); then the colours (4 bytes each, alpha first);
//   the rest: one byte per pixel choosing a colour, taken round again when the
//           pixels outnumber it (so that rows repeat and glyph-like runs recur).
#include <zlib.h>

#include <vector>

#include "canvas/rgb_deflate.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrel::fuzz::FuzzInput in(data, size);
    const uint8_t w_byte = in.byte();
    const uint8_t h_byte = in.byte();
    const bool wide = w_byte == 255;
    const int width = wide ? 10900 + h_byte % 64 : 1 + w_byte % 96;
    const int height = 1 + h_byte % (wide ? 3 : 48);
    const std::size_t stride = static_cast<std::size_t>(width) + in.byte() % 4;
    std::vector<uint32_t> colours(1 + in.byte() % 16);
    for (uint32_t& c : colours)
        c = in.number(4);
    const auto choices = in.rest();

    std::vector<uint32_t> pixels(stride * static_cast<std::size_t>(height), 0xdeadbeef);
    std::vector<uint8_t> rows;
    std::size_t next = 0;
    for (int y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint8_t choice = choices.empty() ? 0 : choices[next++ % choices.size()];
            const uint32_t c = colours[choice % colours.size()];
            pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = c;
            rows.insert(rows.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                     static_cast<uint8_t>(c)});
        }
    }

    std::vector<uint8_t> out = {0x5a};
    FUZZ_CHECK(kestrel::deflate_rgb_rows(pixels.data(), width, height, stride, out));
    FUZZ_CHECK(out.size() > 1 && out[0] == 0x5a);
    std::vector<uint8_t> back(rows.size() + 1);
    uLongf back_size = back.size();
    uLong stream_size = out.size() - 1;
    FUZZ_CHECK(uncompress2(back.data(), &back_size, out.data() + 1, &stream_size) == Z_OK);
    FUZZ_CHECK(stream_size == out.size() - 1);
    FUZZ_CHECK(back_size == rows.size());
    back.resize(back_size);
    FUZZ_CHECK(back == rows);
    return 0;
}
