/*
 * Builds one row for each occupied tag and each occupied picture on every page, and serves that
 * table to a list view: cell texts, tips, sorting and filtering by device or comment text. The
 * same rows are exported as CSV in UTF-8 with a BOM or in CP932. Import decodes the file, checks
 * the heading and checks each row against the item already at its page and slot. It collects the
 * changed tag, picture and comment records in maps and writes them to the document only when no
 * row failed. save_tag_csv and load_tag_csv add file handling and readable failure reasons around
 * export and import.
 */
#include "runtime/tag_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <tuple>

#include "plc/csv_text.h"
#include "screen/cp932.h"
#include "screen/file_io.h"
#include "screen/json.h"
#include "screen/tag_types.h"

namespace kestrel {

namespace {

// Ordered as the TagListColumn values: tag_list_header indexes this array by the enum value, and
// import compares the first CSV record with it position by position.
constexpr const char* kHeaders[kTagListColumns] = {
    "ページ", "スロット",     "種類",         "X",        "Y", "幅",
    "高さ",   "入力デバイス", "出力デバイス", "コメント",
};

// "ページ,スロット,...": the first line of an export, and what an import expects.
std::string heading_line() {
    // Joined without CSV quoting, so a header must never hold a comma or a quote.
    std::string line;
    for (const char* h : kHeaders)
        line += (line.empty() ? "" : ",") + std::string(h);
    return line;
}

// The display text of the first device used in the asked direction; empty when the tag has none in
// that direction.
std::string use_text(const std::vector<DeviceUse>& uses, bool input) {
    for (const DeviceUse& use : uses) {
        if (use.input == input) return device_display(use.field);
    }
    return {};
}

// Letter order of the device table, then the number; no device sorts first.
std::pair<int, int32_t> device_key(const std::vector<DeviceUse>& uses, bool input) {
    // The rank is the letter's position in kDeviceTable plus one, so a row with no device ({0, 0})
    // sorts before any device. For example, the table's third letter with number 100 gives {3,
    // 100}.
    for (const DeviceUse& use : uses) {
        if (use.input != input) continue;
        const DeviceInfo* d = device_info(use.field.letter());
        return {static_cast<int>(d - kDeviceTable.data()) + 1, device_number(use.field)};
    }
    return {0, 0};
}

// These columns sort by integer value; the device columns sort by device_key and all other columns
// by their text.
bool is_number_column(TagListColumn c) {
    return c == TagListColumn::kPage || c == TagListColumn::kSlot || c == TagListColumn::kX ||
           c == TagListColumn::kY || c == TagListColumn::kWidth || c == TagListColumn::kHeight;
}

// Gives 0 for any column that is not a number column; tag_list_cell reaches this only through its
// default case, which covers the number columns.
int64_t number_of(const TagListRow& r, TagListColumn c) {
    switch (c) {
        case TagListColumn::kPage:
            return r.page;
        case TagListColumn::kSlot:
            return r.slot;
        case TagListColumn::kX:
            return r.box.x;
        case TagListColumn::kY:
            return r.box.y;
        case TagListColumn::kWidth:
            return r.box.width;
        case TagListColumn::kHeight:
            return r.box.height;
        default:
            return 0;
    }
}

// Works byte by byte, so the bytes of multi-byte UTF-8 characters are passed to toupper one at a
// time.
std::string upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A cell's text as a message quotes it: cut short, control characters escaped,
// so that a hostile file makes neither a huge message nor terminal codes.
std::string cell_quoted(std::string_view text) {
    return "\"" + json_message_text(text) + "\"";
}

// ---- CSV ----

bool valid_utf8(std::string_view s) {
    // Checks only the lead and continuation bit patterns. The lead byte sets the length (0xxxxxxx
    // 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4), and any other lead byte is rejected. For example, C3
    // A9: C3 >> 5 is 6, so two bytes, and A9 >> 6 is 2, a continuation byte.
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80         ? 1
                              : (c >> 5) == 6  ? 2
                              : (c >> 4) == 14 ? 3
                              : (c >> 3) == 30 ? 4
                                               : 0;
        // A sequence cut off by the end of the text makes the whole text invalid.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        }
        i += n;
    }
    return true;
}

// The trimmed cell must be a number and nothing else. from_chars takes a leading '-' but not '+',
// and a value outside int32 gives an error and so nullopt.
std::optional<int32_t> parse_int(const std::string& cell) {
    const std::string t(trimmed(cell));
    int32_t v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// Every text of the list came from CP932 or is ASCII: the conversion only
// fails for a damaged text shown with U+FFFD, which then stays a '?'
// (character by character, only then).
std::string cp932_or_question_marks(const std::string& text) {
    // The whole text is converted in one call when it can be; only a failing text is taken apart.
    if (std::optional<std::string> whole = utf8_to_cp932(text)) return *std::move(whole);
    std::string cp932;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // The step follows the lead byte. A stray continuation byte is taken alone, and any piece
        // that does not convert becomes one '?'.
        if (c >= 0xC0) n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        const std::optional<std::string> one = utf8_to_cp932(text.substr(i, n));
        cp932 += one ? *one : "?";
        i += n;
    }
    return cp932;
}

// The bytes a comment cell stores. A cell that reads exactly as the export
// wrote the stored text keeps the stored bytes: a damaged byte shows as U+FFFD
// (a '?' in CP932) and would otherwise be replaced by what stands for it.
std::optional<std::string> stored_text(const std::string& cell, std::span<const char> now,
                                       CsvEncoding encoding, std::string& why) {
    // What the export wrote for this field. For a CP932 export the comparison uses the round trip
    // through CP932 and back, which is what the cell reads as after the file is decoded.
    const std::string shown = text_field_utf8(now);
    if (cell == (encoding == CsvEncoding::kUtf8Bom
                     ? shown
                     : cp932_to_utf8_lossy(cp932_or_question_marks(shown))))
        return fixed_text(now.data(), now.size() - 1);  // as shown: the last byte ends the text
    // The field ends at its first NUL: the text behind one would be stored unseen.
    if (cell.find('\0') != std::string::npos) {
        why = "コメントに NUL があります";
        return std::nullopt;
    }
    // The byte limit below applies to the bytes after crlf_lines and the CP932 conversion, not to
    // the UTF-8 cell.
    const std::optional<std::string> cp932 = utf8_to_cp932(crlf_lines(cell));
    if (!cp932) {
        why = "CP932 にない文字があります";
        return std::nullopt;
    }
    // The field keeps its last byte for the terminating NUL, so a text may use at most kTextBytes
    // - 1 bytes.
    if (cp932->size() > kTextBytes - 1) {
        why = "コメントが長すぎます (" + std::to_string(cp932->size()) + " バイト、" +
              std::to_string(kTextBytes - 1) + " バイトまで)";
        return std::nullopt;
    }
    return cp932;
}

// Whether the tag's input (output) takes a bit device: a switch and a lamp do.
bool wants_bit(const TagRecord& t, bool input) {
    return input ? type_of_in_action(t.in_action) == nullptr
                 : read_kind(t.out_action) == ReadKind::kBit;
}

// Puts the device of a cell into the tag; an error text when it cannot be.
std::string take_device(TagRecord& t, bool input, const std::string& cell) {
    // t may already be changed when an error text is returned; the caller then drops the copy.
    const std::string text(trimmed(cell));
    const std::vector<DeviceUse> uses = tag_devices(t);
    const bool has =
        std::ranges::any_of(uses, [&](const DeviceUse& u) { return u.input == input; });
    const int32_t action = input ? t.in_action : t.out_action;
    // An empty cell, or one naming the device already shown, leaves the tag untouched. An
    // unchanged export re-imports without touching devices, and an empty cell never removes a
    // device.
    if (text.empty() || (has && text == use_text(uses, input))) return {};
    const char* which = input ? "入力" : "出力";
    // An action code of 0 means the tag has no input (output), so any device named for it is
    // refused.
    if (action == 0) return std::string(which) + "のないタグにデバイス " + cell_quoted(text);
    const std::optional<DeviceField> field = parse_device(text);
    if (!field) return std::string(which) + "デバイスが違います " + cell_quoted(text);
    // The device letter's kind must match what the action reads: a bit device for a bit input or
    // output, a word device otherwise.
    if (is_bit_device(field->letter()) != wants_bit(t, input))
        return std::string(which) + "には" + (wants_bit(t, input) ? "ビット" : "ワード") +
               "デバイスを指定して下さい " + cell_quoted(text);
    set_tag_device(t, input, *field);
    // Checked after setting, because a device use may cover a run of count devices. A start near
    // the end of a device's range can then run past it.
    for (const DeviceUse& use : tag_devices(t)) {
        if (use.input == input && !device_run_fits(use.field, use.count))
            return std::string(which) + "デバイスが範囲外です " + cell_quoted(text);
    }
    return {};
}

// A tag and a picture in the same slot are distinct items, so a repeated row is found per page,
// slot and kind. The defaulted <=> gives std::set its order.
struct ItemKey {
    int page, slot;
    ItemKind kind;
    auto operator<=>(const ItemKey&) const = default;
};

}  // namespace

