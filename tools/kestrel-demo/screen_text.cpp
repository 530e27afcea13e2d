#include "screen_text.h"

#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "plc/device.h"
#include "screen/cp932.h"

namespace kestrel::demo {

namespace {

struct TypeInfo {
    int32_t code;
    int32_t in_action;   // implied input action; -1 = taken from in=
    int32_t out_action;  // implied output action; -1 = taken from out=
    int32_t width;       // 0 = chosen
    int32_t height;
};

const std::map<std::string, TypeInfo, std::less<>>& types() {
    static const std::map<std::string, TypeInfo, std::less<>> t{
        {"button", {kTagButton, -1, 0, 0, 0}},
        {"lamp_green", {kTagLampGreen, 0, -1, 0, 0}},
        {"lamp_red", {kTagLampRed, 0, -1, 0, 0}},
        {"pbl_green", {kTagPblGreen, -1, -1, 0, 0}},
        {"pbl_red", {kTagPblRed, -1, -1, 0, 0}},
        {"b5_in", {kTagB5Input, kInB5, 0, 140, 170}},
        {"h4_in", {kTagH4Input, kInH4, 0, 140, 238}},
        {"b10_in", {kTagB10Input, kInB10, 0, 140, 170}},
        {"h8_in", {kTagH8Input, kInH8, 0, 140, 238}},
        {"b5_out", {kTagB5Output, 0, kOutB5, 48, 16}},
        {"h4_out", {kTagH4Output, 0, kOutH4, 32, 16}},
        {"b10_out", {kTagB10Output, 0, kOutB10, 88, 16}},
        {"h8_out", {kTagH8Output, 0, kOutH8, 64, 16}},
        {"char_in", {kTagCharInput, kInChar, 0, 295, 154}},
        {"char_out", {kTagCharOutput, 0, kOutChar, 0, 16}},
        {"numeric_set", {kTagNumericSet, kInNumericSet, 0, 0, 0}},
    };
    return t;
}

const std::map<std::string, int32_t, std::less<>> kSwitchActions{
    {"on", kInOn}, {"off", kInOff}, {"set", kInSet}, {"rst", kInReset}};
const std::map<std::string, int32_t, std::less<>> kLampActions{{"on", kOutLampOn},
                                                               {"off", kOutLampOff}};
const std::map<std::string, int32_t, std::less<>> kPicKinds{
    {"text", kPicText}, {"line", kPicLine}, {"box", kPicBox}};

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
int32_t action_and_device(std::string_view s,
                          const std::map<std::string, int32_t, std::less<>>& actions, char& letter,
                          char (&no)[kDevNoChars]) {
    int32_t action = -1;
    if (const auto colon = s.find(':'); colon != std::string_view::npos) {
        const auto it = actions.find(s.substr(0, colon));
        if (it == actions.end())
            throw Error("unknown action '" + std::string(s.substr(0, colon)) + "'");
        action = it->second;
        s = s.substr(colon + 1);
    }
    device(s, letter, no);
    return action;
}

void store_text(char* field, std::size_t size, std::string_view utf8) {
    const std::optional<std::string> cp932 = utf8_to_cp932(utf8);
    if (!cp932) throw Error("text not storable in CP932");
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
    return v ? number(*v, lo, hi) : fallback;
}

void no_more(const Keys& keys) {
    if (!keys.empty()) throw Error("unknown key '" + keys.begin()->first + "'");
}

constexpr int32_t kMaxCoord = 4000;

void parse_tag(const std::vector<std::string>& words, int page, ScreenDocument& doc) {
    if (words.size() < 2) throw Error("tag without a slot");
    TagRecord& t = doc.tag(page, number(words[1], 0, kSlotsPerPage - 1));
    t = TagRecord{};
    Keys keys = keys_of(words, 2);
    const auto type_name = take(keys, "type");
    if (!type_name) throw Error("tag without type=");
    const auto type = types().find(*type_name);
    if (type == types().end()) throw Error("unknown tag type '" + *type_name + "'");
    const TypeInfo& info = type->second;
    t.tag_type = info.code;
    t.x = take_number(keys, "x", 0, 0, kMaxCoord);
    t.y = take_number(keys, "y", 0, 0, kMaxCoord);
    t.char_count = take_number(
        keys, "chars", info.code == kTagCharOutput || info.code == kTagCharInput ? 10 : 0, 0, 20);
    const int32_t default_w = info.width                    ? info.width
                              : info.code == kTagCharOutput ? 8 * t.char_count
                                                            : 64;
    const int32_t default_h = info.height ? info.height : 32;
    t.width = info.width ? info.width : take_number(keys, "w", default_w, 1, kMaxCoord);
    t.height = info.height ? info.height : take_number(keys, "h", default_h, 1, kMaxCoord);
    t.x2 = t.x + t.width;
    t.y2 = t.y + t.height;
    t.in_action = info.in_action > 0 ? info.in_action : 0;
    t.out_action = info.out_action > 0 ? info.out_action : 0;
    if (const auto in = take(keys, "in")) {
        const int32_t a = action_and_device(*in, kSwitchActions, t.in_dev_letter, t.in_dev_no);
        if (info.in_action < 0) {
            if (a < 0) throw Error("in= needs on:, off:, set: or rst: for this type");
            t.in_action = a;
        } else if (info.in_action == 0) {
            throw Error("this type takes no input");
        }
    }
    if (const auto out = take(keys, "out")) {
        const int32_t a = action_and_device(*out, kLampActions, t.out_dev_letter, t.out_dev_no);
        if (info.out_action < 0) {
            if (a < 0) throw Error("out= needs on: or off: for this type");
            t.out_action = a;
        } else if (info.out_action == 0) {
            throw Error("this type shows no device");
        }
    }
    t.comment_no = take_number(keys, "comment", 0, 0, kComments - 1);
    if (const auto p = take(keys, "page")) {
        t.page_flag = 1;
        t.page_no = number(*p, 0, kPages - 1);
    }
    t.auto_flag = take_number(keys, "auto", 0, 0, 1);
    t.off_flag = take_number(keys, "off", 0, 0, 1);
    t.time_value = take_number(keys, "time", 0, 0, 99);
    if (const auto v = take(keys, "value")) t.time_value = number(*v, 0, 65535);
    no_more(keys);
}

void parse_picture(const std::vector<std::string>& words, int page, ScreenDocument& doc) {
    if (words.size() < 2) throw Error("picture without a slot");
    PictureRecord& p = doc.picture(page, number(words[1], 0, kSlotsPerPage - 1));
    p = PictureRecord{};
    Keys keys = keys_of(words, 2);
    const auto kind = take(keys, "kind");
    const auto it = kind ? kPicKinds.find(*kind) : kPicKinds.end();
    if (it == kPicKinds.end()) throw Error("picture needs kind=text, line or box");
    p.pic_kind = it->second;
    p.x1 = take_number(keys, "x1", 0, 0, kMaxCoord);
    p.y1 = take_number(keys, "y1", 0, 0, kMaxCoord);
    p.x2 = take_number(keys, "x2", 0, 0, kMaxCoord);
    p.y2 = take_number(keys, "y2", 0, 0, kMaxCoord);
    if (const auto text = take(keys, "text")) store_text(p.pic_text, sizeof p.pic_text, *text);
    no_more(keys);
}

void parse_line(const std::vector<std::string>& words, int& page, ScreenDocument& doc) {
    const std::string& what = words[0];
    if (what == "page" && words.size() == 2) {
        page = number(words[1], 0, kPages - 1);
    } else if (what == "current_page" && words.size() == 2) {
        doc.current_page = number(words[1], 0, kPages - 1);
    } else if (what == "comment" && words.size() == 3) {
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
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        try {
            const std::vector<std::string> words = split(line);
            if (words.empty() || words[0][0] == '#') continue;
            parse_line(words, page, doc);
        } catch (const Error& e) {
            return ParseResult{false, line_no, e.message};
        }
    }
    return ParseResult{};
}

}  // namespace kestrel::demo
