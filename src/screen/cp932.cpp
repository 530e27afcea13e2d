#include "screen/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrel {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// Converts all of in; empty on an invalid or unconvertible sequence. With lossy,
// each byte that does not start a valid sequence becomes U+FFFD and the
// conversion goes on after it (only for CP932 -> UTF-8).
std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   bool lossy) {
    Converter cd(to, from);
    if (!cd.ok()) return std::nullopt;
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    // Three UTF-8 bytes at most for one CP932 byte; CP932 is never longer than UTF-8.
    std::vector<char> buf(in.size() * 3 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    while (src_left > 0) {
        char* dst = buf.data();
        size_t dst_left = buf.size();
        const size_t r = iconv(cd.get(), &src, &src_left, &dst, &dst_left);
        out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // EILSEQ (not CP932 / not storable) or EINVAL (a sequence cut off at the end).
        if (!lossy) return std::nullopt;
        out += kReplacement;
        ++src;
        --src_left;
    }
    // Back to the initial state; CP932 and UTF-8 keep none, so nothing is written.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    return out;
}

}  // namespace

// A multi-line edit field separates lines by CR LF, and so do the stored texts.
std::string crlf_lines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string blanked_line_breaks(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    }
    return text;
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string one_line(std::string_view text, LineBreaks breaks) {
    const bool slashed = breaks == LineBreaks::kSlashed;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (slashed && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += " / ";
            ++i;
        } else if (slashed && (c == '\r' || c == '\n' || c == '\t')) {
            out += ' ';
        } else if (!slashed && (c == '\r' || c == '\n')) {
            out += c == '\r' ? "\\r" : "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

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
    if (auto s = convert("UTF-8", "CP932", cp932, true)) return *s;
    // Without the converter, keep what is plain ASCII and mark the rest.
    std::string out;
    for (const char c : cp932)
        out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : kReplacement;
    return out;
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

StoreText store_text_field(std::string_view utf8, std::span<char> field) {
    if (field.empty()) return StoreText::kTruncated;
    const std::optional<std::string> bytes = utf8_to_cp932(crlf_lines(utf8));
    if (!bytes) return StoreText::kUnmappable;
    const std::string_view kept = cp932_prefix(*bytes, field.size() - 1);
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), kept.data(), kept.size());
    return kept.size() == bytes->size() ? StoreText::kStored : StoreText::kTruncated;
}

std::string text_field_utf8(std::span<const char> field) {
    if (field.empty()) return {};
    const std::string_view bounded(field.data(), field.size() - 1);
    return cp932_to_utf8_lossy(bounded.substr(0, bounded.find('\0')));
}

}  // namespace kestrel