// Rows come page by page and slot by slot, with a slot's tag before its picture; home() in
// sort_tag_list restores this order for ties.
std::vector<TagListRow> tag_list_rows(const ScreenDocument& doc) {
    std::vector<TagListRow> rows;
    for (int page = 0; page < kPages; ++page) {
        for (int slot = 0; slot < kSlotsPerPage; ++slot) {
            const TagRecord& t = doc.tag(page, slot);
            if (t.tag_type != kTagFree) {
                TagListRow r;
                r.page = page;
                r.slot = slot;
                r.kind_text = std::string(tag_type_name(t.tag_type));
                r.box = item_box(doc, page, {ItemKind::kTag, slot});
                r.devices = tag_devices(t);
                r.in_device = use_text(r.devices, true);
                r.out_device = use_text(r.devices, false);
                // Only a tag with a label comment has comment text; its number indexes
                // doc.comments.
                if (const std::optional<int> k = label_comment(t))
                    r.comment = text_field_utf8(doc.comments[static_cast<std::size_t>(*k)]);
                rows.push_back(std::move(r));
            }
            const PictureRecord& p = doc.picture(page, slot);
            if (p.pic_kind != kPicFree) {
                TagListRow r;
                r.kind = ItemKind::kPicture;
                r.page = page;
                r.slot = slot;
                r.kind_text = picture_kind_name(p.pic_kind);
                r.box = item_box(doc, page, {ItemKind::kPicture, slot});
                // Only a text picture fills the comment column; other pictures leave it empty.
                if (p.pic_kind == kPicText) r.comment = text_field_utf8(p.pic_text);
                rows.push_back(std::move(r));
            }
        }
    }
    return rows;
}

