// CP932 text from screen files and UTF-8 text from the user. Conversions never
// read or write past their input, lossy display text is always UTF-8 that
// converts back, a field store never splits a double-byte character or drops
// the NUL, and whatever converts both ways is stable after one trip.
#include <array>

#include "fuzz_input.h"
#include "screen/cp932.h"

namespace {

// Well-formed UTF-8: no stray continuation bytes, no overlong or surrogate forms.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace kestrel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    if (const auto utf8 = cp932_to_utf8(bytes)) {
        const auto back = utf8_to_cp932(*utf8);
        FUZZ_CHECK(back.has_value());
        // Bytes CP932 maps twice (NEC and IBM rows) may come back as the other form.
        FUZZ_CHECK(back->size() == bytes.size());
    }
    const std::string shown = cp932_to_utf8_lossy(bytes);
    FUZZ_CHECK(valid_utf8(shown));

    for (std::size_t max : {std::size_t{0}, std::size_t{1}, std::size_t{6}, size / 2, size}) {
        const std::string_view prefix = cp932_prefix(bytes, max);
        FUZZ_CHECK(prefix.size() <= max && prefix.data() == bytes.data());
    }

    // A few characters are stored as their nearest CP932 form ("¢" as the
    // full-width cent sign) and come back as that form; stored again they give
    // the same bytes.
    if (const auto cp = utf8_to_cp932(bytes)) {
        const auto again = cp932_to_utf8(*cp);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(utf8_to_cp932(*again) == cp);
    }
    std::array<char, 8> field{};
    field.fill('x');
    const auto before = field;
    const StoreText stored = store_text_field(bytes, field);
    if (stored == StoreText::kUnmappable) {
        FUZZ_CHECK(field == before);
    } else {
        const std::string_view kept(field.data());
        FUZZ_CHECK(kept.size() < field.size());
        FUZZ_CHECK(cp932_prefix(kept, kept.size()).size() == kept.size());
        const std::string text = text_field_utf8(field);
        // Lines are stored with CR LF, whatever ended them in the input.
        if (bytes.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos)
            FUZZ_CHECK(stored != StoreText::kStored || utf8_to_cp932(text) == utf8_to_cp932(bytes));
    }
    return 0;
}
