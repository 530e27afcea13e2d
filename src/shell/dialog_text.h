// How the settings dialogs read their edit fields: at most so many characters,
// then a decimal number read as the settings file reads one (parse_profile_int).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

// The first `max_chars` characters (UTF-8 code points) of `text`.
std::string first_chars(std::string_view text, std::size_t max_chars);
// Number of characters (UTF-8 code points) in `text`.
std::size_t char_count(std::string_view text);
// `text` cut to `max_chars` characters and read as decimal: blanks, a sign and
// leading digits; an empty or non-numeric field gives 0.
int32_t read_field_int(std::string_view text, std::size_t max_chars);

}  // namespace kestrel
