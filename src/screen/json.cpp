// A recursive-descent JSON reader that keeps the line and column of each value.
#include "screen/json.h"

#include <charconv>
#include <cstdio>
#include <unordered_set>

namespace kestrel {

// Looks through the members in order and returns the first with that name. The reader rejects
// duplicate names, so a parsed object has at most one match. The pointer points into `members` and
// holds only while that vector is not changed.
const JsonValue* JsonValue::member(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

// The number's text is kept exactly as written. `from_chars` must consume all of it as an int64_t,
// so "1.0", "1e3" and "9223372036854775808" (out of range) all give nothing, while "-42" gives
// -42.
std::optional<int64_t> JsonValue::integer() const {
    if (kind != Kind::kNumber) return std::nullopt;
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return v;
}

std::string json_message_text(std::string_view text) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++characters) {
        // The limit is checked before each character, so a text of exactly kMessageTextMax
        // characters gets no ellipsis. An escaped byte counts as one character.
        if (characters == kMessageTextMax) return out + "…";
        const auto c = static_cast<unsigned char>(text[i]);
        // The length is read from the lead byte. A continuation byte (0x80..0xBF) gives 0, so it
        // is shown as \xNN.
        const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        bool whole = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; whole && k < n; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        char escaped[8];
        if (!whole) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
            ++i;
            continue;
        }
        // C1 controls are U+0080..U+009F: C2 80..C2 9F.
        const bool c1 = c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (c < 0x20 || c == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(text[i + 1]) : c;
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

namespace {

// Holds the text as a view, which must outlive the reader. It also holds the read position `i_`,
// the count of values read so far, and the first error message.
class Reader {
  public:
    // A leading byte-order mark (which some editors write) is passed over, as
    // the format allows; line and column count from after it.
    explicit Reader(std::string_view s) : s_(s.starts_with("\xEF\xBB\xBF") ? s.substr(3) : s) {}

    // The text must hold exactly one value, with only whitespace around it. "1 2" fails at the "2"
    // with "end of text expected".
    JsonParse run() {
        JsonParse r;
        JsonValue v;
        space();
        if (value(v, 0)) {
            space();
            if (i_ == s_.size()) {
                r.value = std::move(v);
                return r;
            }
            fail("end of text expected");
        }
        r.error = error_;
        return r;
    }

  private:
    bool fail(const char* what) {
        if (error_.empty()) {
            // The column counts characters, not bytes.
            int line = 1, column = 1;
            for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
                const auto c = static_cast<unsigned char>(s_[k]);
                if (c == '\n') {
                    ++line;
                    column = 1;
                } else if ((c & 0xC0) != 0x80) {
                    ++column;
                }
            }
            error_ =
                "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
        }
        return false;
    }
    // At the end of the text this gives '\0', which matches none of the characters the callers
    // expect.
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }

    // The depth check comes before recursing, so nesting cannot exhaust the stack. `values_`
    // counts every value in the whole document, nested or not. `fail` copies the message into
    // `error_` before the temporary string is destroyed.
    bool value(JsonValue& v, int depth) {
        if (depth >= kMaxJsonDepth) return fail("nested too deeply");
        if (++values_ > kMaxJsonValues)
            return fail(("more than " + std::to_string(kMaxJsonValues) + " values").c_str());
        switch (peek()) {
            case '{':
                return object(v, depth);
            case '[':
                return array(v, depth);
            case '"':
                v.kind = JsonValue::Kind::kString;
                return string(v.text);
            case 't':
                v.kind = JsonValue::Kind::kBool;
                v.boolean = true;
                // The flag is set before the spelling is checked. If the check fails, the value is
                // discarded anyway.
                return word("true");
            case 'f':
                v.kind = JsonValue::Kind::kBool;
                return word("false");
            case 'n':
                return word("null");
            // Anything else, including the end of the text, goes to `number`, which reports "a
            // value expected" at the value's start.
            default:
                v.kind = JsonValue::Kind::kNumber;
                return number(v.text);
        }
    }
    // A repeated member name is an error that points at the repeat. For the first 32 names each
    // check is a linear `member` lookup. When the 33rd name arrives, the 32 names already read go
    // into the set once. From then on, an insertion that finds its name already present marks the
    // duplicate.
    bool object(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::kObject;
        ++i_;
        space();
        if (peek() == '}') return ++i_, true;
        // The names of a large object go into a set, so that a duplicate is
        // found without comparing every pair of its members; a small one's
        // (every object of a screen file) are simply looked through.
        constexpr std::size_t kFewMembers = 32;
        std::unordered_set<std::string> names;
        for (;;) {
            // A trailing comma such as {"a":1,} fails here.
            space();
            if (peek() != '"') return fail("a member name in quotes expected");
            std::string name;
            const std::size_t name_at = i_;
            if (!string(name)) return false;
            if (v.members.size() == kFewMembers)
                for (const JsonMember& m : v.members)
                    names.insert(m.name);
            const bool twice = v.members.size() < kFewMembers ? v.member(name) != nullptr
                                                              : !names.insert(name).second;
            if (twice) {
                // The error then points at the repeated name's opening quote, not past it.
                i_ = name_at;
                return fail(("member \"" + json_message_text(name) + "\" given twice").c_str());
            }
            space();
            if (peek() != ':') return fail("':' expected");
            ++i_;
            space();
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            v.members.push_back(JsonMember{std::move(name), std::move(item)});
            space();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() != '}') return fail("',' or '}' expected");
            ++i_;
            return true;
        }
    }
    bool array(JsonValue& v, int depth) {
        v.kind = JsonValue::Kind::kArray;
        ++i_;
        space();
        // After a trailing comma, as in [1,], `value` meets ']' and reports "a value expected".
        if (peek() == ']') return ++i_, true;
        for (;;) {
            space();
            JsonValue item;
            if (!value(item, depth + 1)) return false;
            v.items.push_back(std::move(item));
            space();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() != ']') return fail("',' or ']' expected");
            ++i_;
            return true;
        }
    }
    static void put_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    // Takes exactly four hex digits in either case; "00e9" gives 0xE9. At the end of the text
    // `peek` gives '\0', which fails.
    bool hex4(uint32_t& cp) {
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = peek();
            uint32_t d = 0;
            if (c >= '0' && c <= '9')
                d = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = static_cast<uint32_t>(c - 'A' + 10);
            else
                return fail("four hexadecimal digits expected after \\u");
            cp = cp * 16 + d;
            ++i_;
        }
        return true;
    }
    bool escape(std::string& out) {
        ++i_;  // the backslash
        const char c = peek();
        static constexpr std::string_view kFrom = "\"\\/bfnrt";
        static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        // The two tables pair by position: 'n' at index 5 maps to a newline.
        if (const std::size_t k = kFrom.find(c); c != '\0' && k != std::string_view::npos) {
            out += kTo[k];
            ++i_;
            return true;
        }
        if (c != 'u') return fail("unknown escape");
        ++i_;
        uint32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a low surrogate without its high one");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") return fail("a high surrogate without its low one");
            i_ += 2;
            uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("a high surrogate without its low one");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        put_utf8(out, cp);
        return true;
    }
    // One UTF-8 character, checked: no overlong forms, no surrogates, at most U+10FFFF.
    bool utf8(std::string& out) {
        // Bytes 0x80..0xBF and 0xF8..0xFF are not valid lead bytes and fail here.
        const auto c = static_cast<unsigned char>(s_[i_]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            extra = 0;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            return fail("text that is not UTF-8");
        }
        for (int k = 1; k <= extra; ++k) {
            const std::size_t at = i_ + static_cast<std::size_t>(k);
            if (at >= s_.size() || (static_cast<unsigned char>(s_[at]) & 0xC0) != 0x80)
                return fail("text that is not UTF-8");
            cp = (cp << 6) | (static_cast<unsigned char>(s_[at]) & 0x3Fu);
        }
        // This table holds the least code point for each length, so overlong forms fail: C0 80
        // decodes to 0, below 0x80. F4 90 80 80 decodes to 0x110000 and fails, and so does ED A0
        // 80 (U+D800).
        static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("text that is not UTF-8");
        // The checked bytes are copied exactly as they stand, not re-encoded.
        out.append(s_.substr(i_, static_cast<std::size_t>(extra) + 1));
        i_ += static_cast<std::size_t>(extra) + 1;
        return true;
    }
    // Appends the decoded text to `out`. Raw bytes below 0x20 must be escaped, though DEL may
    // appear as it is.
    bool string(std::string& out) {
        ++i_;  // the opening quote
        for (;;) {
            if (i_ >= s_.size()) return fail("the text ends inside a string");
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20) return fail("a control character in a string (write it as \\u00XX)");
            if (c == '\\') {
                if (!escape(out)) return false;
            } else if (!utf8(out)) {
                return false;
            }
        }
    }
    // Checks the JSON number grammar but keeps the text unconverted. "01" reads only "0", so the
    // '1' then fails in the caller. "+1" and a lone "-" reset `i_` and report "a value expected"
    // at the start.
    bool number(std::string& out) {
        const std::size_t start = i_;
        auto digits = [this] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            return i_ > from;
        };
        if (peek() == '-') ++i_;
        if (peek() == '0') {
            ++i_;
        } else if (!digits()) {
            i_ = start;
            return fail("a value expected");
        }
        if (peek() == '.') {
            ++i_;
            if (!digits()) return fail("digits expected after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            if (!digits()) return fail("digits expected in the exponent");
        }
        out.assign(s_.substr(start, i_ - start));
        return true;
    }
    // The bytes must match exactly. A longer word such as "truex" matches "true" here, and the
    // caller then fails on the 'x'.
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return fail("a value expected");
        i_ += w.size();
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int values_ = 0;
    std::string error_;
};

}  // namespace

// Each call reads with a fresh reader, so no state carries over between calls.
JsonParse parse_json(std::string_view text) {
    return Reader(text).run();
}

}  // namespace kestrel
