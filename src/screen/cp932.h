// Conversion between the CP932 bytes of the screen file (the Japanese ANSI
// code page) and the UTF-8 text of the user interface.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

// Empty when the input holds bytes that are not CP932.
std::optional<std::string> cp932_to_utf8(std::string_view cp932);
// Empty when the text holds characters that CP932 cannot store.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
// For display: bytes that are not CP932 become U+FFFD instead of failing.
std::string cp932_to_utf8_lossy(std::string_view cp932);
// The longest prefix of at most max_bytes that does not split a double-byte character.
std::string_view cp932_prefix(std::string_view cp932, std::size_t max_bytes);
// True for a CP932 lead byte (the first byte of a double-byte character).
bool is_cp932_lead_byte(unsigned char byte);

}  // namespace kestrel
