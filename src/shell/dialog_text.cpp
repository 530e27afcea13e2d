/*
 * Counts and cuts UTF-8 text by code point, never splitting a character, and reads a field, cut to
 * its character limit, as a number through parse_profile_int.
 */
#include "shell/dialog_text.h"

#include "shell/settings.h"

namespace kestrel {

namespace {

bool continuation_byte(char c) {
    // A byte of the form 10xxxxxx continues a multi-byte sequence and starts no character of its
    // own.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

std::string first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continuation_byte(text[i])) continue;
        // The cut falls at the lead byte of the first character past the limit; for example,
        // "ab€c" with max 3 returns "ab€".
        if (chars == max_chars) return std::string(text.substr(0, i));
        ++chars;
    }
    return std::string(text);
}

std::size_t char_count(std::string_view text) {
    std::size_t chars = 0;
    for (char c : text)
        if (!continuation_byte(c)) ++chars;
    return chars;
}

int32_t read_field_int(std::string_view text, std::size_t max_chars) {
    return parse_profile_int(first_chars(text, max_chars));
}

}  // namespace kestrel