const char* tag_list_header(TagListColumn column) {
    return kHeaders[static_cast<int>(column)];
}

std::string tag_list_cell(const TagListRow& row, TagListColumn column) {
    switch (column) {
        case TagListColumn::kKind:
            return row.kind_text;
        case TagListColumn::kInDevice:
            return row.in_device;
        case TagListColumn::kOutDevice:
            return row.out_device;
        case TagListColumn::kComment:
            return row.comment;
        default:
            return std::to_string(number_of(row, column));
    }
}

// The tip shows only for the comment column, with CR LF and lone CR both turned into LF. For
// example, "A\r\nB\rC" becomes "A\nB\nC".
std::string tag_list_tip(const TagListRow& row, TagListColumn column) {
    if (column != TagListColumn::kComment) return {};
    std::string text;
    for (std::size_t i = 0; i < row.comment.size(); ++i) {
        const char c = row.comment[i];
        if (c == '\r' && i + 1 < row.comment.size() && row.comment[i + 1] == '\n') continue;
        text += c == '\r' ? '\n' : c;
    }
    return text;
}

// Equal keys fall back to (page, slot, kind), always ascending, so rows with the same value keep
// list order in either direction. Text columns compare UTF-8 bytes, which orders by code point.
void sort_tag_list(std::vector<TagListRow>& rows, TagListColumn column, bool ascending) {
    const auto home = [](const TagListRow& r) { return std::tuple(r.page, r.slot, r.kind); };
    const auto less = [&](const TagListRow& a, const TagListRow& b) {
        if (is_number_column(column)) {
            const int64_t x = number_of(a, column), y = number_of(b, column);
            if (x != y) return ascending ? x < y : x > y;
        } else if (column == TagListColumn::kInDevice || column == TagListColumn::kOutDevice) {
            const bool input = column == TagListColumn::kInDevice;
            const auto x = device_key(a.devices, input), y = device_key(b.devices, input);
            if (x != y) return ascending ? x < y : x > y;
        } else {
            const std::string x = tag_list_cell(a, column), y = tag_list_cell(b, column);
            if (x != y) return ascending ? x < y : x > y;
        }
        return home(a) < home(b);
    };
    std::ranges::stable_sort(rows, less);
}

