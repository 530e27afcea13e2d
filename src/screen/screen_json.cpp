// The JSON form of a screen file, written and read back.
#include "screen/screen_json.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "screen/cp932.h"
#include "screen/json.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// A text member "name" may have a companion "name_bytes" that holds the raw field in hex; the
// loader then takes the bytes, and the text must match them.
constexpr std::string_view kBytesSuffix = "_bytes";
// The only accepted layout values; the loader checks the layout but reads the tables the same way
// for each one.
constexpr std::array<std::string_view, 3> kLayouts = {"dt3", "old30", "old50"};
// A picture text and a comment keep their last byte for the NUL.
constexpr std::size_t kTextMax = kTextBytes - 1;

// Records with every byte zero are left out of the dump. The loader clears the tables before
// reading, so leaving them out loses nothing.
bool all_zero(const void* record, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(record);
    for (std::size_t i = 0; i < size; ++i)
        if (b[i] != 0) return false;
    return true;
}

// A text field: its bytes and how many of them a text may take (a picture text
// and a comment keep one for their NUL; device fields use all of theirs).
struct TextSpan {
    std::span<char> bytes;
    std::size_t max_text;
};
// The read-only twin of TextSpan, used by the writer.
struct ConstTextSpan {
    std::span<const char> bytes;
    std::size_t max_text;
};

// Reads the field's text within max_text bytes and converts it to UTF-8.
std::string shown_text(ConstTextSpan f) {
    return cp932_to_utf8_lossy(fixed_text(f.bytes.data(), f.max_text));
}

// The bytes a text gives in its field (CP932, then NULs), when it fits and reads
// back as the same text.
std::optional<std::string> text_bytes(std::string_view utf8, std::size_t size,
                                      std::size_t max_text) {
    // A NUL inside the text could not be told apart from the NUL padding that follows it, so such
    // text gives no bytes.
    if (utf8.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<std::string> cp = utf8_to_cp932(utf8);
    if (!cp || cp->size() > max_text) return std::nullopt;
    // Pads with NULs to the full field size: "AB" in an 8-byte field becomes 'A', 'B' and six
    // NULs.
    cp->resize(size, '\0');
    return cp;
}

// Two lowercase digits per byte, high nibble first: byte 0xA5 gives "a5".
std::string hex(std::span<const char> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        out += kDigits[u >> 4];
        out += kDigits[u & 15];
    }
    return out;
}

// Each member is written with a trailing comma; close and finish remove the comma before a closing
// bracket and at the end.
class JsonWriter {
  public:
    void raw(std::string_view s) { out_ += s; }
    void key(std::string_view name) {
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void number(std::string_view name, long long value) {
        key(name);
        out_ += std::to_string(value);
        out_ += ',';
    }
    // text must be UTF-8; quotes, backslashes and control characters are escaped.
    void string(std::string_view name, std::string_view text) {
        key(name);
        out_ += '"';
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += c;
            } else if (c == '\n') {
                out_ += "\\n";
            } else if (c == '\r') {
                out_ += "\\r";
            } else if (c == '\t') {
                out_ += "\\t";
            } else if (u < 0x20 || u == 0x7F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out_ += esc;
            } else {
                out_ += c;
            }
        }
        out_ += "\",";
    }
    // The text of a field, and its bytes when the text does not give them.
    void text_field(std::string_view name, ConstTextSpan f) {
        // The text is always written. The hex bytes are added only when encoding that text again
        // does not give the field byte for byte, e.g. when bytes are left after the end of the
        // text.
        const std::string text = shown_text(f);
        string(name, text);
        const std::optional<std::string> given = text_bytes(text, f.bytes.size(), f.max_text);
        if (!given || std::memcmp(given->data(), f.bytes.data(), f.bytes.size()) != 0)
            string(std::string(name) + std::string(kBytesSuffix), hex(f.bytes));
    }
    // Each record on a line of its own, so that a line diff of two dumps shows
    // the records that changed.
    void open_array(std::string_view name) {
        // Starts each table on a new line of the output.
        out_ += '\n';
        key(name);
        out_ += '[';
    }
    void next_line() { out_ += '\n'; }
    // Drops the comma after the last member of an object or array.
    void close(char bracket) {
        // For ']' a newline comes first unless the array is empty, so an empty table is written as
        // "[]". The comma after the bracket is there because the closed value is itself a member.
        if (!out_.empty() && out_.back() == ',') out_.pop_back();
        if (bracket == ']' && out_.back() != '[') out_ += '\n';
        out_ += bracket;
        out_ += ',';
    }
    std::string finish() {
        // Removes the comma left after the outermost '}'.
        if (!out_.empty() && out_.back() == ',') out_.pop_back();
        return out_ + '\n';
    }

  private:
    std::string out_;
};

