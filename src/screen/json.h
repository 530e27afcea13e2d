// A small strict JSON reader for the screen file's JSON form: the value tree,
// or the line and column where the text stops being JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

struct JsonMember;

struct JsonValue {
    enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
    Kind kind = Kind::kNull;
    bool boolean = false;
    std::string text;  // a string's UTF-8 text, or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in the order written

    // The member of that name, or nullptr.
    const JsonValue* member(std::string_view name) const;
    // A number written as a whole number within int64 (no fraction, no exponent).
    std::optional<int64_t> integer() const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

struct JsonParse {
    std::optional<JsonValue> value;
    std::string error;  // "line 3, column 7: ',' or '}' expected"
};

// Reads one JSON text (RFC 8259): objects, arrays, strings (escapes, surrogate
// pairs; text must be UTF-8), numbers, true, false, null, after a UTF-8
// byte-order mark if there is one. Nesting is limited to
// kMaxJsonDepth levels, so hostile input cannot exhaust the stack, and the
// values to kMaxJsonValues.
JsonParse parse_json(std::string_view text);

inline constexpr int kMaxJsonDepth = 64;
// Values in one text, so that a hostile file cannot take gigabytes of memory
// (a full screen file's JSON holds fewer than half a million).
inline constexpr int kMaxJsonValues = 1'000'000;

// A text from a JSON file as a message quotes it: control characters (C0, DEL
// and C1) written as \u00XX, so that a file cannot drive the terminal the
// message is shown on, bytes that are no UTF-8 as \xHH, and the text cut at
// kMessageTextMax characters, the rest shown as "…".
std::string json_message_text(std::string_view text);

inline constexpr std::size_t kMessageTextMax = 64;

}  // namespace kestrel