TagFilter::TagFilter(std::string_view text) {
    const std::string t(trimmed(text));
    // Blank filter text leaves every member at its default.
    if (t.empty()) return;
    const std::string u = upper(t);
    // One letter of the device table alone, such as "D", matches every device with that letter.
    if (u.size() == 1 && device_info(u[0]) != nullptr) {
        kind_ = Kind::kLetter;
        letter_ = u[0];
        return;
    }
    // Without a dash, substr(0, npos) takes the whole text, so "D100" is a range of one device.
    const std::size_t dash = u.find('-');
    const std::optional<DeviceField> first = parse_device(u.substr(0, dash));
    std::optional<DeviceField> last = first;
    if (first && dash != std::string::npos) {
        // "D100-D199" or "D100-199".
        std::string tail = u.substr(dash + 1);
        // A tail that starts with a digit gets the first letter: "D100-199" becomes "D100" to
        // "D199".
        if (!tail.empty() && tail[0] != first->letter()) tail.insert(tail.begin(), first->letter());
        last = parse_device(tail);
    }
    // A range needs both ends to parse with the same letter; anything else becomes a text search
    // of the comments.
    if (first && last && last->letter() == first->letter()) {
        kind_ = Kind::kRange;
        letter_ = first->letter();
        first_ = device_number(*first);
        last_ = device_number(*last);
        // Reversed ends are swapped, so "D199-D100" filters like "D100-D199".
        if (last_ < first_) std::swap(first_, last_);
        return;
    }
    kind_ = Kind::kText;
    text_ = u;
}

// Matches when the run of use.count devices overlaps the range. For example, D95 with count 10
// covers 95..104 and matches D100-D199, since 95 <= 199 and 104 >= 100. The sum is int64_t so it
// cannot overflow.
bool TagFilter::matches(const DeviceUse& use) const {
    if (use.field.letter() != letter_) return false;
    if (kind_ == Kind::kLetter) return true;
    const int64_t first = device_number(use.field);
    return first <= last_ && first + use.count - 1 >= first_;
}

// A text filter searches only the comment column; a range or letter filter looks at every device
// use of the row, input and output.
bool TagFilter::matches(const TagListRow& row) const {
    switch (kind_) {
        case Kind::kAll:
            return true;
        case Kind::kText:
            // Latin letters match in either case; the Japanese as they are.
            return upper(row.comment).find(text_) != std::string::npos;
        case Kind::kRange:
        case Kind::kLetter:
            return std::ranges::any_of(row.devices,
                                       [this](const DeviceUse& u) { return matches(u); });
    }
    return false;
}

