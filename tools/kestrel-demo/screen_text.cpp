/*
 * Turns a line-based text description into the screen tables of a ScreenDocument.
 * parse_screen_text cuts the text into lines, split cuts each line into words, and parse_line acts
 * on the first word: it sets the working page or the stored current page, stores a comment text,
 * or hands the line to parse_tag or parse_picture. Tag and picture lines collect their key=value
 * words into a map, take out each key they know and check its range, and no_more refuses anything
 * left over. Every error is thrown as Error, caught per line, and reported with its line number.
 * The working page carries from one line to the next through a reference and starts at 0.
 */
#include "screen_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "plc/device.h"
#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel::demo {

namespace {

// Only this type is caught, per line, in parse_screen_text, and its message becomes the
// ParseResult message.
class Error {
  public:
    explicit Error(std::string m) : message(std::move(m)) {}
    std::string message;
};

// Splits a line into words; a quoted word may hold blanks and \n, \" and \\.
std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        std::string w;
        bool quoted = false;
        // A word ends at a blank only outside quotes, and quote marks are dropped wherever they
        // stand, so ab"c d"e gives the single word abc de.
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            const char c = line[i++];
            if (c == '"') {
                quoted = !quoted;
            } else if (quoted && c == '\\' && i < line.size()) {
                const char e = line[i++];
                w += e == 'n' ? std::string("\r\n") : std::string(1, e);
            } else {
                w += c;
            }
        }
        if (quoted) throw Error("unterminated quote");
        words.push_back(std::move(w));
    }
    return words;
}

int32_t number(std::string_view s, int32_t lo, int32_t hi) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole word must be a decimal number: "12a", "+5" and values beyond int32 all give "not a
    // number". The range check then includes both lo and hi.
    if (ec != std::errc() || end != s.data() + s.size())
        throw Error("not a number: '" + std::string(s) + "'");
    if (v < lo || v > hi)
        throw Error("out of range " + std::to_string(lo) + ".." + std::to_string(hi) + ": " +
                    std::string(s));
    return v;
}

// "M100" (the number in the letter's numbering) into a letter and 6 characters.
void device(std::string_view s, char& letter, char (&no)[kDevNoChars]) {
    const std::optional<DeviceField> f = parse_device(s);
    if (!f) throw Error("not a device: '" + std::string(s) + "'");
    letter = f->letter();
    std::memcpy(no, f->bytes.data() + 1, kDevNoChars);
}

// "set:M100" gives the action and the device; "M100" the device alone.
int32_t action_and_device(std::string_view s, std::span<const ActionName> actions, char& letter,
                          char (&no)[kDevNoChars]) {
    // -1 tells the caller that no action prefix was written.
    int32_t action = -1;
    if (const auto colon = s.find(':'); colon != std::string_view::npos) {
        const std::string_view key = s.substr(0, colon);
        const auto it = std::ranges::find(actions, key, &ActionName::key);
        // The key runs only up to the first colon, and an empty key as in ":M100" is refused like
        // an unknown one.
        if (key.empty() || it == actions.end())
            throw Error("unknown action '" + std::string(key) + "'");
        action = it->code;
        s = s.substr(colon + 1);
    }
    device(s, letter, no);
    return action;
}

void store_text(char* field, std::size_t size, std::string_view utf8) {
    const std::optional<std::string> cp932 = utf8_to_cp932(utf8);
    if (!cp932) throw Error("text not storable in CP932");
    // One byte stays free for a terminator, so a 32-byte field holds at most 31 CP932 bytes.
    // Zeroing the field first clears the old text and ends the new one.
    if (cp932->size() > size - 1)
        throw Error("text longer than " + std::to_string(size - 1) + " bytes");
    std::memset(field, 0, size);
    std::memcpy(field, cp932->data(), cp932->size());
}

using Keys = std::map<std::string, std::string, std::less<>>;

