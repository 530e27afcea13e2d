// Two documents compared record by record, each difference said in words.
#include "screen/screen_diff.h"

#include <cstring>
#include <string_view>

#include "screen/cp932.h"
#include "screen/tag_fields.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Joins an old and a new value in every change line, as in "x 40 → 48".
constexpr std::string_view kArrow = " → ";
// Stands for a device with no text, so an unset device still has a value to compare and to show.
constexpr std::string_view kNone = "なし";

// Converts a CP932 field to UTF-8 and puts it on one line with its line breaks escaped, so that
// each difference stays a single output line.
std::string shown(std::string_view cp932) {
    return one_line(cp932_to_utf8_lossy(cp932), LineBreaks::kEscaped);
}

// Falls back to the raw code when tag_type_info returns nullptr: code 7 with no info gives "type
// 7".
std::string tag_name(const TagRecord& t) {
    if (const TagTypeInfo* type = tag_type_info(t.tag_type)) return std::string(type->name);
    return "type " + std::to_string(t.tag_type);
}

// `input` picks the in_ letter and number, otherwise the out_ pair; an empty device text becomes
// "なし".
std::string device(const TagRecord& t, bool input) {
    const std::string d = input ? device_text(t.in_dev_letter, t.in_dev_no)
                                : device_text(t.out_dev_letter, t.out_dev_no);
    return d.empty() ? std::string(kNone) : shown(d);
}

// A linear search of picture_kinds(); a code that matches no entry gives "kind N", e.g. "kind 42".
std::string picture_kind_name(int32_t code) {
    for (const PictureKindInfo& k : picture_kinds())
        if (k.code == code) return std::string(k.name);
    return "kind " + std::to_string(code);
}

// A text picture shows only its first corner; the others show both, e.g. "(40,40)-(200,120)". The
// quoted text is added only when its first byte is not zero.
std::string picture_summary(const PictureRecord& p) {
    std::string s = picture_kind_name(p.pic_kind) + " (" + std::to_string(p.x1) + "," +
                    std::to_string(p.y1) + ")";
    if (p.pic_kind != kPicText) s += "-(" + std::to_string(p.x2) + "," + std::to_string(p.y2) + ")";
    if (p.pic_text[0] != 0) s += " \"" + shown(fixed_text(p.pic_text, kTextBytes - 1)) + "\"";
    return s;
}

// The device parts appear only when their letter byte is not zero: a tag with no devices at x 5, y
// 6, width 30 and height 10 gives "(5,6) 30×10".
std::string tag_summary(const TagRecord& t) {
    std::string s;
    if (t.in_dev_letter != 0) s += "input " + device(t, true) + ", ";
    if (t.out_dev_letter != 0) s += "output " + device(t, false) + ", ";
    return s + "(" + std::to_string(t.x) + "," + std::to_string(t.y) + ") " +
           std::to_string(t.width) + "×" + std::to_string(t.height);
}