// Lines end in CR LF and every cell passes through csv_field. The CP932 form converts the whole
// text at once, with '?' only where a character cannot be converted.
std::string export_tag_csv(const std::vector<TagListRow>& rows, CsvEncoding encoding) {
    std::string text = heading_line() + "\r\n";
    for (const TagListRow& row : rows) {
        for (int c = 0; c < kTagListColumns; ++c) {
            if (c > 0) text += ',';
            text += csv_field(tag_list_cell(row, static_cast<TagListColumn>(c)));
        }
        text += "\r\n";
    }
    if (encoding == CsvEncoding::kUtf8Bom) return "\xEF\xBB\xBF" + text;
    return cp932_or_question_marks(text);
}

CsvImportResult import_tag_csv(ScreenDocument& doc, std::string_view csv, int32_t page_width,
                               int32_t page_height) {
    CsvImportResult result;
    std::string text;
    CsvEncoding encoding = CsvEncoding::kUtf8Bom;
    // Tried in this order: BOM, then valid UTF-8 (plain ASCII counts as UTF-8), then CP932. The
    // encoding found decides how stored_text compares comment cells.
    if (csv.starts_with("\xEF\xBB\xBF")) {
        text = csv.substr(3);
    } else if (valid_utf8(csv)) {
        text = csv;
    } else if (const std::optional<std::string> utf8 = cp932_to_utf8(csv)) {
        text = *utf8;
        encoding = CsvEncoding::kCp932;
    } else {
        result.errors.push_back("文字コードが UTF-8 でも CP932 でもありません");
        return result;
    }
    const auto records = parse_csv(text);
    // The columns are read by their place: a first line that is not the
    // heading (columns moved in a spreadsheet, another file) would put one
    // column's values into another.
    if (!records.empty() && !std::ranges::equal(records[0], kHeaders, [](const auto& cell, auto h) {
            return trimmed(cell) == h;
        })) {
        result.errors.push_back("行 1: タグ一覧の見出しではありません (" + heading_line() + ")");
        return result;
    }
    // Nothing is written to doc inside the loop; the maps hold every change until all rows have
    // passed.
    std::map<int, TagRecord> tags;                        // index into the table → new record
    std::map<int, PictureRecord> pictures;                // likewise
    std::map<int, std::pair<std::string, int>> comments;  // comment → text, row that set it
    std::set<ItemKey> seen;
    // Record 0 is the heading; messages number records from 1, so the first data record is "行 2".
    for (std::size_t r = 1; r < records.size(); ++r) {
        const auto& cells = records[r];
        const std::string row_head = "行 " + std::to_string(r + 1) + ": ";
        const auto refuse = [&](const std::string& why) {
            result.errors.push_back(row_head + why);
        };
        // A blank line parses as one empty cell and is passed over.
        if (cells.size() == 1 && trimmed(cells[0]).empty()) continue;  // a blank line
        if (cells.size() != kTagListColumns) {
            refuse("列の数が " + std::to_string(cells.size()) + " です (" +
                   std::to_string(kTagListColumns) + " 列)");
            continue;
        }
        const auto cell = [&](TagListColumn c) { return cells[static_cast<std::size_t>(c)]; };
        const std::optional<int32_t> page = parse_int(cell(TagListColumn::kPage));
        const std::optional<int32_t> slot = parse_int(cell(TagListColumn::kSlot));
        if (!page || !slot || *page < 0 || *page >= kPages || *slot < 0 || *slot >= kSlotsPerPage) {
            refuse("ページ・スロットが範囲外です");
            continue;
        }
        const std::string kind(trimmed(cell(TagListColumn::kKind)));
        const TagTypeInfo* type = nullptr;
        // The kind text is looked up among tag type names and picture kind names; a tag type name
        // wins because type is tested first.
        for (const TagTypeInfo& t : tag_types()) {
            if (t.name == kind) type = &t;
        }
        int32_t pic_kind = kPicFree;
        for (const PictureKindInfo& k : picture_kinds()) {
            if (k.code != kPicFree && k.name == kind) pic_kind = k.code;
        }
        if (type == nullptr && pic_kind == kPicFree) {
            refuse("不明な種類 " + cell_quoted(kind));
            continue;
        }
        const ItemKey key{*page, *slot, type != nullptr ? ItemKind::kTag : ItemKind::kPicture};
        const int index = *page * kSlotsPerPage + *slot;
        // A row may only edit the item already in its slot with the same kind; import never adds,
        // removes or retypes an item.
        const bool exists = type != nullptr ? doc.tags[index].tag_type == type->code
                                            : doc.pictures[index].pic_kind == pic_kind;
        if (!exists) {
            refuse("ページ " + std::to_string(*page) + " スロット " + std::to_string(*slot) +
                   " に " + kind + " はありません");
            continue;
        }
        // Checked after the item is known to exist, so only rows that would apply are counted as
        // repeats.
        if (!seen.insert(key).second) {
            refuse("同じ項目が2度あります");
            continue;
        }
        const std::optional<int32_t> x = parse_int(cell(TagListColumn::kX));
        const std::optional<int32_t> y = parse_int(cell(TagListColumn::kY));
        const std::optional<int32_t> w = parse_int(cell(TagListColumn::kWidth));
        const std::optional<int32_t> h = parse_int(cell(TagListColumn::kHeight));
        if (!x || !y || !w || !h) {
            refuse("位置・大きさが数値ではありません");
            continue;
        }
        const PixelBox box{*x, *y, *w, *h};
        const PixelBox now = item_box(doc, *page, {key.kind, *slot});
        // The page bounds are checked only for a changed box, so an item that already stands
        // outside the page still imports when its row keeps its box.
        const bool moved =
            box.x != now.x || box.y != now.y || box.width != now.width || box.height != now.height;
        // The sums are int64_t so large cell values cannot overflow before the comparison.
        if (moved && (box.x < 0 || box.y < 0 || box.width < 0 || box.height < 0 ||
                      int64_t{box.x} + box.width > page_width ||
                      int64_t{box.y} + box.height > page_height)) {
            refuse("画面の外です (" + std::to_string(page_width) + "×" +
                   std::to_string(page_height) + " の中に置いて下さい)");
            continue;
        }
        const std::string comment = cell(TagListColumn::kComment);
        if (type != nullptr) {
            // Changes go to a copy; a refused row leaves nothing behind.
            TagRecord t = doc.tags[index];
            if (moved) {
                // Some tag types have a size set by type and character count; only that exact size
                // is allowed for them.
                const std::optional<TagSize> fixed = fixed_size(*type, t.char_count);
                if (fixed && (box.width != fixed->width || box.height != fixed->height)) {
                    refuse(kind + " の大きさは " + std::to_string(fixed->width) + "×" +
                           std::to_string(fixed->height) + " です");
                    continue;
                }
                if (!fixed && (box.width < kTagSideMin || box.width > kTagSideMax ||
                               box.height < kTagSideMin || box.height > kTagSideMax)) {
                    refuse("大きさは 1～" + std::to_string(kTagSideMax) + " です");
                    continue;
                }
                set_box(t, box);
            }
            // The output cell is read only when the input cell was accepted, so a row reports one
            // device error at most.
            std::string why = take_device(t, true, cell(TagListColumn::kInDevice));
            if (why.empty()) why = take_device(t, false, cell(TagListColumn::kOutDevice));
            if (!why.empty()) {
                refuse(why);
                continue;
            }
            if (const std::optional<int> k = label_comment(t)) {
                const std::optional<std::string> stored =
                    stored_text(comment, doc.comments[static_cast<std::size_t>(*k)], encoding, why);
                if (!stored) {
                    refuse(why);
                    continue;
                }
                // Tags share comments by number, so every row showing the same number must give
                // the same stored bytes; the first row that set it is named in the message.
                const auto [at, fresh] =
                    comments.try_emplace(int32_t{t.comment_no}, *stored, r + 1);
                if (!fresh && at->second.first != *stored) {
                    refuse("コメント " + std::to_string(t.comment_no) + " は行 " +
                           std::to_string(at->second.second) + " で別の文字列です");
                    continue;
                }
            } else if (!trimmed(comment).empty()) {
                refuse(kind + " にコメントはありません");
                continue;
            }
            // Only records that differ byte for byte are kept, so changed_items counts real
            // changes.
            if (std::memcmp(&t, &doc.tags[index], sizeof t) != 0) tags[index] = t;
        } else {
            PictureRecord p = doc.pictures[index];
            if (!trimmed(cell(TagListColumn::kInDevice)).empty() ||
                !trimmed(cell(TagListColumn::kOutDevice)).empty()) {
                refuse("絵画にデバイスはありません");
                continue;
            }
            if (moved) {
                set_box(p, box);
            }
            if (pic_kind == kPicText) {
                std::string why;
                const std::optional<std::string> stored =
                    stored_text(comment, p.pic_text, encoding, why);
                if (!stored) {
                    refuse(why);
                    continue;
                }
                if (fixed_text(p.pic_text, kTextBytes) != *stored) {
                    // Zero-filled first so that no bytes of a longer old text remain behind the
                    // new one.
                    std::fill(std::begin(p.pic_text), std::end(p.pic_text), '\0');
                    std::copy(stored->begin(), stored->end(), p.pic_text);
                }
            } else if (!trimmed(comment).empty()) {
                refuse(kind + " に文字列はありません");
                continue;
            }
            if (std::memcmp(&p, &doc.pictures[index], sizeof p) != 0) pictures[index] = p;
        }
    }
    // Reached only for an empty file; the loop has not run then.
    if (records.empty()) result.errors.push_back("行 1: 見出しの行がありません");
    // The message lists the first bad rows; a file of thousands (another CSV
    // altogether) would make a message box taller than any screen.
    constexpr std::size_t kListedErrors = 20;
    // For example, 25 errors keep the first 20 and add "ほか 5 行も取り込めません".
    if (result.errors.size() > kListedErrors) {
        const std::size_t more = result.errors.size() - kListedErrors;
        result.errors.resize(kListedErrors);
        result.errors.push_back("ほか " + std::to_string(more) + " 行も取り込めません");
    }
    // Any error leaves the document exactly as it was: import is all or nothing.
    if (!result.errors.empty()) return result;
    for (const auto& [index, t] : tags)
        doc.tags[static_cast<std::size_t>(index)] = t;
    for (const auto& [index, p] : pictures)
        doc.pictures[static_cast<std::size_t>(index)] = p;
    result.changed_items = static_cast<int>(tags.size() + pictures.size());
    // A comment counts as a change only when its bytes differ from the stored text.
    for (const auto& [k, entry] : comments) {
        CommentText& c = doc.comments[static_cast<std::size_t>(k)];
        if (fixed_text(c.data(), c.size()) == entry.first) continue;
        c.fill(0);
        std::copy(entry.first.begin(), entry.first.end(), c.begin());
        ++result.changed_items;
    }
    return result;
}