Keys keys_of(const std::vector<std::string>& words, std::size_t from) {
    Keys keys;
    for (std::size_t i = from; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        if (eq == std::string::npos) throw Error("expected key=value: '" + words[i] + "'");
        // Cuts at the first '=', so a value may itself hold '='; a key given twice keeps its last
        // value.
        keys[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return keys;
}

// Takes a key out of the map; the keys left over at the end are unknown.
std::optional<std::string> take(Keys& keys, std::string_view key) {
    const auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    std::string v = it->second;
    keys.erase(it);
    return v;
}

int32_t take_number(Keys& keys, std::string_view key, int32_t fallback, int32_t lo, int32_t hi) {
    const auto v = take(keys, key);
    // When the key is absent, the fallback is returned without a range check.
    return v ? number(*v, lo, hi) : fallback;
}

void no_more(const Keys& keys) {
    // The map is ordered, so when several keys are left the alphabetically first one is named.
    if (!keys.empty()) throw Error("unknown key '" + keys.begin()->first + "'");
}

constexpr int32_t kMaxCoord = 4000;

// Keys that set one number field each.
struct NumberKey {
    std::string_view key;
    std::string_view field;
    int32_t lo;
    int32_t hi;
};
// Applied in table order, so when both time= and value= are given, value= is written last into the
// shared time_value field.
constexpr NumberKey kNumberKeys[] = {
    {"x", "x", 0, kMaxCoord},
    {"y", "y", 0, kMaxCoord},
    {"comment", "comment_no", 0, kComments - 1},
    {"auto", "auto_flag", 0, 1},
    {"off", "off_flag", 0, 1},
    {"time", "time_value", 0, 99},
    {"value", "time_value", 0, 65535},  // the numeric-setting button's 16-bit value
};

void parse_tag(const std::vector<std::string>& words, int page, ScreenDocument& doc) {
    if (words.size() < 2) throw Error("tag without a slot");
    // The slot is reset first, so a later line for the same page and slot replaces the earlier tag
    // entirely.
    TagRecord& t = doc.tag(page, number(words[1], 0, kSlotsPerPage - 1));
    t = TagRecord{};
    Keys keys = keys_of(words, 2);
    const auto type_name = take(keys, "type");
    if (!type_name) throw Error("tag without type=");
    const TagTypeInfo* info = tag_type_by_key(*type_name);
    if (!info) throw Error("unknown tag type '" + *type_name + "'");
    t.tag_type = info->code;
    for (const NumberKey& k : kNumberKeys)
        if (const auto v = take(keys, k.key))
            set_number(t, *tag_field(k.field), number(*v, k.lo, k.hi));
    const bool has_chars = info->editor == TagEditor::kCharIo;
    // Character I/O types default to 10 characters and all other types to 0.
    t.char_count = take_number(keys, "chars", has_chars ? 10 : 0, 0, kMaxCharCount);
    // For a fixed-size type, w and h are never taken out of the map, so giving them ends in
    // no_more's unknown key error.
    if (const std::optional<TagSize> size = fixed_size(*info, t.char_count)) {
        t.width = size->width;
        t.height = size->height;
    } else {
        t.width = take_number(keys, "w", 64, 1, kMaxCoord);
        t.height = take_number(keys, "h", 32, 1, kMaxCoord);
    }
    // The far corner follows from origin and size, for example x=20 w=64 gives x2=84; nothing
    // keeps it within kMaxCoord.
    t.x2 = t.x + t.width;
    t.y2 = t.y + t.height;
    // The type's own actions are the defaults. An in= or out= prefix replaces them only under a
    // switch or lamp rule; under any other rule except kNoAction the prefix is dropped and the
    // device kept.
    t.in_action = info->in_action;
    t.out_action = info->out_action;
    if (const auto in = take(keys, "in")) {
        const int32_t a = action_and_device(*in, switch_actions(), t.in_dev_letter, t.in_dev_no);
        if (info->in_rule == ActionRule::kSwitch) {
            if (a < 0) throw Error("in= needs on:, off:, set: or rst: for this type");
            t.in_action = a;
        } else if (info->in_rule == ActionRule::kNoAction) {
            throw Error("this type takes no input");
        }
    }
    if (const auto out = take(keys, "out")) {
        const int32_t a = action_and_device(*out, lamp_actions(), t.out_dev_letter, t.out_dev_no);
        if (info->out_rule == ActionRule::kLamp) {
            if (a < 0) throw Error("out= needs on: or off: for this type");
            t.out_action = a;
        } else if (info->out_rule == ActionRule::kNoAction) {
            throw Error("this type shows no device");
        }
    }
    // Any page= value turns the page switch on, so page=0 still switches, to page 0.
    if (const auto p = take(keys, "page")) {
        t.page_flag = 1;
        t.page_no = number(*p, 0, kPages - 1);
    }
    no_more(keys);
}

void parse_picture(const std::vector<std::string>& words, int page, ScreenDocument& doc) {
    if (words.size() < 2) throw Error("picture without a slot");
    PictureRecord& p = doc.picture(page, number(words[1], 0, kSlotsPerPage - 1));
    p = PictureRecord{};
    Keys keys = keys_of(words, 2);
    const auto kind = take(keys, "kind");
    // A missing kind and an unknown kind give the same message.
    const PictureKindInfo* info = kind ? picture_kind_by_key(*kind) : nullptr;
    if (!info) throw Error("picture needs kind=text, line or box");
    p.pic_kind = info->code;
    // Missing corners default to 0, and the order of the corners is not checked.
    p.x1 = take_number(keys, "x1", 0, 0, kMaxCoord);
    p.y1 = take_number(keys, "y1", 0, 0, kMaxCoord);
    p.x2 = take_number(keys, "x2", 0, 0, kMaxCoord);
    p.y2 = take_number(keys, "y2", 0, 0, kMaxCoord);
    if (const auto text = take(keys, "text")) store_text(p.pic_text, sizeof p.pic_text, *text);
    no_more(keys);
}

void parse_line(const std::vector<std::string>& words, int& page, ScreenDocument& doc) {
    const std::string& what = words[0];
    // A known word with the wrong word count, such as "page" alone, falls through to the unknown
    // line error.
    if (what == "page" && words.size() == 2) {
        page = number(words[1], 0, kPages - 1);
    } else if (what == "current_page" && words.size() == 2) {
        doc.current_page = number(words[1], 0, kPages - 1);
    } else if (what == "comment" && words.size() == 3) {
        // The text must be a single word, so a text with blanks has to be quoted.
        CommentText& c = doc.comments[number(words[1], 0, kComments - 1)];
        store_text(c.data(), c.size(), words[2]);
    } else if (what == "tag") {
        parse_tag(words, page, doc);
    } else if (what == "picture") {
        parse_picture(words, page, doc);
    } else {
        throw Error("unknown line '" + what + "'");
    }
}

}  // namespace

ParseResult parse_screen_text(std::string_view text, ScreenDocument& doc) {
    int page = 0;
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        // The last line may lack a newline; npos then takes the rest and empties the input.
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        try {
            const std::vector<std::string> words = split(line);
            // Only a first word that starts with '#' makes a comment line; a '#' later in a line
            // is an ordinary word.
            if (words.empty() || words[0][0] == '#') continue;
            parse_line(words, page, doc);
        } catch (const Error& e) {
            // Parsing stops at the first error, and the lines before it stay written into doc.
            return ParseResult{false, line_no, e.message};
        }
    }
    return ParseResult{};
}

}  // namespace kestrel::demo