ConstTextSpan tag_text(const TagRecord& t, const TagField& f) {
    // The raw bytes at the field's offset; for these fields the text may fill the whole size, with
    // no byte kept for a NUL.
    return {{reinterpret_cast<const char*>(&t) + f.offset, f.size}, f.size};
}
TextSpan tag_text(TagRecord& t, const TagField& f) {
    return {{reinterpret_cast<char*>(&t) + f.offset, f.size}, f.size};
}

void dump_tag(JsonWriter& j, int page, int slot, const TagRecord& t) {
    j.raw("{");
    j.number("page", page);
    j.number("slot", slot);
    for (const TagField& f : tag_fields()) {
        if (f.kind == FieldKind::kNumber)
            j.number(f.name, get_number(t, f));
        else
            j.text_field(f.name, tag_text(t, f));
        // type_name follows tag_type and is "" for a code with no info; the loader only checks it.
        if (f.name == "tag_type") {
            const TagTypeInfo* type = tag_type_info(t.tag_type);
            j.string("type_name", type ? type->name : std::string_view{});
        }
    }
    j.close('}');
}

void dump_picture(JsonWriter& j, int page, int slot, const PictureRecord& p) {
    j.raw("{");
    j.number("page", page);
    j.number("slot", slot);
    j.number("pic_kind", p.pic_kind);
    j.text_field("pic_text", {p.pic_text, kTextMax});
    j.number("x1", p.x1);
    j.number("y1", p.y1);
    j.number("x2", p.x2);
    j.number("y2", p.y2);
    j.close('}');
}

template <typename Record, typename Dump>
void dump_table(JsonWriter& j, const char* name, const Table<Record, kSlots>& table, Dump dump) {
    j.open_array(name);
    // Index i is page i / kSlotsPerPage, slot i % kSlotsPerPage, so index kSlotsPerPage + 2 is
    // page 1, slot 2.
    for (int i = 0; i < kSlots; ++i) {
        // Only all-zero records are skipped, so a free record with a stray byte is still written
        // and its bytes come back on load.
        if (all_zero(&table[static_cast<std::size_t>(i)], sizeof(Record))) continue;
        j.next_line();
        dump(j, i / kSlotsPerPage, i % kSlotsPerPage, table[static_cast<std::size_t>(i)]);
    }
    j.close(']');
}

// --- reading ---

class Loader {
  public:
    explicit Loader(DocumentTables& doc) : doc_(doc) {}

    JsonLoad run(std::string_view json) {
        // The text is parsed before anything is cleared, so a syntax error leaves doc untouched. A
        // content error after the clearing leaves the tables holding what was read so far.
        JsonParse parsed = parse_json(json);
        if (!parsed.value) return {false, parsed.error};
        // Anything the JSON leaves out stays zero, matching the records the dump skipped.
        doc_.tags.fill(TagRecord{});
        doc_.pictures.fill(PictureRecord{});
        doc_.comments.fill(CommentText{});
        doc_.current_page = 0;
        if (!document(*parsed.value)) return {false, error_};
        return {true, {}};
    }

  private:
    // Stores the message and returns false, so that a check can end with `return fail(...)`.
    bool fail(const std::string& place, const std::string& why) {
        error_ = place + ": " + why;
        return false;
    }
    static std::string quoted(std::string_view text) {
        // Goes through json_message_text, so control characters are escaped and long texts are cut
        // in messages.
        return "\"" + json_message_text(text) + "\"";
    }