namespace {

// The system's word for `error`, a missing permission in the user's.
std::string error_text(int error) {
    // Any other error code gets the strerror text.
    return error == EACCES ? "アクセス権がありません" : std::strerror(error);
}

// Why PATH could not be written, in the user's words where the cause is what
// stands at PATH or its folder, else the system's word for the error (a full
// disk, say); empty when nothing says.
std::string why_not_written_text(const std::string& path, int error) {
    const WriteObstacle why = why_not_written(path, error);
    switch (why.kind) {
        case WriteObstacle::kFolder:
            return "フォルダです";
        case WriteObstacle::kNotAFile:
            return "通常のファイルではありません";
        case WriteObstacle::kNoFolder:
            return "フォルダがありません";
        case WriteObstacle::kError:
            break;
    }
    return why.error != 0 ? error_text(why.error) : std::string();
}

// Why PATH could not be read: what stands there, else the system's word.
std::string why_not_read(const std::string& path, int error) {
    struct stat st {};
    // A failing stat sets errno, so the reason describes the path as it stands now.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return "ファイルがありません";
        return error_text(errno);
    }
    if (S_ISDIR(st.st_mode)) return "フォルダです";
    // A FIFO is read only when a program writes to it.
    if (!S_ISREG(st.st_mode)) return "通常のファイルではありません";
    // The error from the read itself is reported only when the path looks like a readable file; 0
    // gives no reason.
    return error != 0 ? error_text(error) : std::string();
}

