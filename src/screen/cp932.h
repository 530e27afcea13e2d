// Conversion between the CP932 bytes of the screen file (the Japanese ANSI
// code page) and the UTF-8 text of the user interface.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

// Empty when the input holds bytes that are not CP932.
std::optional<std::string> cp932_to_utf8(std::string_view cp932);
// Empty when the text holds characters that CP932 cannot store (or is not UTF-8).
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
// For display: bytes that are not CP932 become U+FFFD instead of failing, so
// the result is always valid UTF-8.
std::string cp932_to_utf8_lossy(std::string_view cp932);
// The longest prefix of at most max_bytes that does not split a double-byte character.
std::string_view cp932_prefix(std::string_view cp932, std::size_t max_bytes);
// True for a CP932 lead byte (the first byte of a double-byte character).
bool is_cp932_lead_byte(unsigned char byte);

// The text with every line break a CR LF, as multi-line edit fields and the
// stored texts separate lines.
std::string crlf_lines(std::string_view text);
// The text on one line, as a table cell or tab-separated field holds it: each
// CR, LF and tab a blank.
std::string blanked_line_breaks(std::string text);

// The text without the characters of `blanks` at either end (a field typed or
// padded with spaces; kWhiteSpace for a settings line). CP932's second bytes
// are never blanks, so a CP932 text trims safely too.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
std::string_view trimmed(std::string_view text, std::string_view blanks = " ");

// How one_line() shows a line break.
enum class LineBreaks {
    kEscaped,  // each CR as "\r", each LF as "\n" (a tab '?'): a difference shows exactly
    kSlashed,  // a CR LF as " / ", a lone CR or LF and a tab as a blank: a listing's cell
};
// The text on one line and safe for a terminal: its line breaks as `breaks`
// says, any other control character and DEL as '?', so that a hostile file's
// escape codes never reach the terminal.
std::string one_line(std::string_view text, LineBreaks breaks);

enum class StoreText {
    kStored,
    kTruncated,   // stored, cut to fit
    kUnmappable,  // not stored: the text holds a character CP932 lacks
};
// Stores UTF-8 text into a fixed text field (a comment, a picture text) as CP932:
// at most field.size() - 1 bytes, never half of a double-byte character, then a
// NUL; the rest of the field is zeroed. An unmappable text leaves the field as it was.
StoreText store_text_field(std::string_view utf8, std::span<char> field);
// The UTF-8 text of a fixed CP932 text field, up to its NUL or its last byte
// but one (a damaged file may lack the NUL); bad bytes become U+FFFD.
std::string text_field_utf8(std::span<const char> field);

}  // namespace kestrel
