#include "screen/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace kestrel {

namespace {

// Converts all of in; empty on an invalid or unconvertible sequence. With lossy,
// a bad input byte becomes U+FFFD (only for CP932 -> UTF-8).
std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   bool lossy) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    bool ok = true;
    while (src_left > 0) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf.data(), dst - buf.data());
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (!lossy) {
            ok = false;
            break;
        }
        out += "\xEF\xBF\xBD";
        ++src;
        --src_left;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

bool is_cp932_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::optional<std::string> cp932_to_utf8(std::string_view cp932) {
    return convert("UTF-8", "CP932", cp932, false);
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8, false);
}

std::string cp932_to_utf8_lossy(std::string_view cp932) {
    return convert("UTF-8", "CP932", cp932, true).value_or(std::string());
}

std::string_view cp932_prefix(std::string_view s, std::size_t max_bytes) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t width =
            is_cp932_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        if (i + width > max_bytes) break;
        i += width;
    }
    return s.substr(0, i);
}

}  // namespace kestrel