// "PATH を読めません: ファイルがありません"; the bare start when nothing says why.
std::string with_reason(std::string message, const std::string& why) {
    if (!why.empty()) message += ": " + why;
    return message;
}

}  // namespace

std::string save_tag_csv(const std::string& path, const std::vector<TagListRow>& rows,
                         CsvEncoding encoding) {
    const std::string bytes = export_tag_csv(rows, encoding);
    const WriteBlock block{bytes.data(), bytes.size()};
    // Cleared so that a value left by an earlier call is not taken as this failure's reason; read
    // right after the call, before anything else can change it.
    errno = 0;
    const ReplaceResult result = replace_file(path, std::span(&block, 1));
    const int error = errno;
    switch (result) {
        case ReplaceResult::kOk:
            return {};
        case ReplaceResult::kCannotOpen:
            return with_reason(path + " を作れません", why_not_written_text(path, error));
        case ReplaceResult::kWriteFailed:
            break;
    }
    return with_reason(path + " に書き込めません", why_not_written_text(path, error)) +
           " (元のファイルはそのままです)";
}

CsvImportResult load_tag_csv(ScreenDocument& doc, const std::string& path, int32_t page_width,
                             int32_t page_height) {
    // 16 << 20 is 16,777,216 bytes, the 16 MB of the message.
    constexpr std::size_t kMaxCsvBytes = std::size_t{16} << 20;
    std::error_code error;
    // On error file_size returns the largest uintmax_t value, so !error keeps a missing file from
    // being called too large; open then reports why it cannot be read.
    if (std::filesystem::file_size(path, error) > kMaxCsvBytes && !error)
        return {{path + " は大きすぎます (16 MB まで)"}, 0};
    const auto unreadable = [&](int cause) -> CsvImportResult {
        return {{with_reason(path + " を読めません", why_not_read(path, cause))}, 0};
    };
    // Opened without waiting: the open of a FIFO no program writes to would
    // wait for a writer, and the program with it. Only a file or a pipe is
    // read, a pipe then as a pipe is (a device such as a terminal could wait).
    const Fd in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // Once the descriptor is known to be a file or a FIFO, O_NONBLOCK is cleared so that the reads
    // wait for data as usual.
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) ||
        ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK) != 0)
        return unreadable(errno);
    errno = 0;
    const std::optional<std::string> bytes = read_at_most(in.get(), kMaxCsvBytes);
    if (!bytes) return unreadable(errno);
    // A FIFO without a writer reads as empty at once.
    if (bytes->empty() && S_ISFIFO(st.st_mode)) return unreadable(0);
    // A pipe has no size for the check before opening, so the length read is checked against the
    // limit here.
    if (bytes->size() > kMaxCsvBytes) return {{path + " は大きすぎます (16 MB まで)"}, 0};
    return import_tag_csv(doc, *bytes, page_width, page_height);
}

std::string tag_list_export_path(const ScreenDocument& doc) {
    // An untitled document exports to "tags.csv" in the working folder. Otherwise a file
    // /a/plant.scr gives /a/plant_tags.csv.
    if (doc.untitled || doc.file_name.empty()) return "tags.csv";
    const std::filesystem::path file(doc.file_name);
    return (file.parent_path() / (file.stem().string() + "_tags.csv")).string();
}

std::string tag_list_import_folder(const ScreenDocument& doc) {
    // Empty for an untitled document, which has no folder of its own.
    if (doc.untitled || doc.file_name.empty()) return {};
    return std::filesystem::path(doc.file_name).parent_path().string();
}

}  // namespace kestrel