// Compares whole objects byte for byte, padding included, so two records that agree in every field
// can still differ.
template <typename T>
bool same(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <typename T>
bool zero(const T& r) {
    // A zero-initialized static, built once for each record type, to compare against.
    static const T kZero{};
    return same(r, kZero);
}

// Collects "name old → new" entries and joins them with ", ".
class Changes {
  public:
    void add(std::string_view what, const std::string& from, const std::string& to) {
        // An unchanged field adds nothing, so only the fields that differ are listed.
        if (from == to) return;
        if (!text_.empty()) text_ += ", ";
        text_ += std::string(what) + " " + from + std::string(kArrow) + to;
    }
    void number(std::string_view what, int32_t from, int32_t to) {
        add(what, std::to_string(from), std::to_string(to));
    }
    // What to say when the records differ in bytes no field shows.
    std::string text() const { return text_.empty() ? "bytes changed" : text_; }

  private:
    std::string text_;
};

// The tag's fields in words: devices as typed, the rest by their names.
std::string tag_changes(const TagRecord& a, const TagRecord& b) {
    Changes c;
    c.add("type", tag_name(a), tag_name(b));
    c.add("input", device(a, true), device(b, true));
    c.add("output", device(a, false), device(b, false));
    // Only number fields are compared in this loop. tag_type is skipped because the type was
    // already compared by name, and comment_no is labelled "comment".
    for (const TagField& f : tag_fields()) {
        if (f.kind != FieldKind::kNumber || f.name == "tag_type") continue;
        c.number(f.name == "comment_no" ? "comment" : f.name, get_number(a, f), get_number(b, f));
    }
    return c.text();
}

std::string picture_changes(const PictureRecord& a, const PictureRecord& b) {
    Changes c;
    c.add("kind", picture_kind_name(a.pic_kind), picture_kind_name(b.pic_kind));
    // Both texts are quoted, so an emptied text shows as "" rather than as nothing.
    c.add("text", "\"" + shown(fixed_text(a.pic_text, kTextBytes - 1)) + "\"",
          "\"" + shown(fixed_text(b.pic_text, kTextBytes - 1)) + "\"");
    c.number("x1", a.x1, b.x1);
    c.number("y1", a.y1, b.y1);
    c.number("x2", a.x2, b.x2);
    c.number("y2", a.y2, b.y2);
    return c.text();
}

// added / removed / changed, told by whether a record is in use (a free
// record with bytes in it is in no use, but its bytes still count).
// The name heads a change; the summary tells a whole added or removed record.
template <typename Record, typename Used, typename Name, typename Summary, typename Diff>
void compare(std::vector<std::string>& out, const std::string& head, const Record& a,
             const Record& b, Used used, Name name, Summary summary, Diff diff) {
    // Identical records give no line; this is what makes the result empty exactly when the bytes
    // match.
    if (same(a, b)) return;
    // Whether a record is in use is decided by the caller's predicate, not by its bytes.
    const bool in_a = used(a), in_b = used(b);
    // Four cases: in use only in b is an addition; in use only in a is a removal, noted when b
    // still holds stray bytes; free in both but with different bytes gives "(free)"; in use in
    // both names a's record and lists the changed fields.
    if (!in_a && in_b)
        out.push_back(head + " added: " + summary(b));
    else if (in_a && !in_b)
        out.push_back(head + " removed: " + summary(a) +
                      (zero(b) ? std::string{} : " (bytes remain in the free slot)"));
    else if (!in_a)
        out.push_back(head + " (free): bytes changed");
    else
        out.push_back(head + " " + name(a) + ": " + diff(a, b));
}

}  // namespace

std::vector<std::string> describe_differences(const DocumentTables& a, const DocumentTables& b) {
    std::vector<std::string> out;
    if (a.current_page != b.current_page)
        out.push_back("current page: " + std::to_string(a.current_page) + std::string(kArrow) +
                      std::to_string(b.current_page));
    // For each page the tags are compared first, then that page's pictures, so the lines come out
    // page by page.
    for (int page = 0; page < kPages; ++page) {
        const std::string p = "page " + std::to_string(page);
        for (int slot = 0; slot < kSlotsPerPage; ++slot) {
            compare(
                out, p + " TAG " + std::to_string(slot), a.tag(page, slot), b.tag(page, slot),
                [](const TagRecord& t) { return t.tag_type != kTagFree; }, tag_name,
                [](const TagRecord& t) { return tag_name(t) + " " + tag_summary(t); }, tag_changes);
        }
        for (int slot = 0; slot < kSlotsPerPage; ++slot)
            compare(
                out, p + " picture " + std::to_string(slot), a.picture(page, slot),
                b.picture(page, slot),
                [](const PictureRecord& r) { return r.pic_kind != kPicFree; },
                [](const PictureRecord& r) { return picture_kind_name(r.pic_kind); },
                picture_summary, picture_changes);
    }
    for (int k = 0; k < kComments; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The whole arrays are compared first; only differing comments are converted to text.
        if (a.comments[i] == b.comments[i]) continue;
        const std::string from = shown(fixed_text(a.comments[i].data(), kTextBytes - 1));
        const std::string to = shown(fixed_text(b.comments[i].data(), kTextBytes - 1));
        const std::string head = "comment " + std::to_string(k);
        // The same shown text from different bytes, such as bytes after the end of the text, is
        // still reported. An empty text on one side makes the change an addition or a removal.
        if (from == to)
            out.push_back(head + ": bytes changed");
        else if (from.empty())
            out.push_back(head + " added: " + to);
        else if (to.empty())
            out.push_back(head + " removed: " + from);
        else
            out.push_back(head + ": " + from + std::string(kArrow) + to);
    }
    return out;
}

}  // namespace kestrel