    bool object(const JsonValue& v, const std::string& place) {
        return v.kind == JsonValue::Kind::kObject || fail(place, "an object {…} expected");
    }
    // Every member must be one the record has.
    template <typename Known>
    bool only_known(const JsonValue& v, const std::string& place, Known known) {
        // The first unknown member in written order is the one reported.
        for (const auto& [name, value] : v.members)
            if (!known(name))
                return fail(place + "." + json_message_text(name), "no such member here");
        return true;
    }
    const JsonValue* need(const JsonValue& v, const std::string& place, std::string_view name) {
        // On a missing member the error is already set, so callers only have to return false.
        const JsonValue* m = v.member(name);
        if (m == nullptr) fail(place, "member \"" + std::string(name) + "\" is missing");
        return m;
    }
    bool integer(const JsonValue& v, std::string_view name, const std::string& place, int64_t low,
                 int64_t high, int64_t& out) {
        const JsonValue* m = need(v, place, name);
        if (m == nullptr) return false;
        const std::string at = place + "." + std::string(name);
        if (m->kind != JsonValue::Kind::kNumber) return fail(at, "a number expected");
        const std::optional<int64_t> n = m->integer();
        // integer() gives nothing for a fraction, an exponent or a value beyond int64. The message
        // tells these apart: "1e3" is "not a whole number in", "99999999999999999999" is "not in".
        if (!n) {
            const bool whole = m->text.find_first_of(".eE") == std::string::npos;
            return fail(at, json_message_text(m->text) +
                                (whole ? " is not in " : " is not a whole number in ") +
                                std::to_string(low) + ".." + std::to_string(high));
        }
        if (*n < low || *n > high)
            return fail(
                at, m->text + " is not in " + std::to_string(low) + ".." + std::to_string(high));
        out = *n;
        return true;
    }
    bool int32(const JsonValue& v, std::string_view name, const std::string& place, int32_t& out) {
        int64_t n = 0;
        if (!integer(v, name, place, INT32_MIN, INT32_MAX, n)) return false;
        out = static_cast<int32_t>(n);
        return true;
    }
    bool text(const JsonValue& v, std::string_view name, const std::string& place, TextSpan f) {
        const JsonValue* m = need(v, place, name);
        if (m == nullptr) return false;
        const std::string at = place + "." + std::string(name);
        if (m->kind != JsonValue::Kind::kString) return fail(at, "a string expected");
        const std::string bytes_name = std::string(name) + std::string(kBytesSuffix);
        // With a bytes member, the bytes decide what is stored and are written first. The text
        // must then equal what those bytes show, so editing only the text is refused with a hint
        // to drop the bytes member.
        if (const JsonValue* b = v.member(bytes_name)) {
            const std::string bytes_at = place + "." + bytes_name;
            // unhex needs exactly two digits per field byte, e.g. 16 digits for an 8-byte field.
            if (b->kind != JsonValue::Kind::kString || !unhex(b->text, f.bytes))
                return fail(bytes_at,
                            std::to_string(f.bytes.size() * 2) + " hexadecimal digits expected");
            const std::string shown = shown_text({f.bytes, f.max_text});
            if (shown != m->text)
                return fail(at, quoted(m->text) + " is not the text of " + bytes_name + " (" +
                                    quoted(shown) + "); after editing the text, remove " +
                                    bytes_name);
            return true;
        }
        // Without a bytes member the text is encoded. It may not hold NUL, must convert to CP932
        // and must fit in max_text bytes.
        if (m->text.find('\0') != std::string::npos)
            return fail(at, "holds U+0000 (bytes after the text go in " + bytes_name + ")");
        const std::optional<std::string> cp = utf8_to_cp932(m->text);
        if (!cp) return fail(at, quoted(m->text) + " holds a character CP932 cannot store");
        if (cp->size() > f.max_text)
            return fail(at, quoted(m->text) + " is " + std::to_string(cp->size()) +
                                " bytes in CP932, at most " + std::to_string(f.max_text));
        // text_bytes makes the same three checks that have just passed, so `stored` holds a value
        // here.
        const std::optional<std::string> stored = text_bytes(m->text, f.bytes.size(), f.max_text);
        std::memcpy(f.bytes.data(), stored->data(), f.bytes.size());
        // The stored bytes must read back as the given text, so that dumping and loading again
        // reaches the same JSON; otherwise the message gives the text to write.
        if (const std::string shown = shown_text({f.bytes, f.max_text}); shown != m->text)
            return fail(at, quoted(m->text) + " is stored as " + quoted(shown) + "; write that");
        return true;
    }
    // Accepts both letter cases and writes as it goes, so a bad digit leaves the earlier bytes
    // already changed.
    static bool unhex(std::string_view digits, std::span<char> out) {
        if (digits.size() != out.size() * 2) return false;
        auto value = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int hi = value(digits[2 * i]), lo = value(digits[2 * i + 1]);
            if (hi < 0 || lo < 0) return false;
            out[i] = static_cast<char>(hi * 16 + lo);
        }
        return true;
    }
    // A text member, or the bytes member of one of the given texts.
    static bool text_or_bytes(std::string_view name, std::string_view text_name) {
        // With text_name "text", both "text" and "text_bytes" pass, while "text_byte" fails the
        // length test.
        return name == text_name || (name.size() == text_name.size() + kBytesSuffix.size() &&
                                     name.substr(0, text_name.size()) == text_name &&
                                     name.substr(text_name.size()) == kBytesSuffix);
    }

    // Each record once: which array item gave each slot, or -1.
    struct Taken {
        // The array's name, used in duplicate messages.
        const char* array;
        // For each slot, the array item that filled it, or -1 while none has.
        std::vector<int> item;
    };
    bool once(Taken& taken, std::size_t index, int item, const std::string& place,
              const std::string& what) {
        // A repeat names the earlier item, e.g. "tags[5]: page 0 slot 3 is given already by
        // tags[2]".
        if (taken.item[index] >= 0)
            return fail(place, what + " is given already by " + taken.array + "[" +
                                   std::to_string(taken.item[index]) + "]");
        taken.item[index] = item;
        return true;
    }
    bool place_of(const JsonValue& v, const std::string& place, int item, Taken& taken,
                  std::size_t& index) {
        int64_t page = 0, slot = 0;
        if (!integer(v, "page", place, 0, kPages - 1, page) ||
            !integer(v, "slot", place, 0, kSlotsPerPage - 1, slot))
            return false;
        // The same page-major order that dump_table walks.
        index = static_cast<std::size_t>(page * kSlotsPerPage + slot);
        return once(taken, index, item, place,
                    "page " + std::to_string(page) + " slot " + std::to_string(slot));
    }

    bool tag(const JsonValue& v, int item, const std::string& place) {
        if (!object(v, place)) return false;
        // Member names are checked before any value is read. A number field must match its name
        // exactly; a text field may also appear as name_bytes.
        const bool known = only_known(v, place, [](std::string_view name) {
            if (name == "page" || name == "slot" || name == "type_name") return true;
            for (const TagField& f : tag_fields())
                if (f.kind == FieldKind::kNumber ? name == f.name : text_or_bytes(name, f.name))
                    return true;
            return false;
        });
        std::size_t index = 0;
        if (!known || !place_of(v, place, item, tags_taken_, index)) return false;
        TagRecord& t = doc_.tags[index];
        // Every field from tag_fields is required, and each value goes straight into the record in
        // field order, so a failure leaves earlier fields set.
        for (const TagField& f : tag_fields()) {
            if (f.kind == FieldKind::kNumber) {
                int32_t n = 0;
                if (!int32(v, f.name, place, n)) return false;
                set_number(t, f, n);
            } else if (!text(v, f.name, place, tag_text(t, f))) {
                return false;
            }
        }
        // The name is shown for the reader: it may be left out, but it may not
        // claim another type than the code, as if editing it changed the type.
        if (const JsonValue* name = v.member("type_name")) {
            const TagTypeInfo* type = tag_type_info(t.tag_type);
            const std::string_view expected = type ? type->name : std::string_view{};
            // A missing type_name is accepted; a present one must be the name of the code just
            // read, "" for an unknown code.
            if (name->kind != JsonValue::Kind::kString || name->text != expected)
                return fail(place + ".type_name", "tag_type " + std::to_string(t.tag_type) +
                                                      " is " + quoted(expected) +
                                                      "; change tag_type to change the type");
        }
        return true;
    }

    bool picture(const JsonValue& v, int item, const std::string& place) {
        if (!object(v, place)) return false;
        const bool known = only_known(v, place, [](std::string_view name) {
            return name == "page" || name == "slot" || name == "pic_kind" || name == "x1" ||
                   name == "y1" || name == "x2" || name == "y2" || text_or_bytes(name, "pic_text");
        });
        std::size_t index = 0;
        if (!known || !place_of(v, place, item, pictures_taken_, index)) return false;
        PictureRecord& p = doc_.pictures[index];
        // The numbers go to locals and are stored only once all of them read, but pic_text is
        // written into the record directly by text().
        int32_t kind = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!int32(v, "pic_kind", place, kind) ||
            !text(v, "pic_text", place, {p.pic_text, kTextMax}) || !int32(v, "x1", place, x1) ||
            !int32(v, "y1", place, y1) || !int32(v, "x2", place, x2) || !int32(v, "y2", place, y2))
            return false;
        p.pic_kind = kind;
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
        return true;
    }

    bool comment(const JsonValue& v, int item, const std::string& place) {
        if (!object(v, place)) return false;
        if (!only_known(v, place, [](std::string_view name) {
                return name == "no" || text_or_bytes(name, "text");
            }))
            return false;
        int64_t no = 0;
        // The comment number is both its place and its range check, 0 to kComments - 1.
        if (!integer(v, "no", place, 0, kComments - 1, no)) return false;
        const auto k = static_cast<std::size_t>(no);
        if (!once(comments_taken_, k, item, place, "comment " + std::to_string(no))) return false;
        return text(v, "text", place, {doc_.comments[k], kTextMax});
    }

    template <typename Read>
    bool array(const JsonValue& doc, const char* name, Read read) {
        const JsonValue* a = need(doc, "the document", name);
        if (a == nullptr) return false;
        if (a->kind != JsonValue::Kind::kArray) return fail(name, "an array […] expected");
        // read is a member-function pointer. Each item gets its index and a place such as
        // "tags[3]", and reading stops at the first failure.
        for (std::size_t i = 0; i < a->items.size(); ++i)
            if (!(this->*read)(a->items[i], static_cast<int>(i),
                               std::string(name) + "[" + std::to_string(i) + "]"))
                return false;
        return true;
    }

    bool document(const JsonValue& v) {
        if (v.kind != JsonValue::Kind::kObject)
            return fail("the document", "an object {…} expected");
        for (const auto& [name, value] : v.members)
            if (name != "layout" && name != "current_page" && name != "tags" &&
                name != "pictures" && name != "comments")
                return fail(json_message_text(name), "no such member here");
        const JsonValue* layout = need(v, "the document", "layout");
        if (layout == nullptr) return false;
        bool known_layout = false;
        // The layout must be a string equal to one of kLayouts.
        for (const std::string_view l : kLayouts)
            known_layout =
                known_layout || (layout->kind == JsonValue::Kind::kString && layout->text == l);
        if (!known_layout) return fail("layout", "\"dt3\", \"old30\" or \"old50\" expected");
        int32_t page = 0;
        // Any int32 is accepted as current_page; this is not limited to the page range.
        if (!int32(v, "current_page", "the document", page)) return false;
        doc_.current_page = page;
        // All three arrays are required and are read in this order.
        return array(v, "tags", &Loader::tag) && array(v, "pictures", &Loader::picture) &&
               array(v, "comments", &Loader::comment);
    }

    DocumentTables& doc_;
    std::string error_;
    // Fresh tables for each Loader, one entry per slot or comment, all starting at -1.
    Taken tags_taken_{"tags", std::vector<int>(kSlots, -1)};
    Taken pictures_taken_{"pictures", std::vector<int>(kSlots, -1)};
    Taken comments_taken_{"comments", std::vector<int>(kComments, -1)};
};

}  // namespace

std::string screen_to_json(const DocumentTables& doc, std::string_view layout) {
    JsonWriter j;
    j.raw("{");
    // The layout string is written as given.
    j.string("layout", layout);
    j.number("current_page", doc.current_page);
    dump_table(j, "tags", doc.tags, dump_tag);
    dump_table(j, "pictures", doc.pictures, dump_picture);
    j.open_array("comments");
    for (int k = 0; k < kComments; ++k) {
        const CommentText& c = doc.comments[static_cast<std::size_t>(k)];
        // Only comments with every byte zero are skipped, as for the other tables.
        if (all_zero(c.data(), c.size())) continue;
        j.next_line();
        j.raw("{");
        j.number("no", k);
        j.text_field("text", {c, kTextMax});
        j.close('}');
    }
    j.close(']');
    j.close('}');
    return j.finish();
}

JsonLoad screen_from_json(std::string_view json, DocumentTables& doc) {
    // A new Loader for each call, so the duplicate tables start empty.
    return Loader(doc).run(json);
}

}  // namespace kestrel
